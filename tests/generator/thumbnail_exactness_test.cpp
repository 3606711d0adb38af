// A thumbnail is the point-sampled stretch of the photograph's full decode, turned as its Exif
// orientation says. The decoder gets there by skipping rows and sampling as it reads; these
// tests hold the thumbnails the program writes, byte for byte, to the slow and obvious method:
// decode every row, turn the whole picture, sample it, encode that. The table runs over the
// kinds of JPEG that make libjpeg take different paths (sampling factors, restart intervals,
// progressive and arithmetic coding, tiny and odd sizes); ctest runs it a second time with
// libjpeg-turbo's SIMD turned off, whose code paths are separate.

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "PhotoKinds.h"
#include "TempFolder.h"
#include "TestJpeg.h"
#include "ThumbnailFolder.h"
#include "files/FileIo.h"
#include "files/PhotoFile.h"
#include "jpeg/BlockSkipping.h"
#include "jpeg/ExifOrientation.h"
#include "jpeg/PointSampling.h"
#include "jpeg/Thumbnail.h"
#include "jpeg/ThumbnailEncoder.h"

namespace {

using pqtest::Size;
using pqtest::TestJpegOptions;
using pqtest::ThumbnailFolder;

using pqtest::PhotoKind;

const Size kPhotoSizes[] = {{1, 1},   {3, 40},    {4, 37},  {61, 5},  {9, 9},
                            {17, 33}, {203, 157}, {3, 600}, {4, 900}, {640, 480}};
const Size kThumbnailSizes[] = {{90, 90}, {1, 1}, {33, 250}, {400, 300}};

// The whole picture turned for display as Exif orientation 1 to 8 says, written out per value
// as the Exif standard describes where the stored row 0 and column 0 appear.
std::vector<unsigned char> Turned(const std::vector<unsigned char>& rgb, int width, int height,
                                  int orientation, int& turnedWidth, int& turnedHeight) {
    const bool swap = orientation >= 5;
    turnedWidth = swap ? height : width;
    turnedHeight = swap ? width : height;
    std::vector<unsigned char> out(rgb.size());
    for (int ty = 0; ty < turnedHeight; ++ty) {
        for (int tx = 0; tx < turnedWidth; ++tx) {
            int x = tx, y = ty;
            switch (orientation) {
                case 2:
                    x = width - 1 - tx;
                    break;  // mirrored left-right
                case 3:
                    x = width - 1 - tx, y = height - 1 - ty;
                    break;  // upside down
                case 4:
                    y = height - 1 - ty;
                    break;  // mirrored top-bottom
                case 5:
                    x = ty, y = tx;
                    break;  // transposed
                case 6:
                    x = ty, y = height - 1 - tx;
                    break;  // turned clockwise
                case 7:
                    x = width - 1 - ty, y = height - 1 - tx;
                    break;  // transversed
                case 8:
                    x = width - 1 - ty, y = tx;
                    break;  // turned anticlockwise
                default:
                    break;
            }
            const std::size_t from = (static_cast<std::size_t>(y) * width + x) * 3;
            const std::size_t to = (static_cast<std::size_t>(ty) * turnedWidth + tx) * 3;
            for (int c = 0; c < 3; ++c) out[to + c] = rgb[from + c];
        }
    }
    return out;
}

// Decode every row, turn, point-sample, encode: the thumbnail the program must write.
std::vector<unsigned char> Expected(const std::vector<unsigned char>& jpeg, Size size,
                                    bool progressive, int orientation = 1) {
    const pqtest::DecodedJpeg full = pqtest::DecodeFullReference(jpeg);
    EXPECT_EQ(full.errorCode, -1);
    int w = 0, h = 0;
    const std::vector<unsigned char> turned =
        Turned(pqtest::FullRgb(full), full.width, full.height, orientation, w, h);
    std::vector<unsigned char> sampled;
    for (int ty = 0; ty < size.height; ++ty) {
        const int y = pq::SourceIndexFor(ty, size.height, h);
        for (int tx = 0; tx < size.width; ++tx) {
            const int x = pq::SourceIndexFor(tx, size.width, w);
            const unsigned char* p = &turned[(static_cast<std::size_t>(y) * w + x) * 3];
            sampled.insert(sampled.end(), p, p + 3);
        }
    }
    pq::ThumbnailEncoder encoder;
    const std::string comment = pq::TurnedThumbnailComment(orientation);
    encoder.Encode(sampled.data(), size.width, size.height, progressive,
                   orientation != 1 ? comment.c_str() : nullptr);
    return {encoder.data(), encoder.data() + encoder.size()};
}

// Where two thumbnails first differ once decoded, for a readable failure.
std::string FirstDifference(const std::vector<unsigned char>& actual,
                            const std::vector<unsigned char>& expected) {
    const pqtest::DecodedJpeg a = pqtest::DecodeJpeg(actual);
    const pqtest::DecodedJpeg b = pqtest::DecodeJpeg(expected);
    if (a.pixels.size() != b.pixels.size()) return "the pictures differ in size";
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        if (a.pixels[i] != b.pixels[i]) {
            const std::size_t pixel = i / 3;
            return "first at pixel (" + std::to_string(pixel % a.width) + ", " +
                   std::to_string(pixel / a.width) + "): " + std::to_string(a.pixels[i]) +
                   " instead of " + std::to_string(b.pixels[i]);
        }
    }
    return "same pixels, other bytes";
}

