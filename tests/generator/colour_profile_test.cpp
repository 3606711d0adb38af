#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestProfiles.h"
#include "jpeg/ColourProfile.h"

namespace {

using Bytes = std::vector<unsigned char>;
using pq::SampleLayout;

using pqtest::AdobeRgb;
using pqtest::DisplayP3;
using pqtest::kAdobeGamma;
using pqtest::kAdobePrimaries;
using pqtest::kD65;
using pqtest::kP3Primaries;
using pqtest::kSrgbPrimaries;
using pqtest::LittleCmsSrgb;
using pqtest::Primaries;
using pqtest::RgbProfile;
using pqtest::Saved;
using pqtest::SrgbCurve;

Bytes GreyProfile(double gamma) {
    cmsToneCurve* curve = gamma == 0 ? SrgbCurve() : cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return Saved(profile);
}

// Ink amounts to sRGB by the naive rule (each ink takes away its complement, black all three),
// then to Lab: a stand-in for a press profile, with the table shape real ones have.
int SampleInksToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const double k = in[3] / 65535.0;
    const double rgb[3] = {(1 - in[0] / 65535.0) * (1 - k), (1 - in[1] / 65535.0) * (1 - k),
                           (1 - in[2] / 65535.0) * (1 - k)};
    cmsCIELab lab;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

int SampleLabToInks(const cmsUInt16Number[], cmsUInt16Number out[], void*) {
    std::fill(out, out + 4, 0);
    return TRUE;
}

// A CMYK profile with a 9-point table from CMYK to Lab (A2B0), or only one from Lab to CMYK
// (B2A0): a profile that can only be printed to.
Bytes CmykProfile(bool fromInks = true) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    const cmsUInt32Number inputs = fromInks ? 4 : 3, outputs = fromInks ? 3 : 4;
    cmsPipeline* table = cmsPipelineAlloc(nullptr, inputs, outputs);
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 9, inputs, outputs, nullptr);
    cmsStageSampleCLut16bit(grid, fromInks ? SampleInksToLab : SampleLabToInks, toLab, 0);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, inputs, nullptr));
    cmsPipelineInsertStage(table, cmsAT_END, grid);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, outputs, nullptr));

    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsWriteTag(profile, fromInks ? cmsSigAToB0Tag : cmsSigBToA0Tag, table);
    cmsPipelineFree(table);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return Saved(profile);
}

