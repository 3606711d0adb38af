// Thumbnails in sRGB: a photo that carries a colour profile other than sRGB is shown by
// colour-managed browsers in that profile's colours, so its thumbnail must be converted; a
// photo without one, or with an sRGB one, keeps the numbers it always had.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "TestJpeg.h"
#include "TestProfiles.h"
#include "jpeg/PhotoDecoder.h"
#include "jpeg/Thumbnail.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kWidth = 240, kHeight = 160;

// The APP2 segment that carries a whole profile of less than 64 KiB.
std::pair<int, std::string> ProfileSegment(const Bytes& profile) {
    std::string payload("ICC_PROFILE\0\x01\x01", 14);
    payload.append(profile.begin(), profile.end());
    return {0xE2, payload};
}

Bytes Jpeg(const Bytes& pixels, const std::vector<std::pair<int, std::string>>& markers = {}) {
    pqtest::TestJpegOptions options;
    options.quality = 95;
    options.markers = markers;
    return pqtest::EncodeTestJpeg(pixels, kWidth, kHeight, 3, options);
}

// Both ways of making thumbnails, point-sampled and smooth, take the same conversion.
class ThumbnailColourTest : public testing::TestWithParam<bool> {};

Bytes Thumbnail(const Bytes& jpeg) {
    pq::ThumbnailCoder coder;
    const bool smooth = ThumbnailColourTest::GetParam();
    const auto bytes = coder.MakeThumbnailBytes(jpeg.data(), jpeg.size(), {90, 60, true, smooth});
    return {bytes.begin(), bytes.end()};
}

// Mean and largest difference of two thumbnails' decoded pixels.
struct Difference {
    double mean = 0;
    int largest = 0;
};

Difference Compare(const Bytes& a, const Bytes& b) {
    const pqtest::DecodedJpeg x = pqtest::DecodeJpeg(a), y = pqtest::DecodeJpeg(b);
    EXPECT_EQ(x.pixels.size(), y.pixels.size());
    Difference d;
    for (std::size_t i = 0; i < x.pixels.size() && i < y.pixels.size(); ++i) {
        const int diff = std::abs(x.pixels[i] - y.pixels[i]);
        d.mean += diff;
        d.largest = std::max(d.largest, diff);
    }
    d.mean /= static_cast<double>(x.pixels.size());
    return d;
}

// Saturated colours, where Adobe RGB's numbers differ most from sRGB's, and a smooth photo.
Bytes Scene() {
    Bytes pixels = pqtest::GradientPixels(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth / 3; ++x) {
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            const unsigned char band = static_cast<unsigned char>(64 + y);
            p[0] = y < kHeight / 2 ? 200 : 40, p[1] = band, p[2] = 30;
        }
    }
    return pixels;
}

TEST_P(ThumbnailColourTest, AWideGamutPhotoLooksAsTheSameSceneInSrgb) {
    const Bytes scene = Scene();
    const Bytes srgbPhoto = Jpeg(scene);
    const Bytes adobe = pqtest::AdobeRgb();
    const Bytes adobeNumbers = pqtest::FromSrgb(scene, adobe);
    const Bytes adobePhoto = Jpeg(adobeNumbers, {ProfileSegment(adobe)});
    const Bytes untaggedAdobe = Jpeg(adobeNumbers);  // the numbers taken as sRGB: dull

    const Difference managed = Compare(Thumbnail(adobePhoto), Thumbnail(srgbPhoto));
    const Difference unmanaged = Compare(Thumbnail(untaggedAdobe), Thumbnail(srgbPhoto));
    EXPECT_LE(managed.mean, 1.5);
    // Smooth thumbnails of this small photo come from a 6/8 scaled decode, whose samples of
    // the two photos' different numbers differ a little more at the hard edges.
    EXPECT_LE(managed.largest, GetParam() ? 16 : 10);
    // The conversion is what brings it there: without it the thumbnail is far off.
    EXPECT_GE(unmanaged.mean, 4 * managed.mean + 2);
    EXPECT_GE(unmanaged.largest, 30);
}

