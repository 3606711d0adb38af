// --album through the real command line: the pictures it writes beside a gallery (sizes, how
// close they are to the exact area average of the photograph as a browser shows it, what they
// leave out), the seed's files unchanged by it, --update's keeping and removing, and its usage
// errors.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "JpegStructure.h"
#include "PhotoKinds.h"
#include "RunProcess.h"
#include "TempFolder.h"
#include "TestJpeg.h"
#include "TestProfiles.h"

namespace fs = std::filesystem;
using pqtest::ReadFile;
using pqtest::WriteFile;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr const char kAlbumFolder[] = ".pixelquarry-album";

pqtest::ProcessResult Cli(const std::vector<std::string>& arguments) {
    return pqtest::RunProcess(PIXELQUARRY_CLI_PATH, arguments);
}

// An RGB picture, 3 bytes a pixel, or the same in doubles.
struct Picture {
    int width = 0, height = 0;
    std::vector<double> rgb;
};

// The photograph as a browser shows it: fully decoded by plain libjpeg, CMYK and greys in
// RGB, through its colour profile into sRGB, turned as its Exif orientation says.
Picture Shown(const Bytes& jpeg, int orientation, const Bytes& profile) {
    const pqtest::DecodedJpeg full = pqtest::DecodeFullSamples(jpeg);
    Bytes rgb = pqtest::FullRgb(full);
    if (!profile.empty()) {
        cmsHPROFILE from = cmsOpenProfileFromMem(profile.data(), profile.size());
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM transform =
            cmsCreateTransform(from, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
        Bytes converted(rgb.size());
        cmsDoTransform(transform, rgb.data(), converted.data(),
                       static_cast<cmsUInt32Number>(rgb.size() / 3));
        rgb = converted;
        cmsDeleteTransform(transform);
        cmsCloseProfile(from);
        cmsCloseProfile(srgb);
    }
    const int w = full.width, h = full.height;
    const bool swapped = orientation >= 5;
    Picture shown{swapped ? h : w, swapped ? w : h, {}};
    shown.rgb.resize(rgb.size());
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
                case 2:
                    sx = w - 1 - x;
                    break;
                case 3:
                    sx = w - 1 - x, sy = h - 1 - y;
                    break;
                case 4:
                    sy = h - 1 - y;
                    break;
                case 5:
                    sx = y, sy = x;
                    break;
                case 6:
                    sx = y, sy = h - 1 - x;
                    break;
                case 7:
                    sx = w - 1 - y, sy = h - 1 - x;
                    break;
                case 8:
                    sx = w - 1 - y, sy = x;
                    break;
                default:
                    break;
            }
            for (int c = 0; c < 3; ++c) {
                shown.rgb[(static_cast<std::size_t>(y) * shown.width + x) * 3 + c] =
                    rgb[(static_cast<std::size_t>(sy) * w + sx) * 3 + c];
            }
        }
    }
    return shown;
}

// The exact area average: each pixel of the result is the mean of the source over its box,
// pixels partly inside weighted by the part inside. Rows first, then columns.
Picture BoxAverage(const Picture& source, int width, int height) {
    const auto weights = [](int n, int s) {
        // weights[i] = list of (source index, weight) for target i
        std::vector<std::vector<std::pair<int, double>>> w(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double from = static_cast<double>(i) * s / n,
                         to = static_cast<double>(i + 1) * s / n;
            for (int j = static_cast<int>(std::floor(from)); j < s && j < to; ++j) {
                const double overlap = std::min<double>(to, j + 1) - std::max<double>(from, j);
                if (overlap > 0)
                    w[static_cast<std::size_t>(i)].push_back({j, overlap / (to - from)});
            }
        }
        return w;
    };
    const auto across = weights(width, source.width), down = weights(height, source.height);
    std::vector<double> rows(static_cast<std::size_t>(width) * source.height * 3);
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (const auto& [j, w] : across[static_cast<std::size_t>(x)]) {
                for (int c = 0; c < 3; ++c) {
                    rows[(static_cast<std::size_t>(y) * width + x) * 3 + c] +=
                        w * source.rgb[(static_cast<std::size_t>(y) * source.width + j) * 3 + c];
                }
            }
        }
    }
    Picture out{width, height, std::vector<double>(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (const auto& [j, w] : down[static_cast<std::size_t>(y)]) {
            for (int x = 0; x < width * 3; ++x) {
                out.rgb[static_cast<std::size_t>(y) * width * 3 + x] +=
                    w * rows[static_cast<std::size_t>(j) * width * 3 + x];
            }
        }
    }
    return out;
}

