// What a thumbnail file holds: its segments, their fields, and its pixels.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "JpegStructure.h"
#include "TempFolder.h"
#include "TestJpeg.h"
#include "ThumbnailMaker.h"
#include "files/FileIo.h"
#include "jpeg/PointSampling.h"

namespace {

using pqtest::JpegSegment;
using pqtest::TestJpegOptions;

// The second byte of each marker, after 0xFF. SOF0 heads a baseline frame and SOF2 a progressive
// one, which is how the tests below tell the two kinds of thumbnail apart.
constexpr int kSOI = 0xD8, kEOI = 0xD9, kAPP0 = 0xE0, kDQT = 0xDB, kSOF0 = 0xC0, kSOF2 = 0xC2,
              kDHT = 0xC4, kSOS = 0xDA;

// The folder of one test with its open handle, as a folder run holds it.
struct Folder {
    pqtest::TempFolder dir;
    // Members are initialised in the order of their declaration, so dir must stay above fd: the
    // folder has to exist before it can be entered. They are destroyed in reverse, the handle
    // before the folder.
    pq::UniqueFd fd = pq::EnterFolder(dir.str());

    void Put(const std::string& name, const std::vector<unsigned char>& bytes) {
        pqtest::WriteFile(dir / name, bytes);
    }
    std::string Read(const std::string& name) { return pqtest::ReadFile(dir / name); }
};

std::vector<int> Markers(const std::vector<JpegSegment>& segments) {
    std::vector<int> markers;
    for (const JpegSegment& s : segments) markers.push_back(s.marker);
    return markers;
}

// Huffman code counts (BITS) of the JPEG standard's example tables (Annex K.3).
using Bits = std::array<int, 16>;
// Entry i is the number of codes that are i + 1 bits long, so the entries add up to the number of
// symbols in the table. Here 1 + 5 + 6 x 1 = 12 symbols; the two AC tables have 162 each.
const Bits kStandardDcLuma = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const Bits kStandardAcLuma = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D};
const Bits kStandardDcChroma = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const Bits kStandardAcChroma = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};

Bits BitsOf(const JpegSegment& dht) {
    Bits bits{};
    // Byte 0 of the payload holds the table's class and number, and the 16 counts follow it. The
    // symbols after them are not compared, and a second table in the same segment would go
    // unnoticed.
    for (int i = 0; i < 16; ++i) bits[static_cast<std::size_t>(i)] = dht.payload[1 + i];
    return bits;
}

// The first row (natural order) of a DQT segment holding one 8-bit table.
std::vector<int> FirstRowOf(const JpegSegment& dqt) {
    // Zigzag positions of the natural-order entries 0..7.
    const int zigzag[8] = {0, 1, 5, 6, 14, 15, 27, 28};
    std::vector<int> row;
    // Byte 0 of the payload is the precision and table number, so the entry at zigzag position z
    // is byte 1 + z. The third entry of the row, for example, is at position 5 and is read from
    // byte 6.
    for (int z : zigzag) row.push_back(dqt.payload[1 + z]);
    return row;
}

