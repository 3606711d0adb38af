// The files a person calls photographs, through the real command line: ".jpeg" files beside
// ".jpg" ones in any letter case, and photos that libjpeg reads with a damaging warning (cut
// short by a failed copy, corrupt entropy-coded data), which keep their thumbnails and are
// named, one line each at their turn, with a count among the run's closing lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RunProcess.h"
#include "TempFolder.h"
#include "TestJpeg.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// The thumbnails "thumbs.html" shows, in its order.
std::vector<std::string> ThumbnailCells(const std::string& folder) {
    const std::string page = pqtest::ReadFile(folder + "/thumbs.html");
    std::vector<std::string> cells;
    const std::string opening = "<IMG SRC='";
    for (std::size_t at = page.find(opening); at != std::string::npos;
         at = page.find(opening, at)) {
        at += opening.size();
        cells.push_back(page.substr(at, page.find('\'', at) - at));
    }
    return cells;
}

TEST(PhotoFilesTest, JpegFilesAreListedBesideJpgFilesInAnyLetterCase) {
    struct Row {
        const char* kind;
        std::vector<std::string> files;
        std::vector<std::string> cells;  // empty: no gallery
        std::string said;                // after "pixelquarry-cli: FOLDER"
    };
    const std::string onlyJpg = ": only .jpg and .jpeg files go into a gallery\n";
    const std::vector<Row> rows = {
        {".jpeg only", {"b.jpeg", "a.jpeg"}, {"thumb_a.jpeg", "thumb_b.jpeg"}, ""},
        {"one of each", {"b.jpg", "a.jpeg"}, {"thumb_a.jpeg", "thumb_b.jpg"}, ""},
        // One order for both spellings, and the same skip test: an earlier run's thumbnail
        // of a .jpeg photo is no photograph. .jpe and .jfif stay other kinds.
        {"mixed .jpg, .JPEG and .jpeg",
         {"c.jpeg", "B.JPEG", "a.jpg", "D.Jpg", "e.JpEg", "thumb_c.jpeg", "PixelQuarry.JPEG",
          "f.jpe", "g.jfif", "h.png", "i.jpeg.txt"},
         {"thumb_a.jpg", "thumb_B.JPEG", "thumb_c.jpeg", "thumb_D.Jpg", "thumb_e.JpEg"},
         ": 3 pictures of other kinds left out (.jfif, .jpe, .png)" + onlyJpg},
        {"one .jpeg",
         {"only.jpeg"},
         {},
         " left without a gallery: fewer than two .jpg or .jpeg files\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        pqtest::TempFolder temp;
        const std::string folder = fs::canonical(temp.path()).string();
        int side = 12;
        for (const std::string& name : row.files) {
            pqtest::WriteFile(folder + "/" + name, pqtest::GradientJpeg(side, 2 * side));
            ++side;
        }
        const pqtest::ProcessResult result = pqtest::RunProcess(PIXELQUARRY_CLI_PATH, {folder});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, row.said.empty() ? "" : "pixelquarry-cli: " + folder + row.said);
        if (row.cells.empty()) {
            EXPECT_FALSE(fs::exists(folder + "/index.html"));
            EXPECT_EQ(result.out, "");
            continue;
        }
        EXPECT_EQ(result.out, "file://" + folder + "/index.html\n");
        EXPECT_EQ(ThumbnailCells(folder), row.cells);
        for (const std::string& cell : row.cells) {
            const pqtest::DecodedJpeg thumbnail =
                pqtest::DecodeJpeg(pqtest::ReadFile(folder + "/" + cell));
            EXPECT_EQ(thumbnail.errorCode, -1) << cell;
            EXPECT_EQ(thumbnail.width, 90) << cell;
        }
        // The thumbnails are taken for thumbnails, not photographs, on the next run.
        const pqtest::ProcessResult again = pqtest::RunProcess(PIXELQUARRY_CLI_PATH, {folder});
        EXPECT_EQ(again.err, result.err);
        EXPECT_EQ(ThumbnailCells(folder), row.cells);
    }
}

// A photo-like picture that shows where it was cut: its rows change from top to bottom.
Bytes WholePhoto() {
    return pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(320, 240, 3, 7), 320, 240, 3, {});
}

// The photo as a failed card copy leaves it: its first `kept` bytes.
Bytes CutShort(const Bytes& photo, std::size_t kept) {
    return {photo.begin(), photo.begin() + kept};
}

