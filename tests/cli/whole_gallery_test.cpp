#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "FileSnapshot.h"
#include "OrdinaryUser.h"
#include "RunProcess.h"
#include "SmallDisk.h"
#include "TempFolder.h"
#include "TestJpeg.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

constexpr int kPhotos = 80;

std::string PhotoName(int k) { return "p" + std::to_string(100 + k) + ".jpg"; }

void MakePhotos(const fs::path& folder) {
    fs::create_directories(folder);
    const auto bytes = pqtest::GradientJpeg(320, 240);
    for (int k = 0; k < kPhotos; ++k) pqtest::WriteFile(folder / PhotoName(k), bytes);
}

// How a folder's run is made to end early, and how the run is started and ended.
struct Ending {
    std::string what;
    // Breaks the folder after its earlier state is made (or not); false: the row cannot be
    // run here (said in `skip`).
    std::function<bool(const fs::path& folder, std::string& skip)> prepare;
    // Runs the command line over the folder until it ends; its wait status.
    std::function<int(const fs::path& folder)> run;
};

// Large thumbnails, two jobs: the run takes long enough to be caught at any of its moments.
const Names kSlowRun = {"--quiet", "--jobs", "2", "--width", "1200", "--height", "900"};

int WaitStatusOf(const pqtest::ProcessResult& result) {
    return result.exitCode >= 0 ? (result.exitCode << 8) : -1;
}

int RunToItsEndWith(const std::string& program, const fs::path& folder) {
    Names arguments = kSlowRun;
    arguments.push_back(folder.string());
    return WaitStatusOf(pqtest::RunProcess(program, arguments));
}

int RunToItsEnd(const fs::path& folder) { return RunToItsEndWith(PIXELQUARRY_CLI_PATH, folder); }

// A copy of the program beside `folder`, for an ordinary user who may not reach the build
// folder (a checkout in root's home, say).
std::string ProgramCopyBeside(const fs::path& folder) {
    const fs::path program = folder.parent_path() / "pixelquarry-cli";
    fs::copy_file(PIXELQUARRY_CLI_PATH, program, fs::copy_options::overwrite_existing);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    return program.string();
}