TEST(ThumbnailOutputTest, BaselineThumbnailHasExactlyTheJfifSegments) {
    Folder folder;
    TestJpegOptions options;
    // Metadata of the photograph that must not reach the thumbnail.
    options.markers = {{0xE1, std::string("Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0", 22)},
                       {0xFE, "a comment"},
                       {0xE2, "ICC_PROFILE"}};
    folder.Put("beach.JPG", pqtest::GradientJpeg(400, 300, options));
    pqtest::ThumbnailMaker maker;
    maker.MakeThumbnail(folder.fd.get(), "beach.JPG", 90, 90);

    const std::vector<JpegSegment> segments =
        pqtest::ParseJpegSegments(folder.Read("thumb_beach.JPG"));
    // The list must match in full, so a copied Exif, comment or ICC segment would show up as an
    // extra marker. It is an ASSERT because the checks below index segments 1 to 9.
    ASSERT_EQ(Markers(segments), (std::vector<int>{kSOI, kAPP0, kDQT, kDQT, kSOF0, kDHT, kDHT, kDHT,
                                                   kDHT, kSOS, kEOI}));
    // "JFIF\0", version 1.01, density unit 0, densities 1 and 1, no embedded thumbnail.
    EXPECT_EQ(segments[1].payload,
              (std::vector<unsigned char>{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
    // One byte of precision and table number plus 64 entries of one byte each: a segment of 65
    // bytes holds exactly one table.
    ASSERT_EQ(segments[2].payload.size(), 65u);
    EXPECT_EQ(segments[2].payload[0], 0x00);  // 8-bit entries, table 0
    // These are the first-row values 16 11 10 16 24 40 51 61 of the standard's luminance table
    // scaled to 20 percent, the scale libjpeg uses for quality 90. For example (16 x 20 + 50) /
    // 100 = 3 and (24 x 20 + 50) / 100 = 5 in whole numbers. Another quality setting would need
    // new rows here and for table 1.
    EXPECT_EQ(FirstRowOf(segments[2]), (std::vector<int>{3, 2, 2, 3, 5, 8, 10, 12}));
    ASSERT_EQ(segments[3].payload.size(), 65u);
    EXPECT_EQ(segments[3].payload[0], 0x01);
    EXPECT_EQ(FirstRowOf(segments[3]), (std::vector<int>{3, 4, 5, 9, 20, 20, 20, 20}));
    // Precision 8, height 90, width 90; Y 2x2 on table 0, Cb and Cr 1x1 on table 1.
    EXPECT_EQ(segments[4].payload,
              (std::vector<unsigned char>{8, 0, 90, 0, 90, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));
    // The standard Huffman tables, not optimised: DC 0, AC 0, DC 1, AC 1.
    const std::pair<int, Bits> tables[] = {{0x00, kStandardDcLuma},
                                           {0x10, kStandardAcLuma},
                                           {0x01, kStandardDcChroma},
                                           {0x11, kStandardAcChroma}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The four Huffman segments are numbers 5 to 8, right after the frame header. The high
        // half of payload byte 0 is the class, 0 for DC and 1 for AC, and the low half is the
        // table number.
        const JpegSegment& dht = segments[static_cast<std::size_t>(5 + i)];
        EXPECT_EQ(dht.payload[0], tables[i].first);
        EXPECT_EQ(BitsOf(dht), tables[i].second);
    }
    // One interleaved scan of all three components, whole spectrum.
    EXPECT_EQ(segments[9].payload,
              (std::vector<unsigned char>{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}));
}

// The fields of one scan header. The scan codes the coefficients ss to se, and al is the lowest
// bit it sends. ah is 0 in a first pass; in a refinement it is the al of the pass before, so 2, 1
// means that bit 1 is added to values known down to bit 2.
struct Scan {
    std::vector<int> components;
    int ss, se, ah, al;
    bool operator==(const Scan&) const = default;
};

void ExpectSimpleProgression(const std::vector<JpegSegment>& segments, int width, int height) {
    // Five header segments and at least one more are needed before the iterators and indexes below
    // are valid. A failed ASSERT returns from this helper only; the calling test goes on with its
    // next photograph.
    ASSERT_GE(segments.size(), 6u);
    EXPECT_EQ(Markers(std::vector<JpegSegment>(segments.begin(), segments.begin() + 5)),
              (std::vector<int>{kSOI, kAPP0, kDQT, kDQT, kSOF2}));
    EXPECT_EQ(segments[4].payload,
              (std::vector<unsigned char>{
                  8, static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(height),
                  static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width), 3, 1,
                  0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));
    // libjpeg's simple progression for YCbCr, and the Huffman tables each scan brings along.
    const std::vector<Scan> expectedScans = {
        {{1, 2, 3}, 0, 0, 0, 1}, {{1}, 1, 5, 0, 2},  {{3}, 1, 63, 0, 1},      {{2}, 1, 63, 0, 1},
        {{1}, 6, 63, 0, 2},      {{1}, 1, 63, 2, 1}, {{1, 2, 3}, 0, 0, 1, 0}, {{3}, 1, 63, 1, 0},
        {{2}, 1, 63, 1, 0},      {{1}, 1, 63, 1, 0}};
    std::vector<Scan> scans;
    // Runs parallel to scans: entry i is the number of table segments met since the scan before
    // it. The counter goes back to 0 at each scan header.
    std::vector<int> tablesBeforeScan;
    int tables = 0;
    bool anyOptimised = false;
    for (std::size_t i = 5; i < segments.size(); ++i) {
        const JpegSegment& s = segments[i];
        if (s.marker == kDHT) {
            ++tables;
            const Bits bits = BitsOf(s);
            // One table that differs from all four standard ones is enough. Optimised tables are
            // built from the symbols that the picture really uses, so their code counts depend on
            // its content.
            anyOptimised |= bits != kStandardDcLuma && bits != kStandardAcLuma &&
                            bits != kStandardDcChroma && bits != kStandardAcChroma;
        } else if (s.marker == kSOS) {
            Scan scan;
            // The payload is the component count n, then n pairs of component number and table
            // numbers, then ss, se and one byte with ah in its high half and al in its low half.
            // With n = 3 the pairs fill bytes 1 to 6 and ss, se and the packed byte are 7, 8 and
            // 9; with n = 1 they are 3, 4 and 5.
            const int n = s.payload[0];
            for (int c = 0; c < n; ++c) scan.components.push_back(s.payload[1 + 2 * c]);
            scan.ss = s.payload[1 + 2 * n];
            scan.se = s.payload[2 + 2 * n];
            scan.ah = s.payload[3 + 2 * n] >> 4;
            scan.al = s.payload[3 + 2 * n] & 15;
            scans.push_back(scan);
            tablesBeforeScan.push_back(tables);
            tables = 0;
        } else {
            EXPECT_EQ(s.marker, kEOI) << "unexpected segment " << s.marker;
        }
    }
    EXPECT_TRUE(scans == expectedScans);
    // The loop below reads ten entries, so a wrong number of scans has to stop the helper here.
    ASSERT_EQ(tablesBeforeScan.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        if (i == 6) {
            EXPECT_EQ(tablesBeforeScan[i], 0);  // the DC refinement scan codes without tables
        } else {
            EXPECT_GE(tablesBeforeScan[i], 1);
        }
    }
    EXPECT_TRUE(anyOptimised) << "only the standard tables: not optimised";
    EXPECT_EQ(segments.back().marker, kEOI);
}

TEST(ThumbnailOutputTest, ProgressiveFlagFollowsEachPhotograph) {
    Folder folder;
    TestJpegOptions progressive;
    progressive.progressive = true;
    TestJpegOptions separateScans;
    separateScans.separateScans = true;
    folder.Put("a.jpg", pqtest::GradientJpeg(120, 80, progressive));
    folder.Put("b.jpg", pqtest::GradientJpeg(120, 80));
    folder.Put("c.jpg", pqtest::GradientJpeg(120, 80, separateScans));
    folder.Put("d.jpg", pqtest::GradientJpeg(120, 80));

    // One maker handles the four photographs, and the expected flag changes with every step. A
    // flag or encoder setting left over from the photograph before would therefore show in the
    // next thumbnail.
    pqtest::ThumbnailMaker maker;
    struct Step {
        const char* name;
        bool progressive;
    };
    // A sequential photograph whose first scan lacks components has several scans too.
    for (const Step& step :
         {Step{"a.jpg", true}, Step{"b.jpg", false}, Step{"c.jpg", true}, Step{"d.jpg", false}}) {
        SCOPED_TRACE(step.name);
        maker.MakeThumbnail(folder.fd.get(), step.name, 70, 50);
        EXPECT_EQ(maker.Progressive(), step.progressive);
        const auto segments =
            pqtest::ParseJpegSegments(folder.Read(std::string("thumb_") + step.name));
        if (step.progressive) {
            ExpectSimpleProgression(segments, 70, 50);
        } else {
            ASSERT_GE(segments.size(), 5u);
            EXPECT_EQ(segments[4].marker, kSOF0);
            // The same 11 segments as in the baseline test: SOI, APP0, two DQT, SOF0, four DHT,
            // SOS and EOI.
            EXPECT_EQ(segments.size(), 11u);
        }
    }
}

// Red grows to the right, green downwards, blue towards the top left: a flip, a transpose
// or a red/blue swap changes most pixels a lot, while the picture is smooth enough to come
// through JPEG coding nearly unchanged.
std::vector<unsigned char> SmoothAsymmetricPixels(int width, int height) {
    std::vector<unsigned char> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The ranges keep every value within a byte: r runs from 30 to 230 and g from 20 to
            // 200, so b runs from 230 - 25 = 205 down to 230 - 215 = 15. A side of 1 gets the
            // fixed start value, as width - 1 or height - 1 would divide by zero.
            const int r = width > 1 ? 30 + x * 200 / (width - 1) : 30;
            const int g = height > 1 ? 20 + y * 180 / (height - 1) : 20;
            const int b = 230 - (r + g) / 2;
            pixels.insert(pixels.end(),
                          {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                           static_cast<unsigned char>(b)});
        }
    }
    return pixels;
}

struct PixelRow {
    const char* name;
    int photoWidth, photoHeight, width, height;
    // The thumbnail's own lossy coding with halved chroma, worst at the hard edges that
    // dropping and repeating columns makes; a flip, transpose or swap is off by far more.
    int worstDifference;
    // Limits the average over all channel values. It catches a small error spread over the whole
    // picture, which the looser worstDifference would let through.
    double meanDifference;
};

TEST(ThumbnailOutputTest, PixelsArePointSampledFromThePhotograph) {
    const std::vector<PixelRow> rows = {
        {"squeezed horizontally", 400, 300, 90, 90, 10, 2.0},
        {"enlarged into blocks", 7, 5, 90, 60, 32, 4.0},
        {"one row high", 300, 400, 33, 1, 8, 2.0},
        {"tall and narrow", 64, 48, 5, 200, 28, 6.0},
    };
    for (const PixelRow& row : rows) {
        SCOPED_TRACE(row.name);
        Folder folder;
        const std::vector<unsigned char> photo =
            pqtest::EncodeTestJpeg(SmoothAsymmetricPixels(row.photoWidth, row.photoHeight),
                                   row.photoWidth, row.photoHeight, 3);
        folder.Put("a.jpg", photo);
        // The reference is the decoded photograph, not the pixels it was made from, so the loss
        // from coding the photograph does not count against the thumbnail.
        const std::vector<unsigned char> source = pqtest::DecodeJpeg(photo).pixels;
        pqtest::ThumbnailMaker maker;
        maker.MakeThumbnail(folder.fd.get(), "a.jpg", row.width, row.height);

        const pqtest::DecodedJpeg thumb = pqtest::DecodeJpeg(folder.Read("thumb_a.jpg"));
        ASSERT_EQ(thumb.errorCode, -1);
        ASSERT_EQ(thumb.width, row.width);
        ASSERT_EQ(thumb.height, row.height);
        int worst = 0;
        long total = 0;
        for (int y = 0; y < row.height; ++y) {
            // The expected position comes from the same header that the test includes for point
            // sampling. The test thus checks that the thumbnail's pixels follow this mapping, not
            // that the mapping itself is right.
            const int sy = pq::SourceIndexFor(y, row.height, row.photoHeight);
            for (int x = 0; x < row.width; ++x) {
                const int sx = pq::SourceIndexFor(x, row.width, row.photoWidth);
                for (int c = 0; c < 3; ++c) {
                    const int expected =
                        source[(static_cast<std::size_t>(sy) * row.photoWidth + sx) * 3 + c];
                    const int actual =
                        thumb.pixels[(static_cast<std::size_t>(y) * row.width + x) * 3 + c];
                    worst = std::max(worst, std::abs(expected - actual));
                    total += std::abs(expected - actual);
                }
            }
        }
        EXPECT_LE(worst, row.worstDifference);
        // The divisor is the number of channel values compared. For 90 x 90 that is 24300, so a
        // mean of 2.0 allows a total difference of 48600.
        EXPECT_LE(static_cast<double>(total) / (row.width * row.height * 3), row.meanDifference);
    }
}

}  // namespace

namespace {

TEST(ThumbnailOutputTest, GreyscalePhotographGivesAColourThumbnailWithNeutralChroma) {
    Folder folder;
    const int w = 160, h = 120;
    std::vector<unsigned char> grey;
    for (int y = 0; y < h; ++y) {
        // The largest value is 159 + 119 / 2 = 218, so the sum fits into a byte and the ramp never
        // wraps round, which would make a hard edge.
        for (int x = 0; x < w; ++x) grey.push_back(static_cast<unsigned char>(x + y / 2));
    }
    folder.Put("g.jpg", pqtest::EncodeTestJpeg(grey, w, h, 1));
    pqtest::ThumbnailMaker maker;
    maker.MakeThumbnail(folder.fd.get(), "g.jpg", 90, 90);

    const std::string thumb = folder.Read("thumb_g.jpg");
    const auto segments = pqtest::ParseJpegSegments(thumb);
    ASSERT_EQ(segments[4].marker, kSOF0);
    EXPECT_EQ(segments[4].payload[5], 3);  // three components
    // Asking for the stored Y, Cb and Cr instead of RGB lets the chroma be compared directly with
    // its neutral value, 128.
    const pqtest::DecodedJpeg ycc = pqtest::DecodeJpeg(thumb, /*ycc=*/true);
    ASSERT_EQ(ycc.components, 3);
    int worstChroma = 0, worstLuma = 0;
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 90; ++x) {
            const unsigned char* p = &ycc.pixels[(static_cast<std::size_t>(y) * 90 + x) * 3];
            worstChroma = std::max({worstChroma, std::abs(p[1] - 128), std::abs(p[2] - 128)});
            // Unlike the colour test, this compares with the grey values from before any coding,
            // so the tolerance has to cover the photograph's loss as well as the thumbnail's.
            const int source = grey[static_cast<std::size_t>(pq::SourceIndexFor(y, 90, h)) * w +
                                    pq::SourceIndexFor(x, 90, w)];
            worstLuma = std::max(worstLuma, std::abs(p[0] - source));
        }
    }
    EXPECT_LE(worstChroma, 1);
    EXPECT_LE(worstLuma, 8);  // 236 dithered levels and two rounds of coding
}

