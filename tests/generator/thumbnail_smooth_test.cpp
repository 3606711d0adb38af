// Smooth thumbnails: each pixel the mean of the photo pixels under it, after the Exif turn and
// the colour conversion. The decoder gets there from libjpeg's scaled decode; these tests hold
// it to the slow and obvious method: decode every row at full size, convert and turn the whole
// picture, and average each thumbnail pixel's box exactly in floating point. The two may differ
// only by what the scaled decode (block means from the DC coefficients, chroma not smoothly
// upsampled) and rounding bring; the bounds below are what the table reaches, with a margin,
// and ctest runs the table a second time with libjpeg-turbo's SIMD turned off.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "PhotoKinds.h"
#include "TempFolder.h"
#include "TestJpeg.h"
#include "TestProfiles.h"
#include "ThumbnailFolder.h"
#include "files/FileIo.h"
#include "files/PhotoFile.h"
#include "jpeg/AreaAveraging.h"
#include "jpeg/ColourProfile.h"
#include "jpeg/ExifOrientation.h"
#include "jpeg/PhotoDecoder.h"
#include "jpeg/PointSampling.h"
#include "jpeg/Thumbnail.h"
#include "jpeg/ThumbnailEncoder.h"

namespace {

using Bytes = std::vector<unsigned char>;
using pqtest::Size;
using pqtest::TestJpegOptions;
using pqtest::ThumbnailFolder;

// The full decode as RGB: as plain bytes, or the samples through the photo's colour profile into
// sRGB.
std::vector<double> FullRgb(const pqtest::DecodedJpeg& full, std::span<const unsigned char> icc) {
    const std::size_t pixels = static_cast<std::size_t>(full.width) * full.height;
    std::vector<double> rgb;
    rgb.reserve(pixels * 3);
    if (!icc.empty()) {
        const pq::SampleLayout layout = full.components == 1   ? pq::SampleLayout::Grey
                                        : full.components == 3 ? pq::SampleLayout::Rgb
                                        : full.adobeMarker     ? pq::SampleLayout::InvertedCmyk
                                                               : pq::SampleLayout::Cmyk;
        const auto transform = pq::TransformToSrgb(icc, layout);
        EXPECT_NE(transform, nullptr);
        Bytes converted(pixels * 3);
        pq::ConvertToSrgb(*transform, full.pixels.data(), converted.data(), pixels);
        return {converted.begin(), converted.end()};
    }
    const Bytes plain = pqtest::FullRgb(full);
    rgb.assign(plain.begin(), plain.end());
    return rgb;
}

// Where the turned picture's pixel (tx, ty) comes from in the stored one, as the Exif standard
// describes orientations 1 to 8.
std::pair<int, int> StoredPixel(int tx, int ty, int width, int height, int orientation) {
    switch (orientation) {
        case 2:
            return {width - 1 - tx, ty};
        case 3:
            return {width - 1 - tx, height - 1 - ty};
        case 4:
            return {tx, height - 1 - ty};
        case 5:
            return {ty, tx};
        case 6:
            return {ty, height - 1 - tx};
        case 7:
            return {width - 1 - ty, height - 1 - tx};
        case 8:
            return {width - 1 - ty, tx};
        default:
            return {tx, ty};
    }
}

// The photo pixels under thumbnail pixel i of n along a side of `source` pixels, with the part
// of each that the box covers; a side where the thumbnail is the larger is point-sampled.
std::vector<std::pair<int, double>> Box(int i, int n, int source) {
    if (n > source) return {{pq::SourceIndexFor(i, n, source), 1.0}};
    const double from = double(i) * source / n, to = double(i + 1) * source / n;
    std::vector<std::pair<int, double>> box;
    for (int x = static_cast<int>(std::floor(from)); x < source && x < to; ++x) {
        const double part = std::min(to, x + 1.0) - std::max(from, double(x));
        if (part > 0) box.push_back({x, part});
    }
    return box;
}

// The exact area average of the turned, converted full decode: size.width x size.height pixels
// of three values.
std::vector<double> Reference(const Bytes& jpeg, Size size, int orientation,
                              std::span<const unsigned char> icc = {}) {
    const pqtest::DecodedJpeg full = pqtest::DecodeFullSamples(jpeg);
    EXPECT_EQ(full.errorCode, -1);
    const std::vector<double> rgb = FullRgb(full, icc);
    const bool swap = orientation >= 5;
    const int w = swap ? full.height : full.width, h = swap ? full.width : full.height;
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(size.width) * size.height * 3);
    for (int ty = 0; ty < size.height; ++ty) {
        const auto rows = Box(ty, size.height, h);
        for (int tx = 0; tx < size.width; ++tx) {
            const auto columns = Box(tx, size.width, w);
            double sum[3] = {0, 0, 0}, weight = 0;
            for (const auto& [y, wy] : rows) {
                for (const auto& [x, wx] : columns) {
                    const auto [sx, sy] = StoredPixel(x, y, full.width, full.height, orientation);
                    const double* p = &rgb[(static_cast<std::size_t>(sy) * full.width + sx) * 3];
                    for (int c = 0; c < 3; ++c) sum[c] += wx * wy * p[c];
                    weight += wx * wy;
                }
            }
            for (const double s : sum) out.push_back(s / weight);
        }
    }
    return out;
}