// The mean difference of a written picture's decoded pixels from the reference, in levels.
double MeanDifference(const pqtest::DecodedJpeg& made, const Picture& reference) {
    double sum = 0;
    for (std::size_t i = 0; i < made.pixels.size(); ++i)
        sum += std::abs(made.pixels[i] - reference.rgb[i]);
    return sum / static_cast<double>(made.pixels.size());
}

// The picture encoded as a plain program would: libjpeg at quality 85, chroma halved.
Bytes Encoded(const Picture& picture) {
    Bytes pixels(picture.rgb.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<unsigned char>(std::clamp(std::lround(picture.rgb[i]), 0L, 255L));
    }
    pqtest::TestJpegOptions options;
    options.quality = 85;
    return pqtest::EncodeTestJpeg(pixels, picture.width, picture.height, 3, options);
}

// The longest side `longest` or the photo's own size, aspect kept.
std::pair<int, int> Fit(int w, int h, int boxW, int boxH) {
    if (w <= boxW && h <= boxH) return {w, h};
    if (static_cast<long long>(w) * boxH >= static_cast<long long>(h) * boxW) {
        return {boxW,
                std::max(1, static_cast<int>(std::lround(static_cast<double>(h) * boxW / w)))};
    }
    return {std::max(1, static_cast<int>(std::lround(static_cast<double>(w) * boxH / h))), boxH};
}

// The manifest's lines: photo name -> its picture files with their sizes, display first.
struct Listed {
    int width = 0, height = 0;
    std::vector<std::string> files;
    std::vector<std::pair<int, int>> sizes;
};
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '%' && i + 2 < field.size()) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += field[i];
        }
    }
    return out;
}
std::map<std::string, Listed> Manifest(const fs::path& folder) {
    std::map<std::string, Listed> listed;
    std::string text = ReadFile(folder / kAlbumFolder / "manifest.txt");
    std::size_t from = text.find('\n') + 1;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        std::vector<std::string> fields;
        std::string line = text.substr(from, end - from);
        std::size_t at = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', at);
            fields.push_back(
                line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        Listed& entry = listed[Unescape(fields.at(0))];
        entry.width = std::stoi(fields.at(4));
        entry.height = std::stoi(fields.at(5));
        // Per picture: file, width, height, bytes, inode, time.
        for (std::size_t i = 7; i + 5 < fields.size(); i += 6) {
            entry.files.push_back(Unescape(fields[i]));
            entry.sizes.push_back({std::stoi(fields[i + 1]), std::stoi(fields[i + 2])});
        }
        from = end + 1;
    }
    return listed;
}

// The manifest's line of one photograph, as it is written.
std::string ManifestLine(const fs::path& folder, const std::string& photo) {
    const std::string text = ReadFile(folder / kAlbumFolder / "manifest.txt");
    const std::size_t from = text.find("\n" + photo + "\t") + 1;
    EXPECT_NE(from, 0u) << photo;
    return text.substr(from, text.find('\n', from) - from);
}