// A real CMYK photo that lost Adobe's segment on its way (its samples are Adobe's inverted
// ones): read inverted, as browsers read it, with the segment put back or without it. Read as
// ink amounts it came out nearly black.
TEST(ThumbnailCmykTest, ACmykPhotoIsReadInvertedWithOrWithoutAdobesSegment) {
    const std::string file = pqtest::ReadFile(std::string(PIXELQUARRY_TEST_DATA) +
                                              "/cmyk/cmyk-without-adobe-marker.jpg");
    const Bytes photo(file.begin(), file.end());
    // Adobe's APP14 segment, transform 0 (CMYK as stored), right after the start marker.
    const std::string adobe(
        "\xFF\xEE\x00\x0E"
        "Adobe\x00\x64\x00\x00\x00\x00\x00",
        16);
    Bytes marked(photo);
    marked.insert(marked.begin() + 2, adobe.begin(), adobe.end());
    ASSERT_FALSE(pqtest::DecodeFullReference(photo).adobeMarker);
    ASSERT_TRUE(pqtest::DecodeFullReference(marked).adobeMarker);

    pq::ThumbnailCoder coder;
    const auto made = coder.MakeThumbnailBytes(photo.data(), photo.size(), {256, 256});
    const Bytes thumbnail(made.begin(), made.end());
    const auto madeMarked = coder.MakeThumbnailBytes(marked.data(), marked.size(), {256, 256});
    EXPECT_TRUE(Bytes(madeMarked.begin(), madeMarked.end()) == thumbnail);

    // The full decode turned into RGB from inverted samples, against the thumbnail at 1:1.
    const pqtest::DecodedJpeg full = pqtest::DecodeFullReference(photo);
    ASSERT_EQ(full.components, 4);
    const pqtest::DecodedJpeg shown = pqtest::DecodeJpeg(thumbnail);
    ASSERT_EQ(shown.pixels.size(), full.pixels.size() / 4 * 3);
    double difference = 0, mean = 0;
    for (std::size_t i = 0, j = 0; i < full.pixels.size(); i += 4, j += 3) {
        const int k = full.pixels[i + 3];
        for (int c = 0; c < 3; ++c) {
            difference += std::abs((full.pixels[i + c] * k + 127) / 255 - shown.pixels[j + c]);
            mean += shown.pixels[j + c];
        }
    }
    difference /= static_cast<double>(shown.pixels.size());
    mean /= static_cast<double>(shown.pixels.size());
    EXPECT_LT(difference, 3) << "only the thumbnail's own JPEG coding differs";
    EXPECT_GT(mean, 30) << "the picture, not a nearly black square";
}

// Real photos whose profiles are not matrix-shapers, decoded pixel for pixel (a picture of the
// photo's own size takes every pixel once) against the pixels Chromium shows for them, drawn
// into a canvas (tests/data/xyb/README says how they were taken). The thumbnail's pixels
// before its own JPEG coding are compared, so that only the colour engines' rounding differs.
TEST(ThumbnailChromiumColourTest, LookupTableProfilesGiveChromiumsPixels) {
    struct Row {
        const char* photo;      // under tests/data
        const char* reference;  // Chromium's RGB, row by row
        int width, height;
    };
    for (const Row& row : std::vector<Row>{
             // An XYB JPEG of the JPEG XL tools: its version 4 profile's lookup tables take
             // the stored numbers far from RGB ones, and an 8-bit optimised transform turned
             // its saturated greens red by up to 37 levels.
             {"xyb/weird_sampling_2.jpeg", "xyb/weird_sampling_2.chromium.rgb", 32, 32},
         }) {
        SCOPED_TRACE(row.photo);
        const std::string data = std::string(PIXELQUARRY_TEST_DATA) + "/";
        const std::string photo = pqtest::ReadFile(data + row.photo);
        const std::string reference = pqtest::ReadFile(data + row.reference);
        const auto pixels = static_cast<std::size_t>(row.width) * row.height;
        ASSERT_EQ(reference.size(), 3 * pixels);
        pq::PhotoDecoder decoder;
        decoder.ReadHeader(reinterpret_cast<const unsigned char*>(photo.data()), photo.size());
        Bytes decoded(3 * pixels);
        decoder.DecodeSampled(row.width, row.height, decoded.data());
        double mean = 0;
        int largest = 0;
        std::size_t farOff = 0;  // samples more than 8 levels off
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            const int diff = std::abs(decoded[i] - static_cast<unsigned char>(reference[i]));
            mean += diff;
            largest = std::max(largest, diff);
            if (diff > 8) ++farOff;
        }
        mean /= static_cast<double>(decoded.size());
        std::printf("%s: mean %.3f, largest %d, %zu of %zu samples more than 8 levels off\n",
                    row.photo, mean, largest, farOff, decoded.size());
        EXPECT_LT(mean, 0.5);
        EXPECT_LE(largest, 4);
        EXPECT_EQ(farOff, 0u);
    }
}

TEST_P(ThumbnailColourTest, PhotosWithoutAProfileOrWithAnSrgbOneKeepTheirBytes) {
    const Bytes scene = Scene();
    const Bytes plain = Thumbnail(Jpeg(scene));
    Bytes cut = pqtest::AdobeRgb();
    cut.resize(cut.size() / 2);
    const std::vector<std::pair<const char*, Bytes>> profiles = {
        {"LittleCMS's sRGB (v4)", pqtest::LittleCmsSrgb()},
        {"an sRGB matrix-shaper (v2)", pqtest::RgbProfile(pqtest::kSrgbPrimaries, 0, 2.1)},
        {"Adobe RGB cut in half", cut},
        {"no profile at all, only its name", Bytes{}},
    };
    for (const auto& [name, profile] : profiles) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Thumbnail(Jpeg(scene, {ProfileSegment(profile)})) == plain);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ThumbnailColourTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Smooth" : "PointSampled";
                         });

}  // namespace