// Starts the run and sends `signal` once `waiting` of its files wait hidden in the folder.
int SignalledAt(const fs::path& folder, int signal, int waiting) {
    Names command = {PIXELQUARRY_CLI_PATH};
    command.insert(command.end(), kSlowRun.begin(), kSlowRun.end());
    command.push_back(folder.string());
    const pid_t child = pqtest::StartQuietly(command);
    if (child < 0) return -1;
    auto hidden = [&] {
        int count = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            count += entry.path().filename().string().starts_with(".pixelquarry-");
        }
        return count;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (hidden() < waiting && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// Fills the file system of `folder` but for `leave` bytes with one hidden file beside it.
void FillLeaving(const fs::path& folder, std::uint64_t leave) {
    const fs::path filler = folder.parent_path() / ".filler";
    pqtest::WriteFile(filler, "");
    struct statvfs st {};
    ASSERT_EQ(::statvfs(folder.c_str(), &st), 0);
    const std::uint64_t free = static_cast<std::uint64_t>(st.f_bavail) * st.f_bsize;
    ASSERT_GT(free, leave);
    fs::resize_file(filler, 0);
    // Written, not only sized: tmpfs counts the pages a file holds.
    const std::string chunk(1 << 16, 'x');
    std::FILE* file = std::fopen(filler.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (std::uint64_t written = 0; written + chunk.size() <= free - leave;
         written += chunk.size()) {
        if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) break;
    }
    std::fclose(file);
}

std::vector<Ending> Endings() {
    std::vector<Ending> rows;
    const auto none = [](const fs::path&, std::string&) { return true; };
    rows.push_back({"bad photo",
                    [](const fs::path& folder, std::string&) {
                        pqtest::WriteFile(folder / PhotoName(17), "not a photograph");
                        return true;
                    },
                    RunToItsEnd});
    rows.push_back({"unreadable photo",
                    [](const fs::path& folder, std::string&) {
                        // Root reads anything: the folder is handed to an ordinary user.
                        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                            ::lchown(entry.path().c_str(), 65534, 65534);
                        }
                        ::chown(folder.c_str(), 65534, 65534);
                        ::chmod((folder / PhotoName(17)).c_str(), 0);
                        return true;
                    },
                    [](const fs::path& folder) {
                        const std::string program = ProgramCopyBeside(folder);
                        const std::string status = pqtest::RunAsOrdinaryUser(
                            [&] { return std::to_string(RunToItsEndWith(program, folder)); });
                        return std::stoi(status);
                    }});
    rows.push_back({"read-only output",
                    [](const fs::path& folder, std::string&) {
                        pqtest::WriteFile(folder / "thumbs.html", "kept");
                        ::chmod((folder / "thumbs.html").c_str(), 0444);
                        return true;
                    },
                    RunToItsEnd});
    for (const auto& [name, number] : {std::pair{"SIGINT", SIGINT}, std::pair{"SIGTERM", SIGTERM},
                                       std::pair{"SIGHUP", SIGHUP}}) {
        for (const int waiting : {1, 10, 25}) {
            const int signal = number;
            rows.push_back(
                {std::string(name) + " with " + std::to_string(waiting) + " files waiting", none,
                 [signal, waiting](const fs::path& folder) {
                     return SignalledAt(folder, signal, waiting);
                 }});
        }
    }
    return rows;
}

// For each way a folder's run can end early, and a folder that held an earlier gallery of
// another size or none: the folder afterwards holds exactly what it held before, byte for byte,
// and no temporary file; the run ends with status 1 or by its signal.
TEST(WholeGalleryTest, ARunThatEndsEarlyLeavesTheFolderAsItWas) {
    for (const Ending& ending : Endings()) {
        for (const bool earlier : {true, false}) {
            SCOPED_TRACE(ending.what + (earlier ? ", earlier gallery" : ", none"));
            pqtest::TempFolder temp;
            fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::others_exec);
            const fs::path folder = temp / "photos";
            MakePhotos(folder);
            if (earlier) {
                const pqtest::ProcessResult first = pqtest::RunProcess(
                    PIXELQUARRY_CLI_PATH, {"--quiet", "--width", "40", folder.string()});
                ASSERT_EQ(first.exitCode, 0) << first.err;
                ASSERT_TRUE(fs::exists(folder / "thumbs.html"));
            }
            std::string skip;
            ASSERT_TRUE(ending.prepare(folder, skip)) << skip;
            const pqtest::TreeContent before = pqtest::ContentOf(folder);
            // A signal can land only once the last rename is done (on a slow, loaded machine):
            // then the run has ended well and the folder must hold its whole new gallery,
            // exactly as a run that nothing stopped makes it from the same folder.
            const bool signalled = ending.what.starts_with("SIG");
            const fs::path reference = temp / "reference";
            if (signalled) fs::copy(folder, reference, fs::copy_options::recursive);
            const int status = ending.run(folder);
            if (signalled && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                EXPECT_EQ(RunToItsEnd(reference), 0);
                EXPECT_TRUE(pqtest::ContentOf(folder) == pqtest::ContentOf(reference))
                    << "the signal came after the run, and the folder is not its whole gallery";
                std::printf("%s: the signal came after the last rename\n", ending.what.c_str());
                continue;
            }
            EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 1) || WIFSIGNALED(status))
                << "status " << status;
            if (WIFSIGNALED(status)) {
                EXPECT_NE(WTERMSIG(status), SIGKILL) << "the run did not end by its signal";
            }
            EXPECT_TRUE(pqtest::ContentOf(folder) == before) << "the folder changed";
        }
    }
}