class ThumbnailExactnessTest : public testing::TestWithParam<PhotoKind> {};

TEST_P(ThumbnailExactnessTest, EqualsSamplingTheFullDecode) {
    const PhotoKind& kind = GetParam();
    ThumbnailFolder folder;
    // One coder for the whole table, as a worker makes one thumbnail after another.
    pq::ThumbnailCoder coder;
    for (const Size photo : kPhotoSizes) {
        const std::vector<unsigned char> jpeg = pqtest::EncodeTestJpeg(
            pqtest::PhotoLikePixels(photo.width, photo.height, kind.components), photo.width,
            photo.height, kind.components, kind.options);
        for (const Size thumbnail : kThumbnailSizes) {
            SCOPED_TRACE(std::to_string(photo.width) + "x" + std::to_string(photo.height) +
                         " photo, " + std::to_string(thumbnail.width) + "x" +
                         std::to_string(thumbnail.height) + " thumbnail");
            const std::vector<unsigned char> actual = folder.Make(coder, jpeg, thumbnail);
            const std::vector<unsigned char> expected =
                Expected(jpeg, thumbnail, coder.Progressive());
            EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ThumbnailExactnessTest, testing::ValuesIn(pqtest::PhotoKinds()),
                         [](const testing::TestParamInfo<PhotoKind>& info) {
                             return info.param.name;
                         });

std::vector<unsigned char> TaggedPhoto(int width, int height, const std::string& exif,
                                       TestJpegOptions options = {}) {
    options.markers.insert(options.markers.begin(), {0xE1, exif});
    return pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(width, height, 3), width, height, 3,
                                  options);
}

TEST(ThumbnailOrientationTest, EveryOrientationEqualsTurningTheFullDecode) {
    ThumbnailFolder folder;
    pq::ThumbnailCoder coder;
    // A non-square photo and thumbnail, so that a turn the wrong way shows; shrunk and grown.
    const Size photos[] = {{203, 157}, {37, 23}};
    const Size thumbnails[] = {{120, 90}, {1, 7}};
    for (const bool progressive : {false, true}) {
        for (const Size photo : photos) {
            for (int orientation = 1; orientation <= 8; ++orientation) {
                const std::vector<unsigned char> jpeg =
                    pqtest::OrientedPhoto(photo, orientation, progressive);
                for (const Size thumbnail : thumbnails) {
                    SCOPED_TRACE("orientation " + std::to_string(orientation) + ", " +
                                 std::to_string(photo.width) + " wide photo, " +
                                 std::to_string(thumbnail.width) + " wide thumbnail" +
                                 (progressive ? ", progressive" : ""));
                    const std::vector<unsigned char> actual = folder.Make(coder, jpeg, thumbnail);
                    const std::vector<unsigned char> expected =
                        Expected(jpeg, thumbnail, progressive, orientation);
                    EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);
                }
            }
        }
    }
}

