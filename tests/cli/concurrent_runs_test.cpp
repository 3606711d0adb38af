#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RunProcess.h"
#include "TempFolder.h"
#include "TestJpeg.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// Every name in a folder with its bytes; subfolders by name only.
using FolderContent = std::map<std::string, std::string>;

FolderContent ContentOf(const fs::path& folder) {
    FolderContent content;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        content[name] = entry.is_directory() ? "(folder)" : pqtest::ReadFile(entry.path());
    }
    return content;
}

// An archive of three folders, each with photographs enough that two runs overlap:
//   archive/*.jpg, archive/a/*.jpg, archive/b/*.jpg
const Names kFolders = {"", "a", "b"};

void MakeArchive(const fs::path& root) {
    for (const std::string& folder : kFolders) {
        fs::create_directories(root / folder);
        for (int i = 0; i < 8; ++i) {
            pqtest::WriteFile(root / folder / ("photo" + std::to_string(i) + ".jpg"),
                              pqtest::GradientJpeg(400 + 8 * i, 300));
        }
    }
}

pqtest::ProcessResult Cli(const std::vector<std::string>& arguments) {
    return pqtest::RunProcess(PIXELQUARRY_CLI_PATH, arguments);
}

const std::vector<std::string> kNarrow = {"--quiet", "--tree", "--width", "90"};
const std::vector<std::string> kWide = {"--quiet", "--tree", "--width", "120", "--layout", "top"};

std::vector<std::string> With(std::vector<std::string> arguments, const std::string& folder) {
    arguments.push_back(folder);
    return arguments;
}

// Two runs with different settings started together on the same folders, again and again:
// each folder ends as one of them wrote it, every file of it (thumbnails and pages) that run's,
// and no temporary file is left.
TEST(ConcurrentRunsTest, EachFolderIsEntirelyOneRunsGallery) {
    pqtest::TempFolder temp;
    // Each archive named "archive": the galleries page bears its folder's name.
    const fs::path narrowAlone = temp / "narrow" / "archive";
    const fs::path wideAlone = temp / "wide" / "archive";
    MakeArchive(narrowAlone);
    MakeArchive(wideAlone);
    ASSERT_EQ(Cli(With(kNarrow, narrowAlone.string())).exitCode, 0);
    ASSERT_EQ(Cli(With(kWide, wideAlone.string())).exitCode, 0);
    ASSERT_NE(ContentOf(narrowAlone / "a"), ContentOf(wideAlone / "a"));

    int narrowLast = 0;
    int wideLast = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path archive = temp / ("round" + std::to_string(round)) / "archive";
        MakeArchive(archive);
        pqtest::ProcessResult narrow;
        pqtest::ProcessResult wide;
        std::thread first([&] { narrow = Cli(With(kNarrow, archive.string())); });
        std::thread second([&] { wide = Cli(With(kWide, archive.string())); });
        first.join();
        second.join();
        EXPECT_EQ(narrow.exitCode, 0) << narrow.err;
        EXPECT_EQ(wide.exitCode, 0) << wide.err;
        for (const std::string& folder : kFolders) {
            SCOPED_TRACE("folder '" + folder + "'");
            FolderContent content = ContentOf(archive / folder);
            FolderContent narrowContent = ContentOf(narrowAlone / folder);
            FolderContent wideContent = ContentOf(wideAlone / folder);
            // The galleries page is put in place after all the folders, under the top folder's
            // lock taken again: it is one run's page, whole, whichever run wrote the gallery.
            // All three pages are taken out before the galleries are compared: one run's page
            // beside the other run's gallery is no mixture.
            if (content.count("galleries.html") != 0) {
                const std::string page = content.extract("galleries.html").mapped();
                const std::string narrowPage = narrowContent.extract("galleries.html").mapped();
                const std::string widePage = wideContent.extract("galleries.html").mapped();
                EXPECT_TRUE(page == narrowPage || page == widePage)
                    << "a galleries page of neither run";
            }
            const bool isNarrow = content == narrowContent;
            const bool isWide = content == wideContent;
            EXPECT_TRUE(isNarrow || isWide) << "a mixture of the two runs:" << [&] {
                std::string files;
                for (const auto& [name, bytes] : content) {
                    const auto n = narrowContent.find(name), w = wideContent.find(name);
                    files += " " + name +
                             (n != narrowContent.end() && n->second == bytes ? " (narrow)"
                              : w != wideContent.end() && w->second == bytes ? " (wide)"
                                                                             : " (neither)");
                }
                return files;
            }();
            narrowLast += isNarrow;
            wideLast += isWide;
        }
        fs::remove_all(archive);
    }
    // Not asserted (either may win any folder), but shown: both runs did get folders last.
    std::printf("folders last written by the narrow run: %d, by the wide run: %d\n", narrowLast,
                wideLast);
}

// Whether some process waits for a flock of the file with this inode (the system's lock table
// marks a waiting request with "->").
bool SomeoneWaitsForLock(ino_t inode) {
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string tail = ":" + std::to_string(inode) + " ";
    while (std::getline(locks, line)) {
        if (line.find("->") != std::string::npos && line.find("FLOCK") != std::string::npos &&
            line.find(tail) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A run that meets a folder another run is writing (here: this test holding the folder's
// lock) writes nothing into it, says once which folder it waits for, and makes the whole
// gallery once the other run is done.
TEST(ConcurrentRunsTest, RunWaitsForTheFolderAndSaysSoOnce) {
    pqtest::TempFolder temp;
    const fs::path archive = temp / "archive";
    MakeArchive(archive);
    const std::string folder = fs::canonical(archive / "a").string();

    const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    struct stat st {};
    ASSERT_EQ(::fstat(held, &st), 0);

    pqtest::ProcessResult result;
    std::thread run([&] { result = Cli({"--tree", "--width", "60", archive.string()}); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!SomeoneWaitsForLock(st.st_ino) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(SomeoneWaitsForLock(st.st_ino)) << "the run never waited for the folder";
    // The folder before it is done; nothing has been put into the held one.
    EXPECT_TRUE(fs::exists(archive / "thumbs.html"));
    Names photos;
    for (int i = 0; i < 8; ++i) photos.push_back("photo" + std::to_string(i) + ".jpg");
    EXPECT_EQ(pqtest::FolderNames(folder), photos);
    ::close(held);
    run.join();

    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string waiting = "pixelquarry-cli: waiting for another run writing in " + folder;
    EXPECT_EQ(result.err, waiting + "\n");
    EXPECT_TRUE(fs::exists(fs::path(folder) / "thumbs.html"));
    EXPECT_TRUE(fs::exists(archive / "b" / "thumbs.html"));
    EXPECT_EQ(pqtest::VisibleNames(folder).size(), 2 * photos.size() + 4);
    EXPECT_EQ(pqtest::FolderNames(folder), pqtest::VisibleNames(folder));
}

}  // namespace