struct CmykRow {
    const char* name;
    bool ycck;
    bool adobeMarker;  // with it the samples are stored inverted, as Adobe's programs do
};

TEST(ThumbnailOutputTest, FourComponentPhotographsBecomeRgb) {
    // Four quadrants of pure cyan, magenta, yellow and black ink on a 64 x 64 photograph.
    const int size = 64;
    const unsigned char inks[4][4] = {
        {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255}};
    // In the same order as inks, as both are indexed by quadrant. Each ink takes away its opposite
    // colour: full cyan leaves no red, which gives 0, 255, 255.
    const int rgb[4][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0}};
    for (const CmykRow& row : {CmykRow{"CMYK, Adobe inverted", false, true},
                               CmykRow{"CMYK without Adobe segment", false, false},
                               CmykRow{"YCCK, Adobe inverted", true, true}}) {
        SCOPED_TRACE(row.name);
        std::vector<unsigned char> pixels;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // The lower half adds 2 and the right half adds 1: 0 is top left (cyan), 1 top
                // right (magenta), 2 bottom left (yellow) and 3 bottom right (black). The sample
                // positions in the thumbnail below are worked out from the same numbering.
                const int quadrant = (y >= size / 2) * 2 + (x >= size / 2);
                for (int c = 0; c < 4; ++c) {
                    const unsigned char ink = inks[quadrant][c];
                    // Stored inverted, as Adobe's programs store it; a file that lost the
                    // segment holds the same samples and is read the same way.
                    pixels.push_back(255 - ink);
                }
            }
        }
        TestJpegOptions options;
        options.ycck = row.ycck;
        options.adobeMarker = row.adobeMarker;
        Folder folder;
        folder.Put("c.jpg", pqtest::EncodeTestJpeg(pixels, size, size, 4, options));
        pqtest::ThumbnailMaker maker;
        maker.MakeThumbnail(folder.fd.get(), "c.jpg", 32, 32);

        const pqtest::DecodedJpeg thumb = pqtest::DecodeJpeg(folder.Read("thumb_c.jpg"));
        ASSERT_EQ(thumb.errorCode, -1);
        ASSERT_EQ(thumb.components, 3);
        for (int quadrant = 0; quadrant < 4; ++quadrant) {
            SCOPED_TRACE(quadrant);
            // The centre of each quadrant, away from the edges that chroma halving blurs.
            const int x = (quadrant % 2) * 16 + 8, y = (quadrant / 2) * 16 + 8;
            // The thumbnail is 32 pixels wide, so a quadrant is 16. Quadrant 3 is sampled at x =
            // 24, y = 24, which starts at byte (24 x 32 + 24) x 3 = 2376.
            const unsigned char* p = &thumb.pixels[(static_cast<std::size_t>(y) * 32 + x) * 3];
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], rgb[quadrant][c], 10) << "channel " << c;
        }
    }
}