// Only what a plain JPEG needs: no Exif or XMP (APP1), no profile (APP2), no IPTC (APP13), no
// comment.
void ExpectOnlyPictureSegments(const std::string& jpeg, const std::string& file) {
    const std::set<int> allowed = {0xD8, 0xE0, 0xDB, 0xC0, 0xC4, 0xDA, 0xD9};
    for (const pqtest::JpegSegment& segment : pqtest::ParseJpegSegments(jpeg)) {
        EXPECT_TRUE(allowed.count(segment.marker) > 0)
            << file << " has segment " << std::hex << segment.marker;
    }
}

// Decodes a %XX-encoded URL path and resolves HTML's character references we write.
std::string UrlPath(std::string href) {
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}}) {
        for (std::size_t at; (at = href.find(from)) != std::string::npos;)
            href.replace(at, from.size(), to);
    }
    href = href.substr(0, href.find('#'));
    std::string out;
    for (std::size_t i = 0; i < href.size(); ++i) {
        if (href[i] == '%' && i + 2 < href.size()) {
            out += static_cast<char>(std::stoi(href.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += href[i];
        }
    }
    return out;
}

// Every href, src and srcset entry of the page names a file that is there.
void ExpectEveryLinkResolves(const fs::path& folder, const std::string& page) {
    // Either quote: the page writes its attributes in single quotes.
    const std::regex attribute("(href|src|srcset)=(?:\"([^\"]*)\"|'([^']*)')");
    int links = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), attribute);
         it != std::sregex_iterator(); ++it) {
        std::vector<std::string> urls;
        const std::string value = (*it)[2].matched ? (*it)[2].str() : (*it)[3].str();
        if ((*it)[1] == "srcset") {
            std::string set = value;
            std::size_t at = 0;
            while (at < set.size()) {
                const std::size_t comma = set.find(',', at);
                std::string part =
                    set.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                part.erase(0, part.find_first_not_of(' '));
                urls.push_back(part.substr(0, part.find(' ')));
                if (comma == std::string::npos) break;
                at = comma + 1;
            }
        } else {
            urls.push_back(value);
        }
        for (const std::string& url : urls) {
            if (url.empty() || url[0] == '#') continue;
            ++links;
            const fs::path target = folder / UrlPath(url);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << url;
        }
    }
    EXPECT_GT(links, 0);
}

// One photograph of the table.
struct Row {
    const char* kind;
    std::string name;
    int width, height, components;
    pqtest::TestJpegOptions options;
    int orientation = 1;
    bool adobe = false;
    bool smooth = false;  // shading without noise: JPEG loses little, the bound is tight
};

std::pair<int, std::string> ProfileSegment(const Bytes& profile) {
    std::string payload("ICC_PROFILE\0\x01\x01", 14);
    payload.append(profile.begin(), profile.end());
    return {0xE2, payload};
}

std::vector<Row> Rows() {
    std::vector<Row> rows = {
        {"landscape", "IMG_10 landscape.jpg", 1600, 1000, 3, {}},
        {"smooth landscape", "-smooth.jpg", 2600, 1700, 3, {}, 1, false, true},
        {"smooth turned", "smooth turned.JPG", 1700, 1100, 3, {}, 6, false, true},
        {"portrait", "portrait #1.jpg", 1000, 1600, 3, {}},
        {"adobe rgb", "adobe 100%.jpg", 900, 600, 3, {}, 1, true},
        {"cmyk", "cmyk &'\".jpg", 700, 500, 4, {}},
        {"greyscale", "grey <script>.jpg", 700, 500, 1, {}},
        {"progressive", "progressive\nline.jpg", 900, 700, 3,
         pqtest::With([](pqtest::TestJpegOptions& o) { o.progressive = true; })},
        {"1x1", "one\x01pixel.jpg", 1, 1, 3, {}},
        {"panorama", "\xff\xfe panorama.jpg", 20000, 800, 3, {}},
        {"smaller than the display", std::string(230, 'x') + ".jpg", 500, 300, 3, {}},
    };
    for (int orientation = 2; orientation <= 8; ++orientation) {
        rows.push_back({"turned",
                        "IMG_" + std::to_string(orientation) + " turned.jpg",
                        900,
                        600,
                        3,
                        {},
                        orientation});
    }
    return rows;
}

