#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "RunProcess.h"
#include "TempFolder.h"
#include "TestJpeg.h"
#include "ThumbnailFailure.h"

namespace fs = std::filesystem;
using pqtest::ReadFile;
using pqtest::WriteFile;

namespace {

pqtest::ProcessResult Cli(const std::vector<std::string>& arguments) {
    return pqtest::RunProcess(PIXELQUARRY_CLI_PATH, arguments);
}

void SetTime(const fs::path& file, long seconds) {
    const timespec times[2] = {{1600000000 + seconds, 0}, {1600000000 + seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// What identifies one version of a file: a rewritten output is a new file put in place.
struct Version {
    ino_t inode;
    std::int64_t modified;
    bool operator==(const Version&) const = default;
};
Version VersionOf(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return {st.st_ino,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

TEST(CliUpdateTest, RemakesOnlyWhatIsNotUpToDate) {
    pqtest::TempFolder temp;
    const fs::path folder = temp / "trip";
    const fs::path reference = temp / "reference";
    pqtest::TestJpegOptions progressive;
    progressive.progressive = true;
    const std::map<std::string, std::vector<unsigned char>> photos = {
        {"fresh.jpg", pqtest::GradientJpeg(40, 30)},
        {"stale.jpg", pqtest::GradientJpeg(30, 40)},
        {"missing.jpg", pqtest::GradientJpeg(50, 20)},
        {"resized.jpg", pqtest::GradientJpeg(20, 50)},
        {"kind.jpg", pqtest::GradientJpeg(60, 60, progressive)},
    };
    for (const fs::path& where : {folder, reference}) {
        fs::create_directories(where);
        for (const auto& [name, bytes] : photos) WriteFile(where / name, bytes);
    }
    // The reference: every thumbnail as a full run makes it.
    ASSERT_EQ(Cli({"--quiet", reference.string()}).exitCode, 0);

    // An earlier gallery of the folder, then the changes since.
    ASSERT_EQ(Cli({"--quiet", folder.string()}).exitCode, 0);
    for (const auto& [name, bytes] : photos) {
        SetTime(folder / name, 0);
        SetTime(folder / ("thumb_" + name), 100);
    }
    SetTime(folder / "thumb_stale.jpg", -100);
    fs::remove(folder / "thumb_missing.jpg");
    WriteFile(folder / "thumb_resized.jpg", pqtest::GradientJpeg(91, 90));
    SetTime(folder / "thumb_resized.jpg", 100);
    WriteFile(folder / "thumb_kind.jpg", pqtest::GradientJpeg(90, 90));  // baseline
    SetTime(folder / "thumb_kind.jpg", 100);
    // A photograph broken since its thumbnail was made, which still looks up to date by time.
    WriteFile(folder / "broken.jpg", "not a photograph");
    SetTime(folder / "broken.jpg", 0);
    fs::copy_file(folder / "thumb_fresh.jpg", folder / "thumb_broken.jpg");
    SetTime(folder / "thumb_broken.jpg", 100);
    const Version fresh = VersionOf(folder / "thumb_fresh.jpg");
    const Version index = VersionOf(folder / "index.html");

    pqtest::ProcessResult result = Cli({"--update", "--keep-going", "--quiet", folder.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "pixelquarry-cli: " + folder.string() + "/broken.jpg: " +
                              pqtest::ThumbnailFailureLineFor("not a photograph") + "\n" +
                              "pixelquarry-cli: 1 photograph left out\n");
    EXPECT_EQ(VersionOf(folder / "thumb_fresh.jpg"), fresh) << "an up-to-date thumbnail was made";
    EXPECT_EQ(VersionOf(folder / "index.html"), index) << "a page that comes out the same is kept";
    for (const auto& [name, bytes] : photos) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFile(folder / ("thumb_" + name)), ReadFile(reference / ("thumb_" + name)));
    }
    EXPECT_EQ(ReadFile(folder / "thumbs.html").find("thumb_broken.jpg"), std::string::npos);

    // Nothing changed since: no thumbnail is made again.
    std::map<std::string, Version> before;
    for (const auto& [name, bytes] : photos) {
        before[name] = VersionOf(folder / ("thumb_" + name));
    }
    fs::remove(folder / "broken.jpg");
    ASSERT_EQ(Cli({"--update", "--quiet", folder.string()}).exitCode, 0);
    for (const auto& [name, bytes] : photos) {
        EXPECT_EQ(VersionOf(folder / ("thumb_" + name)), before[name]) << name;
    }
    EXPECT_EQ(ReadFile(folder / "thumbs.html"), ReadFile(reference / "thumbs.html"));

    // Pages are made as always: what changes with the settings is written, the rest is kept.
    const Version banner = VersionOf(folder / "pixelquarry.jpg");
    for (const fs::path& where : {reference, folder}) {
        const std::vector<std::string> top = {"--layout", "top", "--quiet"};
        std::vector<std::string> arguments = top;
        if (where == folder) arguments.push_back("--update");
        arguments.push_back(where.string());
        ASSERT_EQ(Cli(arguments).exitCode, 0);
    }
    for (const char* page : {"index.html", "thumb_info.html", "thumbs.html"}) {
        EXPECT_EQ(ReadFile(folder / page), ReadFile(reference / page)) << page;
    }
    EXPECT_NE(VersionOf(folder / "index.html"), index) << "a page that changes is written";
    EXPECT_EQ(VersionOf(folder / "pixelquarry.jpg"), banner);
}

TEST(CliUpdateTest, SwitchingTurningRemakesOnlyTheThumbnailsOfTurnedPhotos) {
    pqtest::TempFolder temp;
    const fs::path folder = temp / "phone";
    fs::create_directories(folder);
    pqtest::TestJpegOptions upright;
    upright.markers = {{0xE1, pqtest::ExifBlock(6)}};
    WriteFile(folder / "portrait.jpg", pqtest::GradientJpeg(40, 30, upright));
    WriteFile(folder / "landscape.jpg", pqtest::GradientJpeg(40, 30));
    for (const char* name : {"portrait.jpg", "landscape.jpg"}) SetTime(folder / name, 0);

    ASSERT_EQ(Cli({"--quiet", folder.string()}).exitCode, 0);
    const std::string turned = ReadFile(folder / "thumb_portrait.jpg");
    const std::string plain = ReadFile(folder / "thumb_landscape.jpg");
    const Version landscape = VersionOf(folder / "thumb_landscape.jpg");

    // Turning off: the turned thumbnail is made again, unturned; the other one is kept.
    ASSERT_EQ(Cli({"--update", "--no-auto-orient", "--quiet", folder.string()}).exitCode, 0);
    const std::string unturned = ReadFile(folder / "thumb_portrait.jpg");
    EXPECT_NE(unturned, turned);
    EXPECT_EQ(VersionOf(folder / "thumb_landscape.jpg"), landscape);
    // Stored pixels of the same gradient: the same thumbnail as the untagged photo's.
    EXPECT_EQ(unturned, plain);

    // And back: the turned thumbnail returns, byte for byte.
    ASSERT_EQ(Cli({"--update", "--quiet", folder.string()}).exitCode, 0);
    EXPECT_EQ(ReadFile(folder / "thumb_portrait.jpg"), turned);
    EXPECT_EQ(VersionOf(folder / "thumb_landscape.jpg"), landscape);
}

TEST(CliUpdateTest, JobsTakeAWholeNumberFromOneOn) {
    pqtest::TempFolder folder;
    for (const char* bad : {"0", "-1", "x", "", "100000"}) {
        SCOPED_TRACE(bad);
        pqtest::ProcessResult result = Cli({"--jobs", bad, folder.str()});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("--jobs: takes a whole number from 1 to "), std::string::npos);
    }
    for (const std::vector<std::string>& good :
         {std::vector<std::string>{"--jobs", "3"}, {"-j2"}, {"--jobs=1"}}) {
        std::vector<std::string> arguments = good;
        arguments.push_back(folder.str());
        EXPECT_EQ(Cli(arguments).exitCode, 0) << good[0];
    }
}

}  // namespace