TEST(ThumbnailOrientationTest, WithoutAUsableTagOrWhenTurnedOffThePixelsStayAsStored) {
    ThumbnailFolder folder;
    pq::ThumbnailCoder coder;
    const Size thumbnail{120, 90};
    const std::vector<unsigned char> untagged =
        pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(203, 157, 3), 203, 157, 3);
    const std::vector<unsigned char> plain = folder.Make(coder, untagged, thumbnail);
    ASSERT_TRUE(plain == Expected(untagged, thumbnail, false));

    std::string loop = pqtest::ExifBlock(6);
    loop.replace(loop.size() - 4, 4, std::string("\0\0\0\x08", 4));  // next IFD: itself
    const std::vector<std::pair<const char*, std::string>> blocks = {
        {"orientation 1", pqtest::ExifBlock(1)},
        {"orientation 0", pqtest::ExifBlock(0)},
        {"orientation 9", pqtest::ExifBlock(9)},
        {"orientation 65535", pqtest::ExifBlock(65535, false)},
        {"stored as a LONG", pqtest::ExifBlock(6, true, 4)},
        {"no values", pqtest::ExifBlock(6, true, 3, 0)},
        {"another tag", pqtest::ExifBlock(6, true, 3, 1, 0x0111)},
        {"cut short", pqtest::ExifBlock(6).substr(0, 20)},
        {"only the Exif header", std::string("Exif\0\0", 6)},
        {"no Exif header", pqtest::ExifBlock(6).substr(6)},
        {"an IFD pointing to itself, orientation 6", loop},
        {"a count of 2^32 - 1", pqtest::ExifBlock(6, true, 3, -1)},
    };
    for (const auto& [name, block] : blocks) {
        SCOPED_TRACE(name);
        const std::vector<unsigned char> jpeg = TaggedPhoto(203, 157, block);
        const std::vector<unsigned char> thumb = folder.Make(coder, jpeg, thumbnail);
        // The loop still reads the first IFD's orientation; every other block counts as none.
        const int orientation = std::string(name).find("itself") != std::string::npos ? 6 : 1;
        EXPECT_TRUE(thumb == Expected(jpeg, thumbnail, false, orientation));
    }

    // Turned off, a tagged photo gives the unturned thumbnail, without the turn's comment.
    const std::vector<unsigned char> tagged = TaggedPhoto(203, 157, pqtest::ExifBlock(6));
    EXPECT_TRUE(folder.Make(coder, tagged, thumbnail, false) == Expected(tagged, thumbnail, false));
    // Only the first Exif block counts, as in browsers.
    TestJpegOptions second;
    second.markers = {{0xE1, pqtest::ExifBlock(3)}};
    const std::vector<unsigned char> twice = TaggedPhoto(203, 157, pqtest::ExifBlock(8), second);
    EXPECT_TRUE(folder.Make(coder, twice, thumbnail) == Expected(twice, thumbnail, false, 8));
}

}  // namespace