struct EmptyRow {
    int width, height;
};

TEST(ThumbnailOutputTest, ZeroOrNegativeSideGivesAnEmptyFile) {
    Folder folder;
    folder.Put("a.jpg", pqtest::GradientJpeg(50, 40));
    pqtest::ThumbnailMaker maker;
    // The last row has a width that fails as too large when the height is positive. With a height
    // of 0 it must give the empty file instead of a failure.
    for (const EmptyRow& row : {EmptyRow{0, 90}, EmptyRow{90, 0}, EmptyRow{0, 0}, EmptyRow{-5, 90},
                                EmptyRow{90, -1}, EmptyRow{70000, 0}}) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        // Written anew for each size, so that an empty result shows that this call replaced the
        // old content and not an earlier one.
        pqtest::WriteFile(folder.dir / "thumb_a.jpg", std::string("old thumbnail"));
        maker.MakeThumbnail(folder.fd.get(), "a.jpg", row.width, row.height);
        EXPECT_EQ(folder.Read("thumb_a.jpg"), "");
    }
}

TEST(ThumbnailOutputTest, PhotographOnePixelHighIsStretched) {
    Folder folder;
    folder.Put("line.jpg", pqtest::GradientJpeg(50, 1));
    pqtest::ThumbnailMaker maker;
    // The photograph has only row 0, so the 90 rows of the thumbnail must all be taken from it.
    maker.MakeThumbnail(folder.fd.get(), "line.jpg", 90, 90);
    const pqtest::DecodedJpeg thumb = pqtest::DecodeJpeg(folder.Read("thumb_line.jpg"));
    EXPECT_EQ(thumb.errorCode, -1);
    EXPECT_EQ(thumb.width, 90);
    EXPECT_EQ(thumb.height, 90);
}