// The decoder's smooth picture, before encoding.
Bytes Averaged(const Bytes& jpeg, Size size, int orientation) {
    pq::PhotoDecoder decoder;
    decoder.ReadHeader(jpeg.data(), jpeg.size());
    Bytes rgb(static_cast<std::size_t>(size.width) * size.height * 3);
    decoder.DecodeAveraged(size.width, size.height, rgb.data(), orientation);
    return rgb;
}

struct Difference {
    double mean = 0;
    double largest = 0;
};

Difference Compare(const Bytes& actual, const std::vector<double>& reference) {
    Difference d;
    EXPECT_EQ(actual.size(), reference.size());
    for (std::size_t i = 0; i < actual.size() && i < reference.size(); ++i) {
        const double diff = std::abs(actual[i] - reference[i]);
        d.mean += diff;
        d.largest = std::max(d.largest, diff);
    }
    if (!actual.empty()) d.mean /= static_cast<double>(actual.size());
    return d;
}

// The bounds held over the whole table, per thumbnail: the mean difference over its samples,
// and the largest of one sample, for the three kinds of decode. At 1/8 a decoded pixel is its
// block's mean (the DC coefficient), so only the quantisation of that coefficient, the chroma
// replicated over its block instead of smoothly upsampled, and a box edge that cuts a block
// bring differences. At the scalings in between a decoded pixel is a sample of the block's
// lowest frequencies, not the mean of its part of the block, so sharp detail within a block
// (these photos have pixel noise and hard edges) moves it further. Decoded at full size, the
// pixels are the reference's own and only the rounding of the mean is left.
struct Bound {
    double mean, largest;
};
constexpr Bound kBounds[3] = {{2.75, 16}, {9, 80}, {0.35, 0.5 + 1e-9}};
// 4:1:1 chroma, a quarter of the width, is decoded at twice or four times the scaling of the
// brightness so that it needs no upsampling beyond doubling, which moves it further.
constexpr Bound kQuarterChromaBounds[3] = {{6.5, 45}, {13, 110}, {0.35, 0.5 + 1e-9}};
constexpr const char* kScaleNames[3] = {"1/8", "2/8 to 7/8", "full size"};

struct Kind {
    pqtest::PhotoKind photo;
    const Bound* bounds = kBounds;
};

void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.photo.name; }

// Every kind of the exactness table, and three more that take their own colour paths: stored
// as RGB, progressive grey, YCCK.
std::vector<Kind> Kinds() {
    using pqtest::With;
    std::vector<Kind> kinds;
    for (const pqtest::PhotoKind& photo : pqtest::PhotoKinds()) {
        const bool quarterChroma = std::string_view(photo.name) == "Sampling4x1";
        kinds.push_back({photo, quarterChroma ? kQuarterChromaBounds : kBounds});
    }
    kinds.push_back({{"StoredAsRgb", 3,
                      With([](TestJpegOptions& o) { o.storeRgb = true, o.sampling = 444; })}});
    kinds.push_back(
        {{"ProgressiveGreyscale", 1, With([](TestJpegOptions& o) { o.progressive = true; })}});
    kinds.push_back({{"Ycck", 4, With([](TestJpegOptions& o) { o.ycck = true; })}});
    return kinds;
}