// A device link from sRGB to Adobe RGB: RGB numbers on both sides, but a change of space, not
// a description of one.
Bytes RgbDeviceLink() {
    Bytes adobe = AdobeRgb();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE target = cmsOpenProfileFromMem(adobe.data(), adobe.size());
    cmsHTRANSFORM transform =
        cmsCreateTransform(srgb, TYPE_RGB_8, target, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE link = cmsTransform2DeviceLink(transform, 4.3, 0);
    cmsDeleteTransform(transform);
    cmsCloseProfile(target);
    cmsCloseProfile(srgb);
    return Saved(link);
}

std::uint32_t BigEndian(const Bytes& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

// Where the data of the tag `signature` starts.
std::size_t TagOffset(const Bytes& profile, std::uint32_t signature) {
    for (std::uint32_t tag = 0; tag < BigEndian(profile, 128); ++tag) {
        if (BigEndian(profile, 132 + 12 * tag) == signature) {
            return BigEndian(profile, 132 + 12 * tag + 4);
        }
    }
    ADD_FAILURE() << "no such tag";
    return 0;
}

// The CMYK profile with its table claiming 60 points along each ink where it holds 9: 13
// million entries that LittleCMS would allocate before finding the data missing.
Bytes CmykProfileClaimingAHugeTable() {
    Bytes profile = CmykProfile();
    const std::size_t table = TagOffset(profile, cmsSigAToB0Tag);
    const std::size_t grid = table + BigEndian(profile, table + 24);  // the 'mAB ' CLUT offset
    std::fill(profile.begin() + grid, profile.begin() + grid + 4, 60);
    return profile;
}

Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

Bytes Garbage(std::size_t size) {
    Bytes bytes(size);
    std::uint32_t state = 12345;
    for (unsigned char& byte : bytes) {
        state = state * 1664525 + 1013904223;
        byte = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

// Garbage behind a well-formed header: the signature, version and colour space are right.
Bytes GarbageAfterHeader() {
    Bytes bytes = AdobeRgb();
    Bytes noise = Garbage(bytes.size() - 128);
    std::copy(noise.begin(), noise.end(), bytes.begin() + 128);
    return bytes;
}

// Adobe RGB with one of the header's signatures (at `offset`) set to four bytes that name
// nothing: the device class (12), the colour space (16) or the connection space (20).
Bytes WithUnknownSignature(std::size_t offset) {
    Bytes bytes = AdobeRgb();
    const unsigned char unknown[4] = {0xA7, 0xA7, 0xA7, 0xE0};
    std::copy(unknown, unknown + 4, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}

Bytes Convert(const pq::SrgbTransform& transform, const Bytes& in, std::size_t samples) {
    Bytes out(in.size() / samples * 3);
    pq::ConvertToSrgb(transform, in.data(), out.data(), in.size() / samples);
    return out;
}

TEST(ColourProfileTest, ConvertsProfilesThatAreNotSrgbAndNoOthers) {
    struct Row {
        const char* name;
        Bytes icc;
        SampleLayout layout;
        bool converts;
    };
    const Row rows[] = {
        {"LittleCMS's sRGB (v4, parametric curves)", LittleCmsSrgb(), SampleLayout::Rgb, false},
        {"sRGB primaries and curve, v2 (sampled curves)", RgbProfile(kSrgbPrimaries, 0, 2.1),
         SampleLayout::Rgb, false},
        {"sRGB primaries and curve, v4", RgbProfile(kSrgbPrimaries, 0, 4.3), SampleLayout::Rgb,
         false},
        {"grey with the sRGB curve", GreyProfile(0), SampleLayout::Grey, false},
        {"Adobe RGB (1998)", AdobeRgb(), SampleLayout::Rgb, true},
        {"Display P3", DisplayP3(), SampleLayout::Rgb, true},
        {"sRGB primaries with gamma 2.2", RgbProfile(kSrgbPrimaries, 2.2, 2.1), SampleLayout::Rgb,
         true},
        {"CMYK", CmykProfile(), SampleLayout::Cmyk, true},
        {"CMYK, Adobe's inverted samples", CmykProfile(), SampleLayout::InvertedCmyk, true},
        {"grey gamma 1.0", GreyProfile(1.0), SampleLayout::Grey, true},
        {"empty", {}, SampleLayout::Rgb, false},
        {"a few bytes", Garbage(10), SampleLayout::Rgb, false},
        {"garbage", Garbage(2000), SampleLayout::Rgb, false},
        {"garbage after a header", GarbageAfterHeader(), SampleLayout::Rgb, false},
        {"header only", Cut(AdobeRgb(), 128), SampleLayout::Rgb, false},
        {"an unknown device class", WithUnknownSignature(12), SampleLayout::Rgb, false},
        {"an unknown colour space", WithUnknownSignature(16), SampleLayout::Rgb, false},
        {"an unknown connection space", WithUnknownSignature(20), SampleLayout::Rgb, false},
        {"cut in half", Cut(AdobeRgb(), AdobeRgb().size() / 2), SampleLayout::Rgb, false},
        {"one byte short", Cut(AdobeRgb(), AdobeRgb().size() - 1), SampleLayout::Rgb, false},
        {"CMYK cut in half", Cut(CmykProfile(), CmykProfile().size() / 2), SampleLayout::Cmyk,
         false},
        {"CMYK claiming a huge table", CmykProfileClaimingAHugeTable(), SampleLayout::Cmyk, false},
        {"RGB profile for grey pixels", AdobeRgb(), SampleLayout::Grey, false},
        {"RGB profile for CMYK pixels", AdobeRgb(), SampleLayout::Cmyk, false},
        {"CMYK profile for RGB pixels", CmykProfile(), SampleLayout::Rgb, false},
        {"grey profile for RGB pixels", GreyProfile(1.0), SampleLayout::Rgb, false},
        {"CMYK output-only", CmykProfile(false), SampleLayout::Cmyk, false},
        {"RGB device link", RgbDeviceLink(), SampleLayout::Rgb, false},
        {"CMYK device link", Saved(cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 300)),
         SampleLayout::Cmyk, false},
        {"abstract", Saved(cmsCreateBCHSWabstractProfile(17, 0, 1, 0, 0, 6504, 6504)),
         SampleLayout::Rgb, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pq::TransformToSrgb(row.icc, row.layout) != nullptr, row.converts);
    }
}

// The sRGB profiles that come with Debian's colour packages, as photos carry them.
TEST(ColourProfileTest, SystemSrgbProfilesCountAsSrgb) {
    int found = 0;
    for (const char* path :
         {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/colord/sRGB.icc",
          "/usr/share/color/icc/ghostscript/srgb.icc",
          "/usr/share/color/icc/ghostscript/default_rgb.icc"}) {
        std::ifstream file(path, std::ios::binary);
        if (!file) continue;
        ++found;
        SCOPED_TRACE(path);
        const Bytes icc{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(pq::TransformToSrgb(icc, SampleLayout::Rgb), nullptr);
    }
    if (found == 0) GTEST_SKIP() << "no sRGB profile of icc-profiles-free, colord or Ghostscript";
}

// sRGB numbers for RGB numbers of a D65 space with the given primaries and power-law gamma (0:
// the sRGB curve), as the ICC profile defines them, worked out here without LittleCMS.
std::array<double, 3> ExpectedSrgb(const Primaries& primaries, double gamma,
                                   const std::array<int, 3>& rgb) {
    // The matrix from linear RGB to XYZ of a set of primaries with white D65.
    auto toXyz = [](const Primaries& p) {
        const cmsCIExyY xy[3] = {p.red, p.green, p.blue};
        double m[3][3];
        for (int c = 0; c < 3; ++c) {
            m[0][c] = xy[c].x / xy[c].y;
            m[1][c] = 1;
            m[2][c] = (1 - xy[c].x - xy[c].y) / xy[c].y;
        }
        const double white[3] = {kD65.x / kD65.y, 1, (1 - kD65.x - kD65.y) / kD65.y};
        // Scale each column so that RGB (1, 1, 1) is the white: solve m * s = white (Cramer).
        auto det = [](double a[3][3]) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                   a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        std::array<std::array<double, 3>, 3> result{};
        for (int c = 0; c < 3; ++c) {
            double replaced[3][3];
            for (int r = 0; r < 3; ++r) {
                for (int k = 0; k < 3; ++k) replaced[r][k] = k == c ? white[r] : m[r][k];
            }
            const double scale = det(replaced) / det(m);
            for (int r = 0; r < 3; ++r) result[r][c] = m[r][c] * scale;
        }
        return result;
    };
    const auto from = toXyz(primaries);
    const auto srgb = toXyz(kSrgbPrimaries);
    double xyz[3] = {0, 0, 0};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const double v = rgb[c] / 255.0;
            const double linear = gamma != 0     ? std::pow(v, gamma)
                                  : v <= 0.04045 ? v / 12.92
                                                 : std::pow((v + 0.055) / 1.055, 2.4);
            xyz[r] += from[r][c] * linear;
        }
    }
    // Solve srgb * linear = xyz (Cramer again), clip, and encode with the sRGB curve.
    auto det3 = [](const std::array<std::array<double, 3>, 3>& a) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    std::array<double, 3> out{};
    for (int c = 0; c < 3; ++c) {
        auto replaced = srgb;
        for (int r = 0; r < 3; ++r) replaced[r][c] = xyz[r];
        const double linear = std::clamp(det3(replaced) / det3(srgb), 0.0, 1.0);
        const double encoded =
            linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
        out[c] = 255 * encoded;
    }
    return out;
}

TEST(ColourProfileTest, AdobeRgbNumbersBecomeTheSrgbNumbersOfTheSameColours) {
    const auto transform = pq::TransformToSrgb(AdobeRgb(), SampleLayout::Rgb);
    ASSERT_NE(transform, nullptr);
    const std::array<int, 3> colours[] = {
        {0, 255, 0}, {255, 0, 0},     {0, 0, 255},    {128, 128, 128}, {255, 255, 255},
        {0, 0, 0},   {100, 200, 100}, {200, 100, 50}, {30, 60, 90},    {240, 230, 200},
    };
    for (const auto& colour : colours) {
        SCOPED_TRACE(testing::Message() << colour[0] << "," << colour[1] << "," << colour[2]);
        const Bytes in(colour.begin(), colour.end());
        const Bytes out = Convert(*transform, in, 3);
        const auto expected = ExpectedSrgb(kAdobePrimaries, kAdobeGamma, colour);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], expected[c], 2.0) << "channel " << c;
    }

    // What the dull thumbnail was: a green that Adobe RGB numbers say is saturated, shown as
    // the same numbers in sRGB, has red and blue that sRGB's numbers for it have not.
    const Bytes green = Convert(*transform, {100, 200, 100}, 3);
    EXPECT_LT(green[0], 50);
    EXPECT_LT(green[2], 100);
    EXPECT_GT(green[1], 190);
    // Mid grey stays grey, within a level or two.
    const Bytes grey = Convert(*transform, {128, 128, 128}, 3);
    for (unsigned char channel : grey) EXPECT_NEAR(channel, 128, 2);
}

TEST(ColourProfileTest, DisplayP3NumbersBecomeTheSrgbNumbersOfTheSameColours) {
    const auto transform = pq::TransformToSrgb(DisplayP3(), SampleLayout::Rgb);
    ASSERT_NE(transform, nullptr);
    for (const std::array<int, 3>& colour : {std::array{255, 0, 0}, std::array{200, 150, 100},
                                             std::array{60, 180, 220}, std::array{10, 20, 30}}) {
        SCOPED_TRACE(testing::Message() << colour[0] << "," << colour[1] << "," << colour[2]);
        const Bytes out = Convert(*transform, Bytes(colour.begin(), colour.end()), 3);
        const auto expected = ExpectedSrgb(kP3Primaries, 0, colour);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], expected[c], 2.0) << "channel " << c;
    }
}