Bytes PhotoOf(const Row& row) {
    pqtest::TestJpegOptions options = row.options;
    // Every photograph carries what must not leave through the album: Exif (the turn, and a
    // camera's other tags) and a comment.
    options.markers.push_back({0xE1, pqtest::ExifBlock(row.orientation)});
    options.markers.push_back({0xFE, "camera serial 12345"});
    if (row.adobe) options.markers.push_back(ProfileSegment(pqtest::AdobeRgb()));
    Bytes pixels =
        row.smooth ? pqtest::GradientPixels(row.width, row.height)
                   : pqtest::PhotoLikePixels(row.width, row.height, row.components,
                                             static_cast<unsigned>(row.width + row.orientation));
    if (row.adobe) pixels = pqtest::FromSrgb(pixels, pqtest::AdobeRgb());
    return pqtest::EncodeTestJpeg(pixels, row.width, row.height, row.components, options);
}

constexpr int kAlbumSize = 640;
constexpr int kTileHeights[] = {180, 360, 540};

// A photo's pictures as the album must make them: the display copy, then each distinct tile
// size, smallest first, up to the display copy's size (a tile that large is its file).
std::vector<std::pair<int, int>> ExpectedSizes(const Picture& shown) {
    const auto display = Fit(shown.width, shown.height, kAlbumSize, kAlbumSize);
    std::vector<std::pair<int, int>> expected = {display};
    for (const int height : kTileHeights) {
        auto tile = Fit(shown.width, shown.height, 3 * height, height);
        const bool asLarge = tile.first >= display.first || tile.second >= display.second;
        if (asLarge) tile = display;
        if (expected.size() == 1 || expected.back() != tile) expected.push_back(tile);
        if (asLarge) break;
    }
    return expected;
}

// One picture file: plain JPEG of its size, the photo's aspect and pixels close to the exact
// area average of the photo as shown.
void ExpectCloseCopy(const std::string& jpeg, const std::string& file, const Picture& shown,
                     std::pair<int, int> size, bool smooth) {
    ExpectOnlyPictureSegments(jpeg, file);
    const pqtest::DecodedJpeg made = pqtest::DecodeJpeg(jpeg);
    ASSERT_EQ(made.width, size.first);
    ASSERT_EQ(made.height, size.second);
    // The aspect ratio within the rounding of one pixel.
    EXPECT_NEAR(
        static_cast<double>(made.width) / made.height,
        static_cast<double>(shown.width) / shown.height,
        static_cast<double>(shown.width) / shown.height / std::min(made.width, made.height) + 1e-9);
    // The loss of JPEG itself at the album's quality is no fault of the averaging:
    // the copy may be off the exact average by what the exact average, encoded by
    // plain libjpeg at quality 85 with the same chroma halving, is off, and a level more.
    const Picture exact = BoxAverage(shown, made.width, made.height);
    const double difference = MeanDifference(made, exact);
    const double jpegLoss = MeanDifference(pqtest::DecodeJpeg(Encoded(exact)), exact);
    EXPECT_LE(difference, jpegLoss + 1.0) << "JPEG's own loss " << jpegLoss;
    // Where JPEG loses little, so does the copy: about a level on the mean.
    if (smooth) {
        EXPECT_LE(difference, 1.5);
    }
}