// Odd sizes, sizes below 8 and 16 pixels, and sizes that take every scaling from 1/8 to 8/8.
const Size kPhotoSizes[] = {{1, 1},     {3, 40},    {61, 5},    {17, 33},
                            {203, 157}, {640, 480}, {1001, 751}};
const Size kThumbnailSizes[] = {{90, 90}, {1, 1}, {33, 250}, {400, 300}, {7, 5}, {120, 90}};

// Which of kBounds holds for the photo's decode.
int ScaleClass(Size photo, Size thumbnail) {
    const int eighths =
        pq::ScaleEighthsFor(photo.width, photo.height, thumbnail.width, thumbnail.height);
    return eighths == 1 ? 0 : eighths < 8 ? 1 : 2;
}

class SmoothThumbnailTest : public testing::TestWithParam<Kind> {};

TEST_P(SmoothThumbnailTest, IsTheAreaAverageOfTheFullDecodeWithinItsBound) {
    const Kind& kind = GetParam();
    Difference worst[3];
    for (const Size photo : kPhotoSizes) {
        const Bytes jpeg = pqtest::EncodeTestJpeg(
            pqtest::PhotoLikePixels(photo.width, photo.height, kind.photo.components), photo.width,
            photo.height, kind.photo.components, kind.photo.options);
        for (const Size thumbnail : kThumbnailSizes) {
            SCOPED_TRACE(std::to_string(photo.width) + "x" + std::to_string(photo.height) +
                         " photo, " + std::to_string(thumbnail.width) + "x" +
                         std::to_string(thumbnail.height) + " thumbnail");
            const Difference d =
                Compare(Averaged(jpeg, thumbnail, 1), Reference(jpeg, thumbnail, 1));
            const int scale = ScaleClass(photo, thumbnail);
            EXPECT_LE(d.mean, kind.bounds[scale].mean);
            EXPECT_LE(d.largest, kind.bounds[scale].largest);
            worst[scale].mean = std::max(worst[scale].mean, d.mean);
            worst[scale].largest = std::max(worst[scale].largest, d.largest);
        }
    }
    for (int scale = 0; scale < 3; ++scale) {
        std::printf("[ bound    ] %s at %s: worst mean %.3f, worst sample %.3f\n", kind.photo.name,
                    kScaleNames[scale], worst[scale].mean, worst[scale].largest);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SmoothThumbnailTest, testing::ValuesIn(Kinds()),
                         [](const testing::TestParamInfo<Kind>& info) {
                             return info.param.photo.name;
                         });

// The picture turned for display, as the orientation table of the default thumbnails has it.
Bytes Turned(const Bytes& rgb, int width, int height, int orientation) {
    const bool swap = orientation >= 5;
    const int tw = swap ? height : width, th = swap ? width : height;
    Bytes out(rgb.size());
    for (int ty = 0; ty < th; ++ty) {
        for (int tx = 0; tx < tw; ++tx) {
            const auto [x, y] = StoredPixel(tx, ty, width, height, orientation);
            std::copy_n(&rgb[(static_cast<std::size_t>(y) * width + x) * 3], 3,
                        &out[(static_cast<std::size_t>(ty) * tw + tx) * 3]);
        }
    }
    return out;
}

// The thumbnail's encoding as the default mode's: the same encoder, quality and progression,
// with the comment that says how it was made.
Bytes Encoded(const Bytes& rgb, Size size, bool progressive, int orientation) {
    pq::ThumbnailEncoder encoder;
    const std::string comment = pq::ThumbnailComment(orientation, true);
    encoder.Encode(rgb.data(), size.width, size.height, progressive, comment.c_str());
    return {encoder.data(), encoder.data() + encoder.size()};
}

TEST(SmoothThumbnailOrientationTest, EveryOrientationIsTheUprightAverageTurned) {
    ThumbnailFolder folder(/*smooth=*/true);
    pq::ThumbnailCoder coder;
    // A non-square photo and thumbnail, so that a turn the wrong way shows; shrunk by 1/8 and
    // by less, grown along one side, and grown.
    const Size photos[] = {{203, 157}, {1001, 751}, {37, 23}};
    const Size thumbnails[] = {{120, 90}, {7, 5}, {160, 9}, {1, 7}};
    for (const bool progressive : {false, true}) {
        for (const Size photo : photos) {
            for (int orientation = 1; orientation <= 8; ++orientation) {
                const Bytes jpeg = pqtest::OrientedPhoto(photo, orientation, progressive);
                for (const Size thumbnail : thumbnails) {
                    SCOPED_TRACE("orientation " + std::to_string(orientation) + ", " +
                                 std::to_string(photo.width) + " wide photo, " +
                                 std::to_string(thumbnail.width) + "x" +
                                 std::to_string(thumbnail.height) + " thumbnail" +
                                 (progressive ? ", progressive" : ""));
                    const Bytes turned = Averaged(jpeg, thumbnail, orientation);
                    // Turning only moves whole boxes: the upright average of the stored
                    // picture, turned, exactly.
                    const bool swap = orientation >= 5;
                    const Size upright = swap ? Size{thumbnail.height, thumbnail.width} : thumbnail;
                    EXPECT_TRUE(turned == Turned(Averaged(jpeg, upright, 1), upright.width,
                                                 upright.height, orientation));
                    const Difference d = Compare(turned, Reference(jpeg, thumbnail, orientation));
                    const int scale =
                        ScaleClass(swap ? Size{photo.height, photo.width} : photo, thumbnail);
                    EXPECT_LE(d.mean, kBounds[scale].mean);
                    EXPECT_LE(d.largest, kBounds[scale].largest);
                    // The run's thumbnail is that picture, encoded as today, with its comment.
                    EXPECT_TRUE(folder.Make(coder, jpeg, thumbnail) ==
                                Encoded(turned, thumbnail, progressive, orientation));
                }
            }
        }
    }
    // Turning off keeps the stored pixels; the comment still says how it was made.
    const Bytes tagged = pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(203, 157, 3), 203, 157, 3,
                                                pqtest::With([](TestJpegOptions& o) {
                                                    o.markers = {{0xE1, pqtest::ExifBlock(6)}};
                                                }));
    EXPECT_TRUE(folder.Make(coder, tagged, {120, 90}, false) ==
                Encoded(Averaged(tagged, {120, 90}, 1), {120, 90}, false, 1));
}