TEST(ColourProfileTest, GreyProfileGivesGreysOfItsCurve) {
    const auto transform = pq::TransformToSrgb(GreyProfile(1.0), SampleLayout::Grey);
    ASSERT_NE(transform, nullptr);
    const Bytes out = Convert(*transform, {0, 64, 128, 255}, 1);
    const int expected[] = {0, 137, 188, 255};  // sRGB's encoding of 0, 64/255, 128/255, 1
    for (int pixel = 0; pixel < 4; ++pixel) {
        SCOPED_TRACE(pixel);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[3 * pixel + c], expected[pixel], 2);
    }
}

TEST(ColourProfileTest, CmykInksAndAdobesInvertedSamplesGiveTheSameColours) {
    const Bytes icc = CmykProfile();
    const auto inks = pq::TransformToSrgb(icc, SampleLayout::Cmyk);
    const auto inverted = pq::TransformToSrgb(icc, SampleLayout::InvertedCmyk);
    ASSERT_NE(inks, nullptr);
    ASSERT_NE(inverted, nullptr);
    const Bytes amounts = {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 40, 160, 220, 30};
    Bytes stored(amounts.size());
    std::transform(amounts.begin(), amounts.end(), stored.begin(),
                   [](unsigned char ink) { return static_cast<unsigned char>(255 - ink); });
    const Bytes out = Convert(*inks, amounts, 4);
    EXPECT_EQ(Convert(*inverted, stored, 4), out);

    // The profile's inks are the naive ones: no ink is white, full cyan takes red away, full
    // black is black.
    for (int c = 0; c < 3; ++c) EXPECT_GE(out[c], 252) << "white, channel " << c;
    EXPECT_LE(out[3], 10);
    EXPECT_GE(out[4], 245);
    EXPECT_GE(out[5], 245);
    for (int c = 6; c < 9; ++c) EXPECT_LE(out[c], 10) << "black, channel " << c;
}