// One photo's entry of the manifest and its files; adds the files to `files`.
void ExpectPhotoEntry(const fs::path& folder, const Row& row, const Bytes& photo,
                      const Listed& entry, std::set<std::string>& files) {
    const Picture shown = Shown(photo, row.orientation, row.adobe ? pqtest::AdobeRgb() : Bytes{});
    EXPECT_EQ(entry.width, shown.width);
    EXPECT_EQ(entry.height, shown.height);
    const std::vector<std::pair<int, int>> expected = ExpectedSizes(shown);
    ASSERT_EQ(entry.sizes, expected);
    for (std::size_t i = 0; i < entry.files.size(); ++i) {
        const std::string file = entry.files[i];
        SCOPED_TRACE(file);
        EXPECT_LE(file.size(), 255u);
        if (i > 0 && expected[i] == expected.front()) {
            EXPECT_EQ(file, entry.files.front());
            continue;
        }
        EXPECT_TRUE(files.insert(file).second) << "two photographs share " << file;
        ExpectCloseCopy(ReadFile(folder / kAlbumFolder / file), file, shown, expected[i],
                        row.smooth);
    }
}

TEST(CliAlbumTest, EveryPhotoKindGetsCloseUprightCopiesWithoutItsMetadata) {
    pqtest::TempFolder temp;
    const fs::path folder = temp / "trip";
    fs::create_directories(folder);
    const std::vector<Row> rows = Rows();
    std::map<std::string, Bytes> photos;
    for (const Row& row : rows) {
        photos[row.name] = PhotoOf(row);
        WriteFile(folder / row.name, photos[row.name]);
    }
    const pqtest::ProcessResult run =
        Cli({"--quiet", "--album", "--album-size", std::to_string(kAlbumSize), folder.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(fs::is_regular_file(folder / "album.html"));
    ExpectEveryLinkResolves(folder, ReadFile(folder / "album.html"));

    const std::map<std::string, Listed> listed = Manifest(folder);
    ASSERT_EQ(listed.size(), rows.size());
    std::set<std::string> files;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        ASSERT_EQ(listed.count(row.name), 1u);
        ExpectPhotoEntry(folder, row, photos[row.name], listed.at(row.name), files);
    }
    // Nothing else in the album folder.
    std::set<std::string> there;
    for (const auto& entry : fs::directory_iterator(folder / kAlbumFolder))
        there.insert(entry.path().filename());
    files.insert("manifest.txt");
    EXPECT_EQ(there, files);
}

// Photographs of a few kinds for the tests that follow.
std::map<std::string, Bytes> SomePhotos() {
    pqtest::TestJpegOptions progressive;
    progressive.progressive = true;
    progressive.markers = {{0xE1, pqtest::ExifBlock(6)}};
    return {
        {"IMG_2.jpg", pqtest::GradientJpeg(2600, 1700)},
        {"IMG_10.jpg",
         pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(700, 900, 3), 700, 900, 3, progressive)},
        {"grey.jpg", pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(300, 200, 1), 300, 200, 1)},
    };
}

void WritePhotos(const fs::path& folder, const std::map<std::string, Bytes>& photos) {
    fs::create_directories(folder);
    for (const auto& [name, bytes] : photos) WriteFile(folder / name, bytes);
}

// Every file of the folder but the album's, with its bytes.
std::map<std::string, std::string> SeedFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : pqtest::FolderNames(folder)) {
        if (name == "album.html" || name == kAlbumFolder) continue;
        files[name] = ReadFile(folder / name);
    }
    return files;
}

TEST(CliAlbumTest, TheSeedsFilesStayByteForByteWithTheAlbum) {
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "--smooth" : "default");
        pqtest::TempFolder temp;
        const fs::path plain = temp / "plain", album = temp / "album";
        WritePhotos(plain, SomePhotos());
        WritePhotos(album, SomePhotos());
        std::vector<std::string> options = {"--quiet", "-j", "3"};
        if (smooth) options.push_back("--smooth");
        std::vector<std::string> withAlbum = options;
        withAlbum.push_back("--album");
        options.push_back(plain.string());
        withAlbum.push_back(album.string());
        ASSERT_EQ(Cli(options).exitCode, 0);
        const pqtest::ProcessResult run = Cli(withAlbum);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(SeedFiles(plain), SeedFiles(album));
        EXPECT_TRUE(fs::is_regular_file(album / "album.html"));
        // The default size: the 2600 x 1700 photograph's copy is 2048 wide.
        const std::map<std::string, Listed> listed = Manifest(album);
        ASSERT_EQ(listed.size(), 3u);
        EXPECT_EQ(listed.at("IMG_2.jpg").sizes.front(), std::make_pair(2048, 1339));
        EXPECT_EQ(listed.at("IMG_10.jpg").sizes.front(), std::make_pair(900, 700));
    }
}

