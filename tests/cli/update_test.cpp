#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "FileSnapshot.h"
#include "JpegStructure.h"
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

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> Files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = ReadFile(entry.path());
    }
    return files;
}

// The marker of a JPEG's frame header: baseline or progressive.
int FrameMarker(const std::string& jpeg) {
    for (const pqtest::JpegSegment& segment : pqtest::ParseJpegSegments(jpeg)) {
        if (segment.marker == 0xC0 || segment.marker == 0xC2) return segment.marker;
    }
    return 0;
}

// Photos of the kinds whose smooth thumbnails go different ways: colour and greyscale,
// progressive, turned, larger and smaller than the thumbnail.
void WriteMixedPhotos(const fs::path& folder) {
    fs::create_directories(folder);
    pqtest::TestJpegOptions progressive, turned;
    progressive.progressive = true;
    turned.markers = {{0xE1, pqtest::ExifBlock(6)}};
    WriteFile(folder / "a.jpg",
              pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(640, 480, 3), 640, 480, 3));
    WriteFile(folder / "b.jpg", pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(400, 300, 1), 400,
                                                       300, 1, progressive));
    WriteFile(folder / "c.jpg",
              pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(300, 200, 3), 300, 200, 3, turned));
    WriteFile(folder / "d.jpg", pqtest::GradientJpeg(40, 30));
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) SetTime(folder / name, 0);
}

TEST(CliSmoothTest, DiffersFromTheDefaultOnlyInTheThumbnails) {
    pqtest::TempFolder temp;
    WriteMixedPhotos(temp / "default");
    WriteMixedPhotos(temp / "smooth");
    ASSERT_EQ(Cli({"--quiet", (temp / "default").string()}).exitCode, 0);
    ASSERT_EQ(Cli({"--quiet", "--smooth", (temp / "smooth").string()}).exitCode, 0);
    const auto plain = Files(temp / "default");
    const auto smooth = Files(temp / "smooth");
    ASSERT_EQ(plain.size(), smooth.size());
    for (const auto& [name, bytes] : plain) {
        SCOPED_TRACE(name);
        ASSERT_EQ(smooth.count(name), 1u);
        if (name.rfind("thumb_", 0) != 0 || name == "thumb_info.html") {
            EXPECT_EQ(smooth.at(name), bytes);
            continue;
        }
        // Another picture, of the same size and kind.
        EXPECT_NE(smooth.at(name), bytes);
        const pqtest::DecodedJpeg a = pqtest::DecodeJpeg(bytes),
                                  b = pqtest::DecodeJpeg(smooth.at(name));
        EXPECT_EQ(b.errorCode, -1);
        EXPECT_EQ(b.width, a.width);
        EXPECT_EQ(b.height, a.height);
        EXPECT_EQ(b.components, 3);
        EXPECT_EQ(FrameMarker(smooth.at(name)), FrameMarker(bytes));
    }
}

TEST(CliSmoothTest, UpdateRemakesThumbnailsOfTheOtherModeAndKeepsThoseOfItsOwn) {
    pqtest::TempFolder temp;
    const fs::path folder = temp / "trip";
    WriteMixedPhotos(folder);
    WriteMixedPhotos(temp / "reference");
    ASSERT_EQ(Cli({"--quiet", "--smooth", (temp / "reference").string()}).exitCode, 0);
    const auto smoothReference = Files(temp / "reference");

    ASSERT_EQ(Cli({"--quiet", folder.string()}).exitCode, 0);
    const auto plain = Files(folder);
    // Smooth now: every thumbnail is made again, as a full smooth run makes it.
    ASSERT_EQ(Cli({"--update", "--smooth", "--quiet", folder.string()}).exitCode, 0);
    const std::map<std::string, Version> made = {{"a.jpg", VersionOf(folder / "thumb_a.jpg")},
                                                 {"b.jpg", VersionOf(folder / "thumb_b.jpg")},
                                                 {"c.jpg", VersionOf(folder / "thumb_c.jpg")},
                                                 {"d.jpg", VersionOf(folder / "thumb_d.jpg")}};
    EXPECT_EQ(Files(folder), smoothReference);
    // Smooth again: all kept.
    ASSERT_EQ(Cli({"--update", "--smooth", "--quiet", folder.string()}).exitCode, 0);
    for (const auto& [name, version] : made) {
        EXPECT_EQ(VersionOf(folder / ("thumb_" + name)), version) << name;
    }
    // And back: the point-sampled thumbnails return, byte for byte.
    ASSERT_EQ(Cli({"--update", "--quiet", folder.string()}).exitCode, 0);
    EXPECT_EQ(Files(folder), plain);
}

