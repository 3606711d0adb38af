// The thumbnail decoder keeps only the photograph rows that point sampling takes and skips
// the others. These tests hold it to the slow, obvious method: decode the whole photograph
// into memory and point-sample that.

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pixelquarry/Failure.h>

#include "TestJpeg.h"
#include "jpeg/PhotoDecoder.h"
#include "jpeg/PointSampling.h"

namespace {

using pqtest::TestJpegOptions;

// How the encoded bytes are spoilt before decoding. Damaged() cuts or alters the data after the
// first scan header, so the headers up to there stay whole.
enum class Damage { None, Truncated, Corrupted };

// One way of storing a photograph. The name becomes part of a test name, where GoogleTest takes
// only letters, digits and underscores, and it must differ from the others.
struct PhotoKind {
    const char* name;
    int components;
    TestJpegOptions options;
    Damage damage = Damage::None;
    bool undithered = false;  // as if the photo had more pixels than the decoder dithers
};

// A photograph size and the thumbnail size asked of it. The name goes into the test name as well,
// so the rule for PhotoKind names holds here too.
struct Sizes {
    const char* name;
    int photoWidth, photoHeight, width, height;
};

// Readable test names in failure reports instead of byte dumps.
void PrintTo(const PhotoKind& kind, std::ostream* os) { *os << kind.name; }
// GoogleTest finds these printers by argument-dependent lookup, so they have to stay in the
// namespace of the types they print.
void PrintTo(const Sizes& sizes, std::ostream* os) { *os << sizes.name; }

// Starts from the default options and applies one change, which lets a table row state only what
// sets it apart. The parameter is a plain function pointer, so the lambdas passed in cannot
// capture anything.
TestJpegOptions With(void (*change)(TestJpegOptions&)) {
    TestJpegOptions options;
    change(options);
    return options;
}

const PhotoKind kKinds[] = {
    {"Baseline420", 3, {}},
    {"Baseline422", 3, With([](TestJpegOptions& o) { o.sampling = 422; })},
    {"Baseline440", 3, With([](TestJpegOptions& o) { o.sampling = 440; })},
    {"Baseline444", 3, With([](TestJpegOptions& o) { o.sampling = 444; })},
    {"RestartMarkers", 3, With([](TestJpegOptions& o) { o.restartRows = 1; })},
    {"Progressive420", 3, With([](TestJpegOptions& o) { o.progressive = true; })},
    {"Progressive444", 3, With([](TestJpegOptions& o) { o.progressive = true, o.sampling = 444; })},
    {"NonInterleaved", 3, With([](TestJpegOptions& o) { o.separateScans = true; })},
    {"StoredRgb", 3, With([](TestJpegOptions& o) { o.storeRgb = true; })},
    {"Greyscale", 1, {}},
    {"GreyscaleProgressive", 1, With([](TestJpegOptions& o) { o.progressive = true; })},
    {"GreyscaleUndithered", 1, {}, Damage::None, true},
    {"GreyscaleProgressiveUndithered", 1, With([](TestJpegOptions& o) { o.progressive = true; }),
     Damage::None, true},
    {"CmykAdobe", 4, {}},
    {"CmykPlain", 4, With([](TestJpegOptions& o) { o.adobeMarker = false; })},
    {"Ycck", 4, With([](TestJpegOptions& o) { o.ycck = true; })},
    {"Truncated", 3, {}, Damage::Truncated},
    {"TruncatedProgressive", 3, With([](TestJpegOptions& o) { o.progressive = true; }),
     Damage::Truncated},
    {"TruncatedGreyscale", 1, {}, Damage::Truncated},
    {"Corrupted", 3, With([](TestJpegOptions& o) { o.restartRows = 2; }), Damage::Corrupted},
};

// The pairs take different paths through the row skipping: Shrink leaves out rows, Enlarge has to
// repeat some (23 rows become 61), WiderAndFlatter repeats columns while dropping most rows, and
// OneRow keeps a single row out of 250.
const Sizes kSizes[] = {
    {"Shrink", 203, 157, 90, 90}, {"ShrinkLarge", 1203, 917, 90, 90},
    {"Enlarge", 37, 23, 90, 61},  {"WiderAndFlatter", 61, 500, 100, 7},
    {"OneRow", 333, 250, 40, 1},
};

// Where the entropy-coded data of the first scan begins.
std::size_t FirstScanData(const std::vector<unsigned char>& jpeg) {
    // Starts behind the two-byte SOI marker, which has no length field.
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        const int marker = jpeg[pos + 1];
        // The big-endian length counts its own two bytes but not the marker's two, hence the extra
        // 2 in the step: length bytes 00 11 mean 17, so pos moves on by 19.
        const std::size_t length = (jpeg[pos + 2] << 8) | jpeg[pos + 3];
        pos += 2 + length;
        // 0xDA is SOS. The step over its header has been made already, so pos is at the first byte
        // of coded data.
        if (marker == 0xDA) return pos;
    }
    throw std::runtime_error("no scan");
}

