// Whatever a photo file claims or is, making its thumbnail ends soon, in bounded memory, with a
// thumbnail or with a clear failure.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <pixelquarry/Failure.h>

#include "TempFolder.h"
#include "TestJpeg.h"
#include "ThumbnailMaker.h"
#include "base/Limits.h"
#include "files/FileIo.h"

namespace {

namespace fs = std::filesystem;
using pqtest::TestJpegOptions;

// A file of under 1 KB (a few KB for many scans) whose header claims width x height.
std::vector<unsigned char> Claiming(int width, int height, int components, bool progressive,
                                    int scans = 0) {
    TestJpegOptions options;
    options.progressive = progressive && scans == 0;
    options.progressiveScans = scans;
    return pqtest::WithClaimedSize(
        pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(16, 16, components), 16, 16, components,
                               options),
        width, height);
}

struct Row {
    const char* name;
    std::function<void(const fs::path& folder)> makePhoto;  // writes a.jpg
    std::string failure;                                    // empty: a thumbnail is made
};

std::function<void(const fs::path&)> Photo(std::vector<unsigned char> bytes) {
    return [bytes](const fs::path& folder) { pqtest::WriteFile(folder / "a.jpg", bytes); };
}

// Makes a.jpg's thumbnail with a maker of its own and checks the outcome.
void ExpectOutcome(const Row& row) {
    SCOPED_TRACE(row.name);
    pqtest::TempFolder folder;
    row.makePhoto(folder.path());
    pq::UniqueFd fd = pq::EnterFolder(folder.str());
    try {
        pqtest::ThumbnailMaker().MakeThumbnail(fd.get(), "a.jpg", 90, 90);
        EXPECT_EQ(row.failure, "");
    } catch (const pq::Failure& failure) {
        EXPECT_EQ(failure.what(), row.failure);
    }
    if (row.failure.empty()) {
        const pqtest::DecodedJpeg thumbnail =
            pqtest::DecodeJpeg(pqtest::ReadFile(folder / "thumb_a.jpg"));
        EXPECT_EQ(thumbnail.width, 90);
        EXPECT_EQ(thumbnail.warnings, 0);
    } else {
        EXPECT_FALSE(fs::exists(folder / "thumb_a.jpg"));
    }
}

TEST(ThumbnailLimitsTest, PhotosClaimingHugePicturesEndWithAThumbnailOrTheLimitsText) {
    const std::string memory = pq::DecoderMemoryLimit().what();
    const std::vector<Row> rows = {
        {"progressive, 20000 x 20000", Photo(Claiming(20000, 20000, 3, true)), memory},
        {"progressive, 65500 x 65500", Photo(Claiming(65500, 65500, 3, true)), memory},
        {"progressive greyscale, 65500 x 65500", Photo(Claiming(65500, 65500, 1, true)), memory},
        {"progressive CMYK, 65500 x 65500", Photo(Claiming(65500, 65500, 4, true)), memory},
        // One scan needs a few rows of memory, whatever the size.
        {"baseline, 65500 x 65500", Photo(Claiming(65500, 65500, 3, false)), ""},
        {"baseline CMYK, 20000 x 20000", Photo(Claiming(20000, 20000, 4, false)), ""},
        // Too large to dither every row: only the sampled rows are decoded.
        {"baseline greyscale, 20000 x 20000", Photo(Claiming(20000, 20000, 1, false)), ""},
        {"progressive, within the memory cap", Photo(Claiming(3000, 2000, 3, true)), ""},
    };
    for (const Row& row : rows) ExpectOutcome(row);
}

TEST(ThumbnailLimitsTest, ScansAreCountedAsTheyAreRead) {
    const std::vector<Row> rows = {
        {"100 scans", Photo(Claiming(16, 16, 1, true, 100)), ""},
        {"101 scans", Photo(Claiming(16, 16, 1, true, 101)), pq::TooManyScans().what()},
        {"694 scans", Photo(Claiming(16, 16, 1, true, 694)), pq::TooManyScans().what()},
        // 100 scans over 1.27 million blocks each: stopped at the 79th.
        {"100 scans of 9000 x 9000", Photo(Claiming(9000, 9000, 1, true, 100)),
         pq::TooManyScansForSize().what()},
    };
    for (const Row& row : rows) ExpectOutcome(row);
}

TEST(ThumbnailLimitsTest, OnlyRegularFilesOfBoundedSizeAreRead) {
    const std::vector<unsigned char> photo = pqtest::GradientJpeg(40, 30);
    const std::vector<Row> rows = {
        {"larger than the bound",
         [&](const fs::path& folder) {
             pqtest::WriteFile(folder / "a.jpg", photo);
             fs::resize_file(folder / "a.jpg", pq::kLargestPhotoFileBytes + 1);  // sparse
         },
         pq::PhotoFileTooLarge("a.jpg").what()},
        {"as large as the bound",
         [&](const fs::path& folder) {
             pqtest::WriteFile(folder / "a.jpg", photo);
             fs::resize_file(folder / "a.jpg", pq::kLargestPhotoFileBytes);
         },
         ""},
        // Opening a FIFO for reading would wait for a writer forever.
        {"FIFO", [](const fs::path& folder) { ::mkfifo((folder / "a.jpg").c_str(), 0644); },
         "Cannot open file a.jpg"},
        {"link to a FIFO",
         [](const fs::path& folder) {
             ::mkfifo((folder / "fifo").c_str(), 0644);
             fs::create_symlink("fifo", folder / "a.jpg");
         },
         "Cannot open file a.jpg"},
        {"link to a device",
         [](const fs::path& folder) { fs::create_symlink("/dev/zero", folder / "a.jpg"); },
         "Cannot open file a.jpg"},
        {"folder", [](const fs::path& folder) { fs::create_directory(folder / "a.jpg"); },
         "Cannot open file a.jpg"},
        {"link to a photo",
         [&](const fs::path& folder) {
             pqtest::WriteFile(folder / "photo", photo);
             fs::create_symlink("photo", folder / "a.jpg");
         },
         ""},
    };
    for (const Row& row : rows) ExpectOutcome(row);
}

}  // namespace
