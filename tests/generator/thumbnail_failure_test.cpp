// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include <pixelquarry/Failure.h>

#include "TempFolder.h"
#include "TestJpeg.h"
#include "ThumbnailMaker.h"
#include "files/FileIo.h"

namespace {

namespace fs = std::filesystem;

// One row is one case of the table test below. The loop first writes photo as a.jpg, unless photo
// is empty, and then calls setUp if there is one. So setUp can make an a.jpg of its own or put an
// earlier thumbnail beside the photograph. The failure's text must equal message in full.
struct FailureRow {
    const char* name;
    std::function<void(const fs::path& folder)> setUp;
    std::string photo;
    int width, height;
    std::string message;
    const char* thumbnailAfter;  // nullptr: no thumbnail file; else its expected content
};

std::string Bytes(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }

std::string Photo() { return Bytes(pqtest::GradientJpeg(40, 30)); }

// A photograph whose frame header claims the given width.
std::string ClaimingWidth(int width) {
    std::string jpeg = Photo();
    // The width is found by counting from the marker: two bytes of marker, two of length, one of
    // precision and two of height put it at offsets 7 and 8, high byte first. The search is for
    // the baseline marker, so Photo() has to give a baseline file.
    const std::size_t sof = jpeg.find("\xFF\xC0");
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

std::string WithStrayFrameHeader() {
    std::string jpeg = Photo();
    // The segment goes in before the last two bytes, the end-of-image marker, so it follows the
    // scan data. The length is passed because the segment holds zero bytes, where a plain C string
    // would end: 2 bytes of marker plus the 17 (0x11) that its length field counts make 19.
    jpeg.insert(jpeg.size() - 2, std::string("\xFF\xC0\x00\x11\x08\x00\x10\x00\x10\x03\x01\x22"
                                             "\x00\x02\x11\x01\x03\x11\x01",
                                             19));
    return jpeg;
}

void Put(const fs::path& file, const std::string& bytes) { pqtest::WriteFile(file, bytes); }

TEST(ThumbnailFailureTest, EachFailureHasItsMessageAndLeavesTheRightFiles) {
    const std::string photo = Photo();
    // Cutting at the first Huffman table marker leaves a frame header with no scan behind it.
    const std::string headerOnly = photo.substr(0, photo.find("\xFF\xC4"));
    // A side of 0 gives an empty thumbnail when the photograph can be read, so the row with W = 0
    // shows that an unreadable one fails all the same.
    const std::vector<FailureRow> rows = {
        {"missing photograph", [](const fs::path&) {}, "", 90, 90, "Cannot open file a.jpg",
         nullptr},
        {"text file", [](const fs::path& f) { Put(f / "a.jpg", "These are notes, not a photo."); },
         "", 90, 90, "JPEG error #52", nullptr},
        {"text file with W = 0 is still read", [](const fs::path& f) { Put(f / "a.jpg", "notes"); },
         "", 0, 90, "JPEG error #52", nullptr},
        {"empty file", [](const fs::path& f) { Put(f / "a.jpg", ""); }, "", 90, 90,
         "JPEG error #41", nullptr},
        {"photograph wider than 65500", nullptr, ClaimingWidth(65535), 90, 90, "JPEG error #40",
         nullptr},
        {"file ends before the first scan", nullptr, headerOnly, 90, 90,
         "JPEG error #" + std::to_string(JERR_SOF_NO_SOS), nullptr},
        {"second frame header", nullptr, WithStrayFrameHeader(), 90, 90, "JPEG error #58", nullptr},
        {"thumbnail wider than 65500", nullptr, photo, 65501, 90, "JPEG error #40", nullptr},
        {"thumbnail higher than 65500", nullptr, photo, 90, 2147483647, "JPEG error #40", nullptr},
        {"thumbnail that cannot be encoded keeps the earlier one",
         [](const fs::path& f) { Put(f / "thumb_a.jpg", "earlier"); }, photo, 65501, 90,
         "JPEG error #40", "earlier"},
        {"read-only thumbnail",
         [](const fs::path& f) {
             Put(f / "thumb_a.jpg", "earlier");
             ::chmod((f / "thumb_a.jpg").c_str(), 0444);
         },
         photo, 90, 90, "Cannot create file thumb_a.jpg", "earlier"},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        pqtest::TempFolder folder;
        if (!row.photo.empty()) Put(folder / "a.jpg", row.photo);
        if (row.setUp) row.setUp(folder.path());
        pq::UniqueFd fd = pq::EnterFolder(folder.str());
        pqtest::ThumbnailMaker maker;
        try {
            maker.MakeThumbnail(fd.get(), "a.jpg", row.width, row.height);
            // This records the missing exception without leaving the test, so the checks of the
            // files below still run.
            ADD_FAILURE() << "no failure";
        } catch (const pq::Failure& failure) {
            EXPECT_EQ(failure.what(), row.message);
        }
        if (row.thumbnailAfter == nullptr) {
            EXPECT_FALSE(fs::exists(folder / "thumb_a.jpg"));
        } else {
            EXPECT_EQ(pqtest::ReadFile(folder / "thumb_a.jpg"), row.thumbnailAfter);
        }
        // Nothing else: no temporary file either.
        const auto names = pqtest::FolderNames(folder.path());
        // Some rows never have an a.jpg, so it is counted from the disk: the missing photograph
        // expects 0 files, the read-only thumbnail 1 + 1 = 2.
        EXPECT_EQ(names.size(), static_cast<std::size_t>(fs::exists(folder / "a.jpg")) +
                                    static_cast<std::size_t>(row.thumbnailAfter != nullptr));
    }
}

TEST(ThumbnailFailureTest, EmptyPhotographLeavesTheProgressiveFlag) {
    pqtest::TempFolder folder;
    pqtest::TestJpegOptions progressive;
    progressive.progressive = true;
    pqtest::WriteFile(folder / "a.jpg", pqtest::GradientJpeg(40, 30, progressive));
    pqtest::WriteFile(folder / "b.jpg", std::string());
    pq::UniqueFd fd = pq::EnterFolder(folder.str());
    pqtest::ThumbnailMaker maker;
    maker.MakeThumbnail(fd.get(), "a.jpg", 20, 20);
    // The flag has to be true before the failing call. Otherwise the last check could not tell a
    // flag left alone from one that was reset.
    EXPECT_TRUE(maker.Progressive());
    EXPECT_THROW(maker.MakeThumbnail(fd.get(), "b.jpg", 20, 20), pq::Failure);
    EXPECT_TRUE(maker.Progressive());
}

TEST(ThumbnailFailureTest, MakerGoesOnAfterAFailure) {
    // A run ends at its first failure, but the maker itself must stay usable and clean.
    pqtest::TempFolder folder;
    pqtest::WriteFile(folder / "bad.jpg", std::string("not a photo"));
    pqtest::WriteFile(folder / "good.jpg", pqtest::GradientJpeg(40, 30));
    pq::UniqueFd fd = pq::EnterFolder(folder.str());
    pqtest::ThumbnailMaker maker;
    EXPECT_THROW(maker.MakeThumbnail(fd.get(), "bad.jpg", 20, 20), pq::Failure);
    // The same maker is used again on purpose. An exception here is not caught, so it would fail
    // the test.
    maker.MakeThumbnail(fd.get(), "good.jpg", 20, 20);
    EXPECT_EQ(pqtest::DecodeJpeg(pqtest::ReadFile(folder / "thumb_good.jpg")).width, 20);
}

}  // namespace