TEST(ColourProfileTest, SameProfileBytesGiveTheSameTransform) {
    const Bytes adobe = AdobeRgb();
    const Bytes copy = adobe;  // same bytes elsewhere in memory
    const auto first = pq::TransformToSrgb(adobe, SampleLayout::Rgb);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pq::TransformToSrgb(copy, SampleLayout::Rgb), first);

    const Bytes cmyk = CmykProfile();
    const auto inks = pq::TransformToSrgb(cmyk, SampleLayout::Cmyk);
    const auto inverted = pq::TransformToSrgb(cmyk, SampleLayout::InvertedCmyk);
    EXPECT_NE(inks, inverted);
    EXPECT_EQ(pq::TransformToSrgb(cmyk, SampleLayout::Cmyk), inks);
    EXPECT_EQ(pq::TransformToSrgb(cmyk, SampleLayout::InvertedCmyk), inverted);
}

TEST(ColourProfileTest, CacheKeepsAtMostItsNumberOfTransforms) {
    // Profiles that differ only in their gamma, none used by another test, each made once (a
    // profile's header holds the time it was made).
    std::vector<Bytes> profiles;
    for (std::size_t index = 0; index < pq::kCachedTransforms + 2; ++index) {
        profiles.push_back(
            RgbProfile(kAdobePrimaries, 1.5 + 0.01 * static_cast<double>(index), 2.1));
    }
    auto profile = [&](std::size_t index) -> const Bytes& { return profiles[index]; };
    std::weak_ptr<const pq::SrgbTransform> firstKept;
    const pq::SrgbTransform* first = nullptr;
    {
        const auto made = pq::TransformToSrgb(profile(0), SampleLayout::Rgb);
        ASSERT_NE(made, nullptr);
        firstKept = made;
        first = made.get();
    }
    std::weak_ptr<const pq::SrgbTransform> secondKept;
    for (std::size_t index = 1; index < pq::kCachedTransforms; ++index) {
        const auto made = pq::TransformToSrgb(profile(index), SampleLayout::Rgb);
        ASSERT_NE(made, nullptr);
        if (index == 1) secondKept = made;
    }
    EXPECT_FALSE(firstKept.expired()) << "dropped with room left";
    EXPECT_EQ(pq::TransformToSrgb(profile(0), SampleLayout::Rgb).get(), first);

    // Used again just now, the first stays while the one used longest ago, the second, goes.
    for (std::size_t index = pq::kCachedTransforms; index < pq::kCachedTransforms + 2; ++index) {
        ASSERT_NE(pq::TransformToSrgb(profile(index), SampleLayout::Rgb), nullptr);
    }
    EXPECT_FALSE(firstKept.expired());
    EXPECT_TRUE(secondKept.expired()) << "kept past the cache's size";
}

