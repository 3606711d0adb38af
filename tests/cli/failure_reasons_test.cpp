// The command line's failure lines over the kinds of failure a user meets: each names the file
// or folder first, keeps the fixed message users and scripts know, says why in words, and
// gives the one obvious next step on a line of its own. Exit status 1 for all of them.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "CliRun.h"
#include "HostileCorpus.h"
#include "ListingSeam.h"
#include "OrdinaryUser.h"
#include "RunProcess.h"
#include "TempFolder.h"
#include "TestJpeg.h"

namespace fs = std::filesystem;

namespace {

const std::string kKeepGoing = "pixelquarry-cli: --keep-going leaves it out and goes on\n";
const std::string kWritable = "pixelquarry-cli: choose a folder you may write to\n";

// A folder with one good photograph and `name` holding `bytes`, listed after it.
std::string FolderWith(const pqtest::TempFolder& temp, const std::string& name,
                       const std::string& bytes) {
    const std::string folder = fs::canonical(temp.path()).string() + "/photos";
    fs::create_directories(folder);
    pqtest::WriteFile(folder + "/a.jpg", pqtest::GradientJpeg(16, 16));
    pqtest::WriteFile(folder + "/" + name, bytes);
    return folder;
}

std::string Hostile(const std::string& file) {
    return pqtest::ReadFile(pqtest::HostileCorpusFolder() / file);
}

// A photo of `count` components of no colour space, as some scientific and fuzzing tools write.
std::string Components(int count) {
    pqtest::TestJpegOptions options;
    options.separateScans = count > 4;  // a scan holds at most four components
    const std::vector<unsigned char> jpeg =
        pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(16, 16, count, 3), 16, 16, count, options);
    return {jpeg.begin(), jpeg.end()};
}

TEST(FailureReasonsTest, EachKindOfBrokenPhotoIsNamedWithItsReasonAndTheHint) {
    struct Row {
        const char* kind;
        std::string name, bytes, said;
    };
    const std::vector<Row> rows = {
        {"not a JPEG", "x.jpg", "not a photo\n",
         "JPEG error #52. Not a JPEG file: starts with 0x6e 0x6f"},
        {"empty", "empty.jpg", "", "JPEG error #41. Empty input file"},
        {"truncated", "cut.jpg", Hostile("cut-before-scan.jpg"),
         "JPEG error #59. Invalid JPEG file structure: missing SOS marker"},
        {"too large", "huge.jpg", Hostile("65535x65535.jpg"),
         "JPEG error #40. Maximum supported image dimension is 65500 pixels"},
        {"lossless", "lossless.jpg", Hostile("lossless.jpg"),
         "JPEG error #60. Lossless JPEG is not supported (SOF type 0xc3)"},
        {"12-bit", "deep.jpg", Hostile("12-bit.jpg"),
         "JPEG error #15. 12-bit JPEG is not supported"},
        {"missing quantisation table", "noq.jpg", Hostile("no-quantisation-table.jpg"),
         "JPEG error #52. Quantization table 0x00 was not defined"},
        // libjpeg says only "Unsupported color conversion request" of these.
        {"2 components", "two.jpg", Components(2),
         "JPEG error #27. JPEG with 2 colour components is not supported"},
        {"7 components", "seven.jpeg", Components(7),
         "JPEG error #27. JPEG with 7 colour components is not supported"},
        {"9 components", "nine.jpg", Components(9),
         "JPEG error #27. JPEG with 9 colour components is not supported"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        pqtest::TempFolder temp;
        const std::string folder = FolderWith(temp, row.name, row.bytes);
        const pqtest::ProcessResult result = pqtest::RunProcess(PIXELQUARRY_CLI_PATH, {folder});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "pixelquarry-cli: " + folder + "/" + row.name + ": " + row.said +
                                  "\n" + kKeepGoing);
        std::printf("%s\n", result.err.substr(0, result.err.find('\n')).c_str());
    }
}