// Works on its own copy. The scan is looked up even for Damage::None, so a file without one throws
// here whatever the damage.
std::vector<unsigned char> Damaged(std::vector<unsigned char> jpeg, Damage damage) {
    const std::size_t data = FirstScanData(jpeg);
    if (damage == Damage::Truncated) {
        // Keeps three fifths of what follows the first scan header: with data at 600 in a file of
        // 1600 bytes, 1200 are left. In a progressive file that span includes the later scans and
        // their headers.
        jpeg.resize(data + (jpeg.size() - data) * 3 / 5);
    } else if (damage == Damage::Corrupted) {
        // Touches every 97th byte from a third of the way into the data up to half the file. With
        // data at 600 and 3600 bytes in all, these are bytes 1600, 1697 and 1794.
        for (std::size_t i = data + (jpeg.size() - data) / 3; i < jpeg.size() / 2; i += 97) {
            // Never make or break a marker: only bytes that stay plain data are changed.
            if (jpeg[i] != 0xFF && jpeg[i - 1] != 0xFF && (jpeg[i] ^ 0x5A) != 0xFF) {
                // A byte of 0xA5 would turn into 0xFF here, which is why the condition tests the
                // result as well as the old value.
                jpeg[i] ^= 0x5A;
            }
        }
    }
    return jpeg;
}

// The conversion written out plainly from Adobe's inverted CMYK, as browsers read every CMYK
// JPEG, with Adobe's segment or without it.
void CmykToRgb(const unsigned char* p, unsigned char* out) {
    // Inverted values mean that 255 is no ink, so each channel is simply scaled by k. Adding 127
    // rounds to the nearest: 100 * 101 = 10100, and 10227 / 255 gives 40 where plain division
    // would give 39.
    const int k = p[3];
    for (int c = 0; c < 3; ++c) {
        const int v = p[c];
        out[c] = static_cast<unsigned char>((v * k + 127) / 255);
    }
}

// Builds the expected thumbnail as packed RGB, row by row. Positions come from pq::SourceIndexFor
// and not from a formula written here, so the comparison is about the pixel values found at those
// positions.
std::vector<unsigned char> PointSampled(const pqtest::DecodedJpeg& full, int width, int height) {
    std::vector<unsigned char> out;
    for (int ty = 0; ty < height; ++ty) {
        const int y = pq::SourceIndexFor(ty, height, full.height);
        for (int tx = 0; tx < width; ++tx) {
            const int x = pq::SourceIndexFor(tx, width, full.width);
            // The cast comes first so that the whole product is computed in size_t. In a
            // photograph 203 pixels wide with 3 components, row 2 and column 5 start at (2 * 203 +
            // 5) * 3 = 1233.
            const unsigned char* p =
                &full.pixels[(static_cast<std::size_t>(y) * full.width + x) * full.components];
            unsigned char rgb[3];
            // Grey is spread over three channels because the streamed output has three bytes a
            // pixel for every kind of photograph.
            if (full.components == 1) {
                rgb[0] = rgb[1] = rgb[2] = p[0];
            } else if (full.components == 4) {
                CmykToRgb(p, rgb);
            } else {
                rgb[0] = p[0], rgb[1] = p[1], rgb[2] = p[2];
            }
            out.insert(out.end(), rgb, rgb + 3);
        }
    }
    return out;
}

std::vector<unsigned char> Streamed(const std::vector<unsigned char>& jpeg, int width, int height,
                                    bool undithered = false) {
    // A limit of 0 puts any photograph above it, so the undithered path can be tested without a
    // huge picture.
    pq::PhotoDecoder decoder(undithered ? 0 : pq::kLargestDitheredPixels);
    decoder.ReadHeader(jpeg.data(), jpeg.size());
    // For 0 x 0 this is empty and data() may be null; the fault test below relies on the decoder
    // coping with that.
    std::vector<unsigned char> out(static_cast<std::size_t>(width) * height * 3);
    decoder.DecodeSampled(width, height, out.data());
    return out;
}

// The first differing pixel, for a readable failure.
std::string FirstDifference(const std::vector<unsigned char>& a,
                            const std::vector<unsigned char>& b, int width) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            // With a width of 90, byte 275 belongs to pixel 91, reported as (1, 1) channel 2.
            const std::size_t pixel = i / 3;
            return "pixel (" + std::to_string(pixel % width) + ", " +
                   std::to_string(pixel / width) + ") channel " + std::to_string(i % 3) + ": " +
                   std::to_string(a[i]) + " vs " + std::to_string(b[i]);
        }
    }
    // Reached when one buffer is the beginning of the other, as no byte in the shared part
    // differed.
    return "sizes differ";
}