TEST(ColourProfileTest, WorksFromSeveralThreadsAtOnce) {
    struct Case {
        Bytes icc;
        SampleLayout layout;
        std::size_t samples;
    };
    // Profiles no other test has asked for, so the threads race to make each transform.
    const std::vector<Case> cases = {
        {RgbProfile(kAdobePrimaries, 2.3, 2.1), SampleLayout::Rgb, 3},
        {RgbProfile(kP3Primaries, 2.0, 4.3), SampleLayout::Rgb, 3},
        {GreyProfile(1.2), SampleLayout::Grey, 1},
        {CmykProfile(), SampleLayout::InvertedCmyk, 4},
    };
    const Bytes pixels = Garbage(4 * 3 * 1000);  // any bytes; 1000 to 4000 pixels of each case

    constexpr int kThreads = 8;
    std::vector<std::vector<const pq::SrgbTransform*>> used(kThreads);
    std::vector<std::vector<Bytes>> converted(kThreads);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            for (int round = 0; round < 20; ++round) {
                for (const Case& c : cases) {
                    const auto transform = pq::TransformToSrgb(c.icc, c.layout);
                    if (!transform) continue;
                    if (round == 0) used[thread].push_back(transform.get());
                    Bytes out = Convert(*transform, pixels, c.samples);
                    if (round == 0) converted[thread].push_back(std::move(out));
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    ASSERT_EQ(used[0].size(), cases.size());
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        const auto transform = pq::TransformToSrgb(cases[c].icc, cases[c].layout);
        const Bytes alone = Convert(*transform, pixels, cases[c].samples);
        for (int thread = 0; thread < kThreads; ++thread) {
            ASSERT_EQ(used[thread].size(), cases.size());
            EXPECT_EQ(used[thread][c], transform.get()) << "thread " << thread;
            EXPECT_EQ(converted[thread][c], alone) << "thread " << thread;
        }
    }
}

}  // namespace