// A folder this user may not write to (tested as an ordinary user, since root may write
// anywhere), a full disk, a folder that is not there and one that vanished during the run.
TEST(FailureReasonsTest, FoldersThatCannotTakeTheGalleryAreNamedWithTheSystemsReason) {
    pqtest::TempFolder temp;
    const std::string base = fs::canonical(temp.path()).string();
    fs::permissions(temp.path(), fs::perms::all);  // the ordinary user reaches the folders

    const std::string readOnly = base + "/read-only";
    fs::create_directory(readOnly);
    pqtest::WriteFile(readOnly + "/a.jpg", pqtest::GradientJpeg(16, 16));
    pqtest::WriteFile(readOnly + "/b.jpg", pqtest::GradientJpeg(16, 16));
    fs::permissions(readOnly, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    // The ordinary user may not reach the build folder (a checkout in root's home, say): it
    // runs a copy of the program from the folder it can reach.
    const std::string program = base + "/pixelquarry-cli";
    fs::copy_file(PIXELQUARRY_CLI_PATH, program);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    const std::string asUser = pqtest::RunAsOrdinaryUser([&] {
        const pqtest::ProcessResult result = pqtest::RunProcess(program, {readOnly});
        return std::to_string(result.exitCode) + "\n" + result.err;
    });
    EXPECT_EQ(asUser, "1\npixelquarry-cli: " + readOnly +
                          ": Cannot create file index.html. Permission denied\n" + kWritable);
    std::printf("%s", asUser.substr(2, asUser.find('\n', 2) - 1).c_str());

    const pqtest::ProcessResult missing =
        pqtest::RunProcess(PIXELQUARRY_CLI_PATH, {base + "/missing"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err,
              "pixelquarry-cli: " + base + "/missing: File not found. No such folder\n");
    std::printf("%s", missing.err.c_str());

    const pqtest::ProcessResult notAFolder =
        pqtest::RunProcess(PIXELQUARRY_CLI_PATH, {readOnly + "/a.jpg"});
    EXPECT_EQ(notAFolder.exitCode, 1);
    EXPECT_EQ(notAFolder.err,
              "pixelquarry-cli: " + readOnly + "/a.jpg: Invalid filename. Not a folder\n");
    std::printf("%s", notAFolder.err.c_str());

    // A folder of the tree removed after the tree was listed, before the run came to it.
    const std::string tree = base + "/tree";
    fs::create_directories(tree + "/gone");
    const pqtest::SeamGuard seam([&](pq::ListingStep step, const std::string&) {
        if (step == pq::ListingStep::FolderTree) fs::remove_all(tree + "/gone");
    });
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = pqcli::RunCli({"--quiet", "--tree", tree}, out, err);
    std::rewind(err);
    std::string vanished;
    for (int c; (c = std::fgetc(err)) != EOF;) vanished += static_cast<char>(c);
    std::fclose(out);
    std::fclose(err);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(vanished, "pixelquarry-cli: " + tree + "/gone: File not found. No such folder\n" +
                            "pixelquarry-cli: the run stopped at " + tree +
                            "/gone: 0 folders after it were not processed\n");
    std::printf("%s", vanished.c_str());
}

// The disk full at the first write of the run, its first page's: the system's text for ENOSPC,
// from a preloaded library that makes that write fail.
TEST(FailureReasonsTest, AFullDiskIsNamedWithTheSystemsReason) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a preloaded library cannot come before the sanitizer's runtime";
#endif
    pqtest::TempFolder temp;
    const std::string base = fs::canonical(temp.path()).string();
    // The disk full at the first write of the run, a thumbnail's.
    const std::string full = base + "/full";
    fs::create_directory(full);
    pqtest::WriteFile(full + "/a.jpg", pqtest::GradientJpeg(16, 16));
    pqtest::WriteFile(full + "/b.jpg", pqtest::GradientJpeg(16, 16));
    pqtest::ProcessOptions failing;
    failing.environment = {"LD_PRELOAD=" PIXELQUARRY_FAIL_LIBRARY, "PQ_FAIL_CALL=write",
                           "PQ_FAIL_AT=1", "PQ_FAIL_ERRNO=28"};
    const pqtest::ProcessResult diskFull =
        pqtest::RunProcess(PIXELQUARRY_CLI_PATH, {"--jobs", "1", full}, failing);
    EXPECT_EQ(diskFull.exitCode, 1);
    EXPECT_EQ(diskFull.err,
              "pixelquarry-cli: " + full + ": Stream write error. No space left on device\n");
    std::printf("%s", diskFull.err.c_str());
}

}  // namespace