struct FileVersion {
    ino_t inode;
    std::int64_t modified;
    bool operator==(const FileVersion&) const = default;
};
FileVersion VersionOf(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
    return {st.st_ino,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

TEST(CliAlbumTest, UpdateKeepsWhatIsUpToDateAndRemovesOnlyItsOwnFilesOfPhotosThatAreGone) {
    pqtest::TempFolder temp;
    const fs::path folder = temp / "trip";
    WritePhotos(folder, SomePhotos());
    ASSERT_EQ(Cli({"--quiet", "--album", folder.string()}).exitCode, 0);
    const fs::path pictures = folder / kAlbumFolder;
    const std::map<std::string, Listed> before = Manifest(folder);
    std::map<std::string, FileVersion> kept;
    for (const std::string& file : before.at("IMG_2.jpg").files)
        kept[file] = VersionOf(pictures / file);

    // Changed: a photograph of another size, newer than its pictures; gone: grey.jpg; new:
    // new.jpg, whose first picture names are taken by a file of the user's and a link.
    WriteFile(folder / "IMG_10.jpg", pqtest::GradientJpeg(500, 400));
    fs::remove(folder / "grey.jpg");
    WriteFile(folder / "new.jpg", pqtest::GradientJpeg(640, 480));
    WriteFile(pictures / "new.jpg_d.jpg", "the user's own file");
    fs::create_symlink("../IMG_2.jpg", pictures / "new.jpg_t1.jpg");
    WriteFile(pictures / "notes.txt", "mine");
    // A file of the user's moved onto one of grey.jpg's names (as large as ours), and a forged
    // line that lists the user's files for a photograph that is gone: neither is ours.
    const std::string movedOnto = before.at("grey.jpg").files.back();
    const std::string foreign = ReadFile(pictures / movedOnto);
    WriteFile(temp / "foreign.jpg", foreign);
    fs::rename(temp / "foreign.jpg", pictures / movedOnto);
    std::string line = ManifestLine(folder, "IMG_2.jpg");
    std::vector<std::string> holidays;
    for (const std::string& file : before.at("IMG_2.jpg").files) {
        holidays.push_back("holiday" + std::to_string(holidays.size()) + ".jpg");
        WriteFile(pictures / holidays.back(), "notes " + holidays.back());
        line.replace(line.find(file), file.size(), holidays.back());
    }
    line.replace(0, std::string("IMG_2.jpg").size(), "gone.jpg");
    WriteFile(pictures / "manifest.txt", ReadFile(pictures / "manifest.txt") + line + "\n");
    const pqtest::ProcessResult run = Cli({"--quiet", "--album", "--update", folder.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::map<std::string, Listed> after = Manifest(folder);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after.count("grey.jpg"), 0u);
    EXPECT_EQ(after.at("IMG_2.jpg").files, before.at("IMG_2.jpg").files);
    for (const auto& [file, version] : kept) EXPECT_EQ(VersionOf(pictures / file), version) << file;
    EXPECT_EQ(after.at("IMG_10.jpg").sizes.front(), std::make_pair(500, 400));
    EXPECT_EQ(pqtest::DecodeJpeg(ReadFile(pictures / after.at("IMG_10.jpg").files.front())).width,
              500);
    for (const std::string& file : before.at("grey.jpg").files) {
        if (file == movedOnto) continue;
        EXPECT_FALSE(fs::exists(fs::symlink_status(pictures / file))) << file;
    }
    EXPECT_EQ(ReadFile(pictures / movedOnto), foreign);
    for (const std::string& holiday : holidays) {
        EXPECT_EQ(ReadFile(pictures / holiday), "notes " + holiday);
    }
    EXPECT_EQ(after.count("gone.jpg"), 0u);
    // The user's file, link and notes are as they were, and the new photograph's pictures
    // went elsewhere.
    EXPECT_EQ(ReadFile(pictures / "new.jpg_d.jpg"), "the user's own file");
    EXPECT_TRUE(fs::is_symlink(pictures / "new.jpg_t1.jpg"));
    EXPECT_EQ(fs::read_symlink(pictures / "new.jpg_t1.jpg"), "../IMG_2.jpg");
    EXPECT_EQ(ReadFile(pictures / "notes.txt"), "mine");
    for (const std::string& file : after.at("new.jpg").files) {
        EXPECT_NE(file, "new.jpg_d.jpg");
        EXPECT_NE(file, "new.jpg_t1.jpg");
        EXPECT_EQ(pqtest::DecodeJpeg(ReadFile(pictures / file)).errorCode, -1) << file;
    }
    ExpectEveryLinkResolves(folder, ReadFile(folder / "album.html"));

    // Another display size makes every copy again.
    ASSERT_EQ(
        Cli({"--quiet", "--album", "--album-size", "400", "--update", folder.string()}).exitCode,
        0);
    EXPECT_EQ(Manifest(folder).at("IMG_2.jpg").sizes.front(), std::make_pair(400, 262));
    const std::string display = before.at("IMG_2.jpg").files.front();
    EXPECT_NE(VersionOf(pictures / display), kept.at(display));

    // A copy of the user's over an up-to-date picture, of its very size, is not ours to keep:
    // the photograph gets its pictures again under other names, and the copy stays.
    const std::string copied = Manifest(folder).at("IMG_2.jpg").files.back();
    const std::string copy = ReadFile(pictures / copied);
    WriteFile(temp / "copy.jpg", copy);
    fs::rename(temp / "copy.jpg", pictures / copied);
    ASSERT_EQ(
        Cli({"--quiet", "--album", "--album-size", "400", "--update", folder.string()}).exitCode,
        0);
    EXPECT_EQ(ReadFile(pictures / copied), copy);
    // The manifest is held in a local: a range over a member of a temporary outlives it.
    const auto manifest = Manifest(folder);
    for (const std::string& file : manifest.at("IMG_2.jpg").files) EXPECT_NE(file, copied);
}

TEST(CliAlbumTest, AnAlbumFolderThatIsNotOursIsNeverWrittenThrough) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& album, const fs::path& elsewhere);
    };
    const Case cases[] = {
        {"a link to a folder",
         [](const fs::path& album, const fs::path& elsewhere) {
             fs::create_symlink(elsewhere, album);
         }},
        {"a file", [](const fs::path& album, const fs::path&) { WriteFile(album, "x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pqtest::TempFolder temp;
        const fs::path folder = temp / "trip", elsewhere = temp / "elsewhere";
        WritePhotos(folder, SomePhotos());
        fs::create_directories(elsewhere);
        c.make(folder / kAlbumFolder, elsewhere);
        const pqtest::ProcessResult run = Cli({"--quiet", "--album", folder.string()});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("Cannot create file .pixelquarry-album"), std::string::npos)
            << run.err;
        EXPECT_TRUE(pqtest::FolderNames(elsewhere).empty());
        EXPECT_FALSE(fs::exists(folder / "album.html"));
    }
}

TEST(CliAlbumTest, AlbumsOfATreeLinkTheirGalleriesPageAndTheirParentsAlbum) {
    pqtest::TempFolder temp;
    const fs::path top = temp / "archive";
    WritePhotos(top, SomePhotos());
    WritePhotos(top / "2024" / "summer", SomePhotos());
    WritePhotos(top / "2024" / "summer" / "beach", SomePhotos());
    const pqtest::ProcessResult run = Cli({"--quiet", "--album", "--tree", top.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(fs::exists(top / "galleries.html"));
    EXPECT_FALSE(fs::exists(top / "2024" / "album.html"));  // no gallery there
    for (const fs::path& folder :
         {top, top / "2024" / "summer", top / "2024" / "summer" / "beach"}) {
        SCOPED_TRACE(folder.string());
        const std::string page = ReadFile(folder / "album.html");
        ExpectEveryLinkResolves(folder, page);
        EXPECT_NE(page.find("galleries.html"), std::string::npos);
    }
    // beach's parent has an album; summer's parent (2024) has none.
    EXPECT_NE(ReadFile(top / "2024" / "summer" / "beach" / "album.html").find("../album.html"),
              std::string::npos);
    EXPECT_EQ(ReadFile(top / "2024" / "summer" / "album.html").find("../album.html"),
              std::string::npos);
}

TEST(CliAlbumTest, APhotographLeftOutIsLeftOutOfTheAlbum) {
    pqtest::TempFolder temp;
    const fs::path folder = temp / "trip";
    WritePhotos(folder, SomePhotos());
    WriteFile(folder / "broken.jpg", "not a photograph");
    // A photograph whose album pictures are made but whose thumbnail cannot be written.
    WriteFile(folder / "locked.jpg", pqtest::GradientJpeg(640, 480));
    WriteFile(folder / "thumb_locked.jpg", "read-only");
    fs::permissions(folder / "thumb_locked.jpg", fs::perms::owner_read);
    const pqtest::ProcessResult run = Cli({"--quiet", "--keep-going", "--album", folder.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("thumb_locked.jpg"), std::string::npos) << run.err;
    const std::map<std::string, Listed> listed = Manifest(folder);
    EXPECT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed.count("broken.jpg"), 0u);
    EXPECT_EQ(listed.count("locked.jpg"), 0u);
    // Nothing of the photographs left out stays in the album folder.
    std::set<std::string> files{"manifest.txt"};
    for (const auto& [photo, entry] : listed) files.insert(entry.files.begin(), entry.files.end());
    const std::vector<std::string> names = pqtest::FolderNames(folder / kAlbumFolder);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), files);
    ExpectEveryLinkResolves(folder, ReadFile(folder / "album.html"));
}

TEST(CliAlbumTest, UsageErrors) {
    pqtest::TempFolder temp;
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } rows[] = {
        {{"--album", "--album-size", "319"},
         "--album-size: takes a whole number from 320 to 8192: '319'"},
        {{"--album", "--album-size", "8193"},
         "--album-size: takes a whole number from 320 to 8192: '8193'"},
        {{"--album", "--album-size", "big"},
         "--album-size: takes a whole number from 320 to 8192: 'big'"},
        {{"--album", "--album-size"}, "--album-size: missing value"},
        {{"--album-size", "1024"}, "--album-size goes with --album"},
        {{"--album=yes"}, "--album: takes no value"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> arguments = row.arguments;
        if (arguments.back() != "--album-size") arguments.push_back(temp.str());
        const pqtest::ProcessResult run = Cli(arguments);
        EXPECT_EQ(run.exitCode, 2) << row.error;
        EXPECT_NE(run.err.find(std::string("pixelquarry-cli: ") + row.error + "\n"),
                  std::string::npos)
            << run.err;
        EXPECT_TRUE(pqtest::FolderNames(temp.path()).empty());
    }
    // The bounds themselves are taken.
    for (const char* size : {"320", "8192"}) {
        WritePhotos(temp / size, SomePhotos());
        EXPECT_EQ(
            Cli({"--quiet", "--album", "--album-size", size, (temp / size).string()}).exitCode, 0);
    }
}

}  // namespace