// A full disk at several moments of the run: the earlier gallery (of another size) stays byte
// for byte, a folder without one is left without one, and no temporary file stays.
TEST(WholeGalleryTest, AFullDiskLeavesTheFolderAsItWas) {
    pqtest::TempFolder temp;
    pqtest::SmallDisk disk(temp / "disk", 8 << 20);
    if (!disk.error.empty()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.error;
    for (const bool earlier : {true, false}) {
        // Room for nothing, for a few thumbnails, for most of them.
        for (const std::uint64_t leave : {0u, 64u << 10, 512u << 10}) {
            SCOPED_TRACE(std::to_string(leave) + " bytes free" + (earlier ? ", earlier" : ""));
            const fs::path folder = temp / "disk" / "photos";
            fs::remove_all(folder);
            MakePhotos(folder);
            if (earlier) {
                ASSERT_EQ(pqtest::RunProcess(PIXELQUARRY_CLI_PATH,
                                             {"--quiet", "--width", "40", folder.string()})
                              .exitCode,
                          0);
            }
            FillLeaving(folder, leave);
            const pqtest::TreeContent before = pqtest::ContentOf(folder);
            const int status = RunToItsEnd(folder);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
            EXPECT_TRUE(pqtest::ContentOf(folder) == before) << "the folder changed";
            fs::remove(folder.parent_path() / ".filler");
        }
    }
}

// A --tree run that a failure stops: the galleries page says where and why at its top, lists
// the folders after it by name, links those an earlier run made a gallery in (every link
// resolves), and the command line's last line gives their count.
TEST(WholeGalleryTest, TheGalleriesPageOfAStoppedRunListsWhatItDidNotReach) {
    pqtest::TempFolder temp;
    const fs::path root = temp / "archive";
    for (const char* folder : {"a", "b", "c", "d"}) {
        fs::create_directories(root / folder);
        for (const char* photo : {"1.jpg", "2.jpg"}) {
            pqtest::WriteFile(root / folder / photo, pqtest::GradientJpeg(16, 12));
        }
    }
    ASSERT_EQ(pqtest::RunProcess(PIXELQUARRY_CLI_PATH, {"--quiet", root.string() + "/c"}).exitCode,
              0);
    pqtest::WriteFile(root / "b" / "2.jpg", "not a photograph");
    const pqtest::ProcessResult result =
        pqtest::RunProcess(PIXELQUARRY_CLI_PATH, {"--tree", root.string()});
    EXPECT_EQ(result.exitCode, 1);
    const std::string lastLine = "pixelquarry-cli: the run stopped at " + root.string() +
                                 "/b: 2 folders after it were not processed\n";
    EXPECT_TRUE(result.err.ends_with(lastLine)) << result.err;
    EXPECT_FALSE(fs::exists(root / "b" / "index.html"));
    EXPECT_FALSE(fs::exists(root / "d" / "index.html"));

    const std::string page = pqtest::ReadFile(root / "galleries.html");
    const std::size_t stopped = page.find("<div class='stopped'>");
    ASSERT_NE(stopped, std::string::npos) << page;
    EXPECT_LT(stopped, page.find("<ul class='tiles'>")) << "not at the page's top";
    EXPECT_NE(page.find("<p>The run stopped at <span class='name'>b/</span>: JPEG error #52. "
                        "Not a JPEG file: starts with 0x6e 0x6f.</p>"),
              std::string::npos)
        << page;
    EXPECT_NE(
        page.find("<p>2 folders after it were not processed; where an earlier run made a "
                  "gallery, it is linked:</p>\r\n<ul>\r\n<li><a href='./c/index.html'>c/</a></li>"
                  "\r\n<li>d/</li>\r\n</ul>"),
        std::string::npos)
        << page;
    // Every address of the page names a file there.
    const std::regex address("(?:href|src)='([^']*)'");
    int links = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), address);
         it != std::sregex_iterator(); ++it, ++links) {
        EXPECT_TRUE(fs::is_regular_file(root / (*it)[1].str())) << (*it)[1].str();
    }
    EXPECT_GE(links, 3);  // a's tile and cover, c's link
}

}  // namespace