TEST(ThumbnailOutputTest, CutShortPhotographGivesAThumbnailWithoutFailure) {
    Folder folder;
    std::vector<unsigned char> photo =
        pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(300, 200, 3), 300, 200, 3);
    // Half the bytes are dropped from the end, so the picture data breaks off and there is no end
    // marker. A file that ends before its first scan is a failure instead, as the failure tests
    // check.
    photo.resize(photo.size() / 2);
    folder.Put("cut.jpg", photo);
    pqtest::ThumbnailMaker maker;
    maker.MakeThumbnail(folder.fd.get(), "cut.jpg", 90, 90);
    const pqtest::DecodedJpeg thumb = pqtest::DecodeJpeg(folder.Read("thumb_cut.jpg"));
    EXPECT_EQ(thumb.errorCode, -1);
    EXPECT_EQ(thumb.width, 90);
}

TEST(ThumbnailOutputTest, RepeatedRunRewritesTheSameBytes) {
    Folder folder;
    folder.Put("a.jpg", pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(200, 150, 3), 200, 150, 3));
    folder.Put("b.jpg", pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(120, 90, 1), 120, 90, 1));
    std::string first[2];
    {
        // The first maker is gone before the second run starts, so equal bytes cannot come from
        // state it kept. Within a run a colour photograph is followed by a greyscale one, and the
        // second run writes over existing thumbnails.
        pqtest::ThumbnailMaker maker;
        maker.MakeThumbnail(folder.fd.get(), "a.jpg", 90, 90);
        maker.MakeThumbnail(folder.fd.get(), "b.jpg", 90, 90);
        first[0] = folder.Read("thumb_a.jpg");
        first[1] = folder.Read("thumb_b.jpg");
    }
    pqtest::ThumbnailMaker maker;
    maker.MakeThumbnail(folder.fd.get(), "a.jpg", 90, 90);
    maker.MakeThumbnail(folder.fd.get(), "b.jpg", 90, 90);
    EXPECT_EQ(folder.Read("thumb_a.jpg"), first[0]);
    EXPECT_EQ(folder.Read("thumb_b.jpg"), first[1]);
    // Two empty files would also compare equal, so this makes sure that the comparison of a.jpg's
    // thumbnails means something.
    EXPECT_FALSE(first[0].empty());
}

}  // namespace