class StreamingDecodeTest : public testing::TestWithParam<std::tuple<PhotoKind, Sizes>> {};

TEST_P(StreamingDecodeTest, EqualsPointSamplingAFullDecode) {
    const auto& [kind, sizes] = GetParam();
    const std::vector<unsigned char> pixels =
        pqtest::PhotoLikePixels(sizes.photoWidth, sizes.photoHeight, kind.components);
    const std::vector<unsigned char> jpeg =
        Damaged(pqtest::EncodeTestJpeg(pixels, sizes.photoWidth, sizes.photoHeight, kind.components,
                                       kind.options),
                kind.damage);

    // The reference has to dither exactly when the decoder under test does, or the pixels could
    // differ for a reason that has nothing to do with skipping rows.
    const pqtest::DecodedJpeg full = pqtest::DecodeFullReference(jpeg, !kind.undithered);
    // Holds for the damaged kinds too: their damage must be of the sort libjpeg decodes past with
    // warnings, so that there are pixels to compare.
    ASSERT_EQ(full.errorCode, -1);
    ASSERT_EQ(full.width, sizes.photoWidth);
    const std::vector<unsigned char> expected = PointSampled(full, sizes.width, sizes.height);
    const std::vector<unsigned char> actual =
        Streamed(jpeg, sizes.width, sizes.height, kind.undithered);
    // Compares inside EXPECT_TRUE, since EXPECT_EQ would print the byte vectors instead of the one
    // pixel that matters.
    EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected, sizes.width);
}

INSTANTIATE_TEST_SUITE_P(Photos, StreamingDecodeTest,
                         testing::Combine(testing::ValuesIn(kKinds), testing::ValuesIn(kSizes)),
                         [](const testing::TestParamInfo<std::tuple<PhotoKind, Sizes>>& info) {
                             // Gives names such as Baseline420_Shrink.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// A second frame header: libjpeg refuses it wherever it stands ("two SOF markers").
const std::vector<unsigned char> kStrayFrameHeader = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10,
                                                      0x00, 0x10, 0x03, 0x01, 0x22, 0x00, 0x02,
                                                      0x11, 0x01, 0x03, 0x11, 0x01};

// One file with a fault placed late in it, and where that fault goes.
struct FaultRow {
    const char* name;
    int components;
    TestJpegOptions options;
    bool inScanData;  // inside the last part of the scan data rather than just before EOI
};

// Rows that are not kept must still be read to the end of the file. A decoder that stopped after
// its last sampled row would return a thumbnail for a photograph that a full decode rejects.
TEST(StreamingDecodeTest, FaultAfterTheLastSampledRowFailsAsAFullDecodeDoes) {
    const std::vector<FaultRow> rows = {
        {"baseline, before EOI", 3, {}, false},
        {"baseline, in the data", 3, {}, true},
        {"4:4:4 with restarts, in the data", 3,
         With([](TestJpegOptions& o) { o.sampling = 444, o.restartRows = 1; }), true},
        {"progressive, before EOI", 3, With([](TestJpegOptions& o) { o.progressive = true; }),
         false},
        {"greyscale, before EOI", 1, {}, false},
        {"CMYK, in the data", 4, {}, true},
    };
    for (const FaultRow& row : rows) {
        SCOPED_TRACE(row.name);
        const int w = 320, h = 480;
        std::vector<unsigned char> jpeg = pqtest::EncodeTestJpeg(
            pqtest::PhotoLikePixels(w, h, row.components), w, h, row.components, row.options);
        // The last two bytes are the EOI marker, so this puts the stray header directly before it.
        std::size_t at = jpeg.size() - 2;
        if (row.inScanData) {
            const std::size_t data = FirstScanData(jpeg);
            // With data at 600 in a file of 20600 bytes this is 18600, far behind the middle row
            // that the one-row thumbnail takes.
            at = data + (jpeg.size() - data) * 9 / 10;
            while (jpeg[at - 1] == 0xFF || jpeg[at] == 0xFF) ++at;  // keep byte pairs whole
        }
        jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), kStrayFrameHeader.begin(),
                    kStrayFrameHeader.end());
        // Proves first that a full decode meets the stray header and fails on it; otherwise the
        // checks below would show nothing.
        ASSERT_EQ(pqtest::DecodeFullReference(jpeg).errorCode, JERR_SOF_DUPLICATE);

        // A thumbnail one row high (it takes the photograph's middle row), an ordinary one,
        // and 0 x 0 (nothing kept at all).
        for (const auto& [width, height] : {std::pair{90, 1}, std::pair{90, 90}, std::pair{0, 0}}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
            try {
                Streamed(jpeg, width, height);
                ADD_FAILURE() << "no failure";
            } catch (const pq::Failure& failure) {
                EXPECT_STREQ(failure.what(), "JPEG error #58");
            }
        }
    }
}

}  // namespace