TEST(SmoothThumbnailTest, PhotosWithAColourProfileAreAveragedInSrgb) {
    const Bytes scene = pqtest::PhotoLikePixels(203, 157, 3);
    const Bytes adobe = pqtest::AdobeRgb();
    std::string payload("ICC_PROFILE\0\x01\x01", 14);
    payload.append(adobe.begin(), adobe.end());
    TestJpegOptions options;
    options.markers = {{0xE2, payload}};
    const Bytes photo =
        pqtest::EncodeTestJpeg(pqtest::FromSrgb(scene, adobe), 203, 157, 3, options);
    const Bytes untagged =
        pqtest::EncodeTestJpeg(pqtest::FromSrgb(scene, adobe), 203, 157, 3, TestJpegOptions{});
    for (const Size thumbnail : {Size{90, 60}, Size{7, 5}, Size{400, 300}}) {
        SCOPED_TRACE(std::to_string(thumbnail.width) + "x" + std::to_string(thumbnail.height));
        const Bytes averaged = Averaged(photo, thumbnail, 1);
        const Difference managed = Compare(averaged, Reference(photo, thumbnail, 1, adobe));
        const int scale = ScaleClass({203, 157}, thumbnail);
        EXPECT_LE(managed.mean, kBounds[scale].mean);
        EXPECT_LE(managed.largest, kBounds[scale].largest);
        // The conversion is what brings it there: the numbers averaged as stored are far off.
        const Difference unmanaged =
            Compare(Averaged(untagged, thumbnail, 1), Reference(photo, thumbnail, 1, adobe));
        EXPECT_GE(unmanaged.mean, 2 * managed.mean + 2);
    }
}