// What a power loss can leave of an output whose bytes had not all reached the disk (on a disk
// that does not honour flushes, say): an update remakes every such thumbnail and page, so that
// the galleries come out as a clean run makes them, and keeps the outputs that are whole.
TEST(CliUpdateTest, RemakesEveryOutputThatAPowerLossLeftTorn) {
    struct Cut {
        const char* what;
        std::string (*tear)(const std::string& bytes);
    };
    const std::vector<Cut> cuts = {
        {"empty: the name reached the disk, the bytes did not",
         [](const std::string&) { return std::string(); }},
        {"cut at half: only the first blocks were written",
         [](const std::string& b) { return b.substr(0, b.size() / 2); }},
        {"all but the last byte", [](const std::string& b) { return b.substr(0, b.size() - 1); }},
        {"its length kept, the second half zeros: blocks allocated, never written",
         [](const std::string& b) {
             return b.substr(0, b.size() / 2) + std::string(b.size() - b.size() / 2, '\0');
         }},
    };
    pqtest::TempFolder temp;
    const fs::path archive = temp / "torn" / "trip";
    const fs::path reference = temp / "clean" / "trip";
    for (const fs::path& root : {archive, reference}) {
        for (const char* folder : {"", "day2"}) {
            fs::create_directories(root / folder);
            for (int i = 0; i < 5; ++i) {
                const fs::path photo = root / folder / ("p" + std::to_string(i) + ".jpg");
                WriteFile(photo, pqtest::GradientJpeg(64 + 8 * i, 48));
                SetTime(photo, 0);
            }
        }
        ASSERT_EQ(Cli({"--quiet", "--tree", root.string()}).exitCode, 0);
    }
    const pqtest::TreeContent clean = pqtest::ContentOf(reference);

    // Every output torn, each cut in turn, but for one thumbnail and one page that stay whole.
    const std::vector<std::string> whole = {"thumb_p3.jpg", "day2/index.html"};
    std::map<std::string, Version> kept;
    std::size_t torn = 0;
    for (const auto& [path, bytes] : pqtest::ContentOf(archive)) {
        const std::string name = fs::path(path).filename().string();
        if (name.rfind("p", 0) == 0 && name != "pixelquarry.jpg") continue;  // a photograph
        if (std::find(whole.begin(), whole.end(), path) != whole.end()) {
            kept[path] = VersionOf(archive / path);
            continue;
        }
        const Cut& cut = cuts[torn++ % cuts.size()];
        WriteFile(archive / path, cut.tear(bytes));
    }
    // Two galleries of five thumbnails and four gallery files each, and the tree's galleries page.
    ASSERT_EQ(torn, 2u * (5 + 4) + 1 - whole.size());
    ASSERT_NE(pqtest::ContentOf(archive), clean);

    const pqtest::ProcessResult result = Cli({"--update", "--quiet", "--tree", archive.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const pqtest::TreeContent after = pqtest::ContentOf(archive);
    for (const auto& [path, bytes] : clean) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(after.contains(path));
        EXPECT_TRUE(after.at(path) == bytes) << "not remade as a clean run makes it";
    }
    EXPECT_EQ(after.size(), clean.size());
    for (const auto& [path, version] : kept) {
        EXPECT_EQ(VersionOf(archive / path), version) << path << ": a whole output was remade";
    }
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