namespace {

// A baseline 4:2:0 photo whose coefficients are the largest the quantisation allows, with
// alternating signs: the inverse DCT's intermediate values overflow and are clamped, where
// libjpeg-turbo's SIMD and C inverse DCTs round differently.
std::vector<unsigned char> ExtremeCoefficients(int width, int height) {
    const std::vector<unsigned char> plain =
        pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(width, height, 3), width, height, 3);
    jpeg_error_mgr errors{};
    jpeg_decompress_struct in{};
    in.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&in);
    jpeg_mem_src(&in, plain.data(), static_cast<unsigned long>(plain.size()));
    jpeg_read_header(&in, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
    unsigned seed = 7;
    for (int ci = 0; ci < in.num_components; ++ci) {
        const jpeg_component_info& component = in.comp_info[ci];
        const JQUANT_TBL* table = in.quant_tbl_ptrs[component.quant_tbl_no];
        for (JDIMENSION row = 0; row < component.height_in_blocks; ++row) {
            JBLOCKARRAY blocks = in.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&in),
                                                            coefficients[ci], row, 1, TRUE);
            for (JDIMENSION column = 0; column < component.width_in_blocks; ++column) {
                for (int k = 0; k < DCTSIZE2; ++k) {
                    seed = seed * 1103515245u + 12345u;
                    const int largest = (k == 0 ? 2047 : 1023) / table->quantval[k];
                    const int value = (seed >> 16) % 3 == 0 ? 0 : largest;
                    blocks[0][column][k] = static_cast<JCOEF>(((seed >> 20) & 1) ? value : -value);
                }
            }
        }
    }
    jpeg_compress_struct out{};
    out.err = jpeg_std_error(&errors);
    jpeg_create_compress(&out);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&out, &buffer, &size);
    jpeg_copy_critical_parameters(&in, &out);
    jpeg_write_coefficients(&out, coefficients);
    jpeg_finish_compress(&out);
    std::vector<unsigned char> jpeg(buffer, buffer + size);
    jpeg_destroy_compress(&out);
    std::free(buffer);
    jpeg_finish_decompress(&in);
    jpeg_destroy_decompress(&in);
    return jpeg;
}

TEST(ThumbnailExactnessTest, ExtremeCoefficientsGiveTheFullDecodesPixels) {
    ThumbnailFolder folder;
    pq::ThumbnailCoder coder;
    const std::vector<unsigned char> jpeg = ExtremeCoefficients(333, 251);
    for (const Size thumbnail : kThumbnailSizes) {
        SCOPED_TRACE(std::to_string(thumbnail.width) + "x" + std::to_string(thumbnail.height));
        const std::vector<unsigned char> actual = folder.Make(coder, jpeg, thumbnail);
        const std::vector<unsigned char> expected = Expected(jpeg, thumbnail, false);
        EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);
    }
}

// Restores the block skipping as the process found it, whatever the test did.
struct SpoiledSkipping {
    SpoiledSkipping() { pq::BlockSkipping::SpoilForTesting(true); }
    ~SpoiledSkipping() {
        pq::BlockSkipping::SpoilForTesting(false);
        pq::BlockSkipping::ResetSelfTestForTesting();
    }
};

TEST(BlockSkippingTest, ThumbnailsTakeItAndASelfTestThatFailsTurnsItOff) {
    ASSERT_TRUE(pq::BlockSkipping::Available()) << "libjpeg-turbo 2.1 is what this is built for";
    ThumbnailFolder folder;
    pq::ThumbnailCoder coder;
    const std::vector<unsigned char> jpeg =
        pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(640, 480, 3), 640, 480, 3);
    const Size size{90, 90};
    const std::vector<unsigned char> expected = Expected(jpeg, size, false);
    {
        SpoiledSkipping spoiled;
        // The thumbnail goes through the skipping decoder: a spoiled one shows.
        EXPECT_FALSE(folder.Make(coder, jpeg, size) == expected);
        // Its self-test sees it, and every photo is decoded whole again.
        pq::BlockSkipping::ResetSelfTestForTesting();
        EXPECT_FALSE(pq::BlockSkipping::Available());
        EXPECT_TRUE(folder.Make(coder, jpeg, size) == expected);
    }
    EXPECT_TRUE(pq::BlockSkipping::Available());
    EXPECT_TRUE(folder.Make(coder, jpeg, size) == expected);
}

}  // namespace