// The photo with a stretch of its entropy-coded data, after the scan header, turned into
// stuffed 0xFF bytes: a run of one bits, which no Huffman code of a JPEG is.
Bytes WithCorruptData(Bytes photo) {
    const unsigned char sos[] = {0xFF, 0xDA};
    auto scan = std::search(photo.begin(), photo.end(), std::begin(sos), std::end(sos));
    EXPECT_NE(scan, photo.end());
    const std::size_t data =
        static_cast<std::size_t>(scan - photo.begin()) + 2 + (std::size_t{scan[2]} << 8 | scan[3]);
    const std::size_t at = data + (photo.size() - data) / 3;
    for (std::size_t i = 0; i < 16; i += 2) {
        photo[at + i] = 0xFF;
        photo[at + i + 1] = 0x00;
    }
    return photo;
}

// Mean difference of two decoded thumbnails over the rows [first, last).
double RowsDifference(const pqtest::DecodedJpeg& a, const pqtest::DecodedJpeg& b, int first,
                      int last) {
    const std::size_t stride = static_cast<std::size_t>(a.width) * 3;
    double sum = 0;
    for (std::size_t i = first * stride; i < last * stride; ++i)
        sum += std::abs(a.pixels[i] - b.pixels[i]);
    return sum / static_cast<double>((last - first) * stride);
}

TEST(PhotoFilesTest, DamagedPhotosKeepTheirThumbnailsAndAreNamedAtTheirTurn) {
    const Bytes whole = WholePhoto();
    pqtest::TempFolder temp;
    const std::string folder = fs::canonical(temp.path()).string();
    pqtest::WriteFile(folder + "/a.jpg", whole);
    pqtest::WriteFile(folder + "/b.jpg", CutShort(whole, whole.size() / 2));
    pqtest::WriteFile(folder + "/c.jpeg", WithCorruptData(whole));
    pqtest::WriteFile(folder + "/d.jpg", whole);
    const std::string cut = "pixelquarry-cli: " + folder +
                            "/b.jpg: ends early: Premature end of JPEG file; its thumbnail "
                            "shows the part that is there\n";
    // libjpeg-turbo's fast Huffman path, which it takes while plenty of data is buffered,
    // decodes a bad code as 0 without a warning; the decoder, out of step from there on,
    // finds the end marker early into a block and warns then. (djpeg, whose buffer is small,
    // may say "bad Huffman code" of the same file.)
    const std::string corrupt = "pixelquarry-cli: " + folder +
                                "/c.jpeg: is damaged: Corrupt JPEG data: 176 extraneous bytes "
                                "before marker 0xd9; its thumbnail shows what could be read\n";
    const std::string count =
        "pixelquarry-cli: 2 photographs damaged or cut short: the thumbnails show what could be "
        "read\n";
    struct Row {
        std::vector<std::string> options;
        std::string err;
    };
    // Workers finish out of order; the lines keep the listing's. --quiet leaves out the
    // closing account, not what is said of a photograph.
    for (const Row& row : std::vector<Row>{{{"--jobs", "1"}, cut + corrupt + count},
                                           {{"--jobs", "4"}, cut + corrupt + count},
                                           {{"--quiet", "--jobs", "4"}, cut + corrupt},
                                           {{"--keep-going"}, cut + corrupt + count}}) {
        SCOPED_TRACE(row.options[0] + (row.options.size() > 1 ? " " + row.options[1] : ""));
        std::vector<std::string> arguments = row.options;
        arguments.push_back(folder);
        const pqtest::ProcessResult result = pqtest::RunProcess(PIXELQUARRY_CLI_PATH, arguments);
        EXPECT_EQ(result.exitCode, 0) << "a damaged photograph is no failure";
        EXPECT_EQ(result.err, row.err);
        EXPECT_EQ(ThumbnailCells(folder),
                  (std::vector<std::string>{"thumb_a.jpg", "thumb_b.jpg", "thumb_c.jpeg",
                                            "thumb_d.jpg"}));
    }

    std::vector<pqtest::DecodedJpeg> thumbnails;
    for (const char* name : {"thumb_a.jpg", "thumb_b.jpg", "thumb_c.jpeg", "thumb_d.jpg"}) {
        thumbnails.push_back(pqtest::DecodeJpeg(pqtest::ReadFile(folder + "/" + name)));
        EXPECT_EQ(thumbnails.back().errorCode, -1) << name;
        EXPECT_EQ(thumbnails.back().warnings, 0) << name;
        ASSERT_EQ(thumbnails.back().width, 90) << name;
        ASSERT_EQ(thumbnails.back().height, 90) << name;
    }
    // The cut photo's thumbnail shows its top as the whole photo's does, and not its bottom.
    EXPECT_LT(RowsDifference(thumbnails[1], thumbnails[0], 0, 20), 1.0);
    EXPECT_GT(RowsDifference(thumbnails[1], thumbnails[0], 80, 90), 10.0);
    // The corrupt one shows its first rows, before the damage.
    EXPECT_LT(RowsDifference(thumbnails[2], thumbnails[0], 0, 10), 1.0);
}

}  // namespace