TEST(SmoothThumbnailTest, FineTextureBecomesItsMeanWhereThePointSampleGlitters) {
    // A checkerboard of single black and white pixels: the point sample picks one of the two
    // everywhere (a field of black, white or speckles), the average is an even grey.
    const int side = 800;
    Bytes pixels(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            pixels[static_cast<std::size_t>(y) * side + x] = (x + y) % 2 ? 255 : 0;
        }
    }
    TestJpegOptions options;
    options.quality = 100;
    const Bytes jpeg = pqtest::EncodeTestJpeg(pixels, side, side, 1, options);
    const Bytes averaged = Averaged(jpeg, {90, 90}, 1);
    for (const unsigned char v : averaged) ASSERT_NEAR(v, 127.5, 3);
    pq::ThumbnailCoder coder;
    const auto bytes = coder.MakeThumbnailBytes(jpeg.data(), jpeg.size(), {90, 90});
    const pqtest::DecodedJpeg sampled = pqtest::DecodeJpeg(Bytes(bytes.begin(), bytes.end()));
    int far = 0;
    for (const unsigned char v : sampled.pixels) far += std::abs(v - 127.5) > 60;
    EXPECT_GT(far, static_cast<int>(sampled.pixels.size() / 2));
}

TEST(SmoothThumbnailTest, ScalesAsFarAsTwoDecodedPixelsPerThumbnailPixelAllow) {
    struct Row {
        Size photo, thumbnail;
        int eighths;
    };
    const Row rows[] = {
        {{6000, 4000}, {90, 90}, 1},        {{16 * 90, 16 * 90}, {90, 90}, 1},
        {{16 * 90 - 8, 2000}, {90, 90}, 2}, {{640, 480}, {90, 90}, 3},
        {{400, 300}, {90, 90}, 5},          {{200, 150}, {90, 90}, 8},
        {{80, 5000}, {90, 90}, 8},          {{5000, 40}, {20, 10}, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.photo.width) + "x" + std::to_string(row.photo.height));
        EXPECT_EQ(pq::ScaleEighthsFor(row.photo.width, row.photo.height, row.thumbnail.width,
                                      row.thumbnail.height),
                  row.eighths);
    }
}

TEST(SmoothThumbnailTest, WeightsCoverEveryBoxExactly) {
    // Every box's weights add up to its length, and every photo pixel is shared out whole.
    for (const int n : {1, 7, 90, 333}) {
        for (const int photo : {1, 9, 90, 641, 4000}) {
            for (const int eighths : {1, 3, 8}) {
                const int decoded = (photo * eighths + 7) / 8;
                SCOPED_TRACE(std::to_string(n) + " of " + std::to_string(photo) + " at " +
                             std::to_string(eighths) + "/8");
                if (n > photo && eighths != 8) continue;  // grown sides decode at full size
                const pq::AxisWeights axis = pq::AreaWeights(n, photo, decoded, eighths, false);
                std::vector<std::int64_t> shared(static_cast<std::size_t>(decoded));
                for (int i = 0; i < n; ++i) {
                    std::int64_t sum = 0;
                    for (int k = axis.start[i]; k < axis.start[i + 1]; ++k) {
                        const int pixel = axis.first[i] + (k - axis.start[i]);
                        ASSERT_LT(pixel, decoded);
                        sum += axis.weight[k];
                        shared[static_cast<std::size_t>(pixel)] += axis.weight[k];
                    }
                    EXPECT_EQ(sum, axis.total);
                }
                if (n > photo) continue;  // point-sampled: some pixels are left out
                for (int j = 0; j + 1 < decoded; ++j) EXPECT_EQ(shared[j], 8 * std::int64_t{n});
            }
        }
    }
}

}  // namespace
