// The galleries page of a whole run, read as a browser reads it: every address on the page is
// turned back into a file (HTML references undone, then the percent-encoding) and looked up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "CliRun.h"
#include "ListingSeam.h"
#include "RunProcess.h"
#include "TempFolder.h"
#include "TestJpeg.h"
#include "ThumbnailFailure.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

pqtest::ProcessResult Cli(const Names& arguments) {
    return pqtest::RunProcess(PIXELQUARRY_CLI_PATH, arguments);
}

// An attribute's value as the browser takes it: the character references the page writes.
std::string Unreferenced(const std::string& value) {
    static const std::pair<const char*, const char*> kReferences[] = {
        {"&#39;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    std::string out;
    for (std::size_t k = 0; k < value.size();) {
        bool replaced = false;
        for (const auto& [reference, character] : kReferences) {
            if (value.compare(k, std::string(reference).size(), reference) == 0) {
                out += character;
                k += std::string(reference).size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += value[k++];
    }
    return out;
}

std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '%' && k + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(k + 1, 2), nullptr, 16));
            k += 2;
        } else {
            out += text[k];
        }
    }
    return out;
}

// The values of one attribute on the page, in order, as the files below `top` they name.
Names AddressedFiles(const std::string& page, const std::string& attribute,
                     const std::string& top) {
    Names files;
    const std::regex pattern(" " + attribute + "='([^']*)'");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        const std::string address = PercentDecoded(Unreferenced((*it)[1].str()));
        EXPECT_EQ(address.rfind("./", 0), 0u) << address;
        files.push_back(top + address.substr(1));
    }
    return files;
}

// The gallery addresses the run printed, as paths of their "index.html".
Names PrintedGalleries(const std::string& out) {
    Names files;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end - start);
        if (line.rfind("file://", 0) == 0) files.push_back(PercentDecoded(line.substr(7)));
        start = end + 1;
    }
    return files;
}

// Each kind of folder a run meets, with what the page must show of it.
enum class Shown { Gallery, OnePhoto, Failed, Absent };

struct FolderRow {
    const char* label;
    std::string path;  // below the archive
    Names photos;      // valid photographs, in listing order
    bool brokenFirst;  // a broken photograph listed before them (left out with --keep-going)
    Shown shown;
    std::string cover;  // for a gallery: the thumbnail shown; for one photograph: the photograph
};

// An archive with every kind of folder, hostile names among them. The folder named last
// ("zz failed") holds a folder named "index.html", so its gallery cannot be written: the run
// ends there, as it does for any failure of a folder.
class GalleriesPageTest : public ::testing::Test {
  protected:
    GalleriesPageTest() : root_(fs::canonical(temp_.path()).string() + "/archive") {
        rows_ = {
            {"top gallery", "", {"1.jpg", "2.jpg"}, false, Shown::Gallery, "thumb_1.jpg"},
            {"container", "years", {}, false, Shown::Absent, ""},
            {"nested gallery",
             "years/2023",
             {"a.jpg", "b.jpg", "c.jpg"},
             false,
             Shown::Gallery,
             "thumb_a.jpg"},
            {"gallery under a gallery",
             "years/2023/day two",
             {"x.jpg", "y.jpg"},
             false,
             Shown::Gallery,
             "thumb_x.jpg"},
            {"broken first photograph",
             "years/broken",
             {"1.jpg", "2.jpg"},
             true,
             Shown::Gallery,
             "thumb_1.jpg"},
            {"one photograph",
             "years/single",
             {"only #1 & 'me'.jpg"},
             false,
             Shown::OnePhoto,
             "only #1 & 'me'.jpg"},
            {"empty", "empty", {}, false, Shown::Absent, ""},
            {"empty below empty", "empty/deeper", {}, false, Shown::Absent, ""},
            {"container of odd names", "odd", {}, false, Shown::Absent, ""},
            {"newline",
             "odd/new\nline",
             {"a\nb.jpg", "c.jpg"},
             false,
             Shown::Gallery,
             "thumb_a\nb.jpg"},
            {"backslash",
             "odd/back\\slash",
             {"x\\y.jpg", "z.jpg"},
             false,
             Shown::Gallery,
             "thumb_x\\y.jpg"},
            {"control bytes",
             "odd/ctl\x01\x1f\x7f",
             {"\x02.jpg", "\x7f.jpg"},
             false,
             Shown::Gallery,
             "thumb_\x02.jpg"},
            {"space # % &",
             "odd/a b#c%41&d",
             {"#1%20.jpg", "& ?.jpg"},
             false,
             Shown::Gallery,
             "thumb_#1%20.jpg"},
            {"quotes and markup",
             "odd/q'\"<b>",
             {"'1\".jpg", "<i>.jpg"},
             false,
             Shown::Gallery,
             "thumb_'1\".jpg"},
            {"colon first", "odd/http:x", {"1.jpg", "2.jpg"}, false, Shown::Gallery, "thumb_1.jpg"},
            {"non-ASCII",
             "odd/\xc3\xa9t\xc3\xa9 \xe6\x97\xa5",
             {"\xc3\xa9.jpg", "\xff.jpg"},
             false,
             Shown::Gallery,
             "thumb_\xc3\xa9.jpg"},
            {"failed", "zz failed", {"1.jpg", "2.jpg"}, false, Shown::Failed, ""},
        };
        for (const FolderRow& row : rows_) {
            const fs::path folder = Path(row);
            fs::create_directories(folder);
            if (row.brokenFirst) pqtest::WriteFile(folder / "0.jpg", "not a photograph");
            for (const std::string& photo : row.photos) {
                pqtest::WriteFile(folder / photo, pqtest::GradientJpeg(24, 16));
            }
        }
        fs::create_directory(root_ + "/zz failed/index.html");
        // Never part of a run: hidden, and reached only through a link.
        fs::create_directories(root_ + "/.hidden");
        for (const char* photo : {"1.jpg", "2.jpg"}) {
            pqtest::WriteFile(root_ + "/.hidden/" + photo, pqtest::GradientJpeg(8, 8));
        }
        fs::create_directory_symlink(root_ + "/.hidden", root_ + "/link");
    }

    std::string Path(const FolderRow& row) const {
        return row.path.empty() ? root_ : root_ + "/" + row.path;
    }
    std::string Page() const { return root_ + "/galleries.html"; }

    // The archive without the folder that fails and the broken photograph.
    void LeaveOnlyWhatSucceeds() const {
        fs::remove_all(root_ + "/zz failed");
        fs::remove(root_ + "/years/broken/0.jpg");
    }

    pqtest::TempFolder temp_;
    std::string root_;
    std::vector<FolderRow> rows_;
};

TEST_F(GalleriesPageTest, EveryGalleryOfTheRunOnceAndEveryAddressAFile) {
    const pqtest::ProcessResult result = Cli({"--tree", "--keep-going", root_});

    ASSERT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("pixelquarry-cli: " + root_ +
                              "/zz failed: Cannot create file index.html. "),
              std::string::npos)
        << result.err;
    // The page first, then the galleries.
    ASSERT_EQ(result.out.rfind("Open file://", 0), 0u) << result.out;
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
              "Open file://" + root_ + "/galleries.html");
    const std::string page = pqtest::ReadFile(Page());
    const Names links = AddressedFiles(page, "href", root_);
    const Names covers = AddressedFiles(page, "src", root_);

    for (const std::string& file : links) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << "link to " << file;
    }
    for (const std::string& file : covers) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << "cover " << file;
    }
    // The galleries on the page are those the run printed, in the run's order.
    Names galleryLinks;
    std::copy_if(links.begin(), links.end(), std::back_inserter(galleryLinks),
                 [](const std::string& link) {
                     return link.size() >= 11 && link.substr(link.size() - 11) == "/index.html";
                 });
    EXPECT_EQ(galleryLinks, PrintedGalleries(result.out.substr(result.out.find('\n') + 1)));

    std::multiset<std::string> linked(links.begin(), links.end());
    std::multiset<std::string> shownCovers(covers.begin(), covers.end());
    std::size_t expectedLinks = 0;
    for (const FolderRow& row : rows_) {
        SCOPED_TRACE(row.label);
        const std::string folder = Path(row);
        switch (row.shown) {
            case Shown::Gallery:
                ++expectedLinks;
                EXPECT_EQ(linked.count(folder + "/index.html"), 1u);
                EXPECT_EQ(shownCovers.count(folder + "/" + row.cover), 1u);
                break;
            case Shown::OnePhoto: {
                ++expectedLinks;
                EXPECT_EQ(linked.count(folder + "/" + row.cover), 1u);
                // The cover is a small picture of the program's own beside the page, never
                // the photograph; the photograph's folder keeps nothing but the photograph.
                const auto own = std::find_if(covers.begin(), covers.end(), [&](const auto& c) {
                    return fs::path(c).parent_path() == fs::path(root_) / ".pixelquarry-album";
                });
                ASSERT_NE(own, covers.end());
                EXPECT_EQ(shownCovers.count(folder + "/" + row.cover), 0u);
                // A photograph lower than the cover's 180 pixels keeps its size.
                const pqtest::DecodedJpeg cover = pqtest::DecodeJpeg(pqtest::ReadFile(*own));
                EXPECT_EQ(cover.errorCode, -1);
                EXPECT_EQ(std::make_pair(cover.width, cover.height), std::make_pair(24, 16));
                Names inFolder;
                for (const auto& entry : fs::directory_iterator(folder)) {
                    inFolder.push_back(entry.path().filename().string());
                }
                EXPECT_EQ(inFolder, Names{row.photos[0]});
                break;
            }
            case Shown::Failed:
                EXPECT_EQ(linked.count(folder + "/index.html"), 0u);
                EXPECT_NE(page.find("<p class='failure'>No gallery: Cannot create file "
                                    "index.html. Not a regular file.</p>"),
                          std::string::npos);
                break;
            case Shown::Absent:
                for (const std::string& link : links) {
                    EXPECT_NE(fs::path(link).parent_path().string(), folder) << link;
                }
                break;
        }
    }
    EXPECT_EQ(links.size(), expectedLinks) << "nothing else is linked";
    EXPECT_EQ(covers.size(), expectedLinks);
    // Folders are shown by name: those with nothing below them are not.
    EXPECT_EQ(page.find(">empty<"), std::string::npos);
    EXPECT_EQ(page.find("deeper"), std::string::npos);
    EXPECT_EQ(page.find("hidden"), std::string::npos);
    EXPECT_NE(page.find("<h2>years</h2>"), std::string::npos);
    EXPECT_NE(page.find("<h2>odd</h2>"), std::string::npos);
    // A name is text, never markup: the odd folder's name is shown with references.
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("q&#39;&quot;&lt;b&gt;"), std::string::npos);
    // Control bytes, the newline among them, are shown as the replacement character.
    for (const char byte : {'\x01', '\x1f', '\x7f', '\x02'}) {
        EXPECT_EQ(page.find(byte), std::string::npos) << int(byte);
    }
}

// Where the page is written at all.
TEST_F(GalleriesPageTest, OnlyRunsOverSeveralFoldersWriteIt) {
    LeaveOnlyWhatSucceeds();
    struct Case {
        const char* label;
        Names options;
        bool written;
    };
    const std::vector<Case> cases = {
        {"tree", {"--tree"}, true},
        {"recursive", {"-r"}, true},
        {"left out", {"--tree", "--no-galleries-page"}, false},
        {"one folder", {}, false},
        {"folders printed", {"--tree", "--print-folders"}, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        fs::remove(Page());
        Names arguments = row.options;
        arguments.push_back("--keep-going");
        arguments.push_back(root_);
        const pqtest::ProcessResult result = Cli(arguments);
        EXPECT_EQ(fs::exists(fs::symlink_status(Page())), row.written);
        EXPECT_EQ(result.out.find("galleries.html") != std::string::npos, row.written)
            << result.out;
    }
    // -r covers FOLDER and its direct subfolders only: the page shows no deeper gallery.
    Cli({"-r", "--quiet", "--keep-going", root_});
    const std::string page = pqtest::ReadFile(Page());
    EXPECT_NE(page.find("href='./index.html'"), std::string::npos);
    EXPECT_EQ(page.find("2023"), std::string::npos) << page;
}

TEST_F(GalleriesPageTest, UpdateKeepsAnUnchangedPageAndNoRunReplacesAFileOfTheUser) {
    LeaveOnlyWhatSucceeds();
    ASSERT_EQ(Cli({"--tree", "--quiet", root_}).exitCode, 0);
    struct stat before {};
    ASSERT_EQ(::stat(Page().c_str(), &before), 0);
    const pqtest::ProcessResult again = Cli({"--tree", "--update", root_});
    EXPECT_EQ(again.exitCode, 0);
    struct stat after {};
    ASSERT_EQ(::stat(Page().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "kept, not written again";
    EXPECT_EQ(again.out.rfind("Open file://" + root_ + "/galleries.html\n", 0), 0u);

    // Changed settings change the page, which --update then writes.
    EXPECT_EQ(Cli({"--tree", "--update", "--quiet", "--bgcolor", "123456", root_}).exitCode, 0);
    EXPECT_NE(pqtest::ReadFile(Page()).find("background:#123456"), std::string::npos);

    // The user's own file of that name, or a link of it, stays as it is; the run goes on.
    const std::string outside = temp_.str() + "/outside.html";
    pqtest::WriteFile(outside, "my own page");
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "link" : "file");
        fs::remove(Page());
        if (link) {
            fs::create_symlink(outside, Page());
        } else {
            pqtest::WriteFile(Page(), "<html>my own list of albums</html>");
        }
        const std::string kept = pqtest::ReadFile(Page());
        const pqtest::ProcessResult result = Cli({"--tree", root_});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(pqtest::ReadFile(Page()), kept);
        EXPECT_EQ(fs::is_symlink(Page()), link);
        EXPECT_NE(result.err.find("pixelquarry-cli: " + Page() +
                                  " left as it is: not a page pixelquarry-cli wrote\n"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.out.find("galleries.html"), std::string::npos);
        EXPECT_NE(result.out.find("file://" + root_ + "/index.html\n"), std::string::npos);
    }
    EXPECT_EQ(pqtest::ReadFile(outside), "my own page");
}

// A folder that is gone when the run comes to it ends the run there; the page names it with
// the failure's message, links what came before and shows nothing of what the run never reached.
TEST(GalleriesPageFailureTest, AFolderThatCannotBeEnteredAppearsWithItsReason) {
    pqtest::TempFolder temp;
    const std::string root = fs::canonical(temp.path()).string() + "/archive";
    for (const char* folder : {"", "/a", "/b", "/c"}) {
        fs::create_directories(root + folder);
        for (const char* photo : {"/1.jpg", "/2.jpg"}) {
            pqtest::WriteFile(root + folder + photo, pqtest::GradientJpeg(16, 12));
        }
    }
    int status = -1;
    std::string out;
    std::string err;
    {
        pqtest::SeamGuard seam([&](pq::ListingStep step, const std::string&) {
            if (step == pq::ListingStep::FolderTree) fs::remove_all(root + "/b");
        });
        std::FILE* outFile = std::tmpfile();
        std::FILE* errFile = std::tmpfile();
        status = pqcli::RunCli({"--tree", root}, outFile, errFile);
        for (auto [file, text] : {std::pair{outFile, &out}, std::pair{errFile, &err}}) {
            std::rewind(file);
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
            std::fclose(file);
        }
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "pixelquarry-cli: " + root + "/b: File not found. No such folder\n" +
                       "pixelquarry-cli: the run stopped at " + root +
                       "/b: 1 folder after it was not processed\n");
    EXPECT_EQ(out, "Open file://" + root + "/galleries.html\nfile://" + root +
                       "/index.html\nfile://" + root + "/a/index.html\n");
    const std::string page = pqtest::ReadFile(root + "/galleries.html");
    EXPECT_EQ(AddressedFiles(page, "href", root),
              (Names{root + "/index.html", root + "/a/index.html"}));
    EXPECT_NE(page.find("<span class='name'>b</span><span class='path'>b/</span>"
                        "<p class='failure'>No gallery: File not found. No such folder.</p>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("'name'>c<"), std::string::npos);
}

}  // namespace

namespace {

// A one-photograph folder's cover as the run makes it: upright, its aspect kept, 180 pixels
// high (lower photographs keep their height), no wider than three times its height; in the
// program's hidden folder beside the page, whatever the folder is named. The photograph's
// folder is left as it is. A hidden folder that is a link is never written through: the tiles
// go without covers.
TEST(OnePhotoCoverTest, SmallUprightAspectKeptAndBesideThePage) {
    struct Row {
        const char* label;
        int width, height;
        int orientation;  // Exif, 0 for none
        int coverWidth, coverHeight;
    };
    const std::vector<Row> rows = {
        // In the run's order, by folder name.
        {"landscape", 1200, 800, 0, 270, 180},     {"panorama", 3000, 200, 0, 540, 36},
        {"portrait", 600, 900, 0, 120, 180},       {"small", 60, 40, 0, 60, 40},
        {"turned by Exif", 900, 600, 6, 120, 180},
    };
    pqtest::TempFolder temp;
    const std::string top = fs::canonical(temp.path()).string() + "/top";
    for (const Row& row : rows) {
        pqtest::TestJpegOptions options;
        if (row.orientation) options.markers = {{0xE1, pqtest::ExifBlock(row.orientation)}};
        fs::create_directories(top + "/" + row.label + " #1&'");
        pqtest::WriteFile(top + "/" + row.label + " #1&'/photo.jpg",
                          pqtest::GradientJpeg(row.width, row.height, options));
    }
    const pqtest::ProcessResult result = Cli({"--quiet", "--tree", top});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string page = pqtest::ReadFile(top + "/galleries.html");
    const Names covers = AddressedFiles(page, "src", top);
    ASSERT_EQ(covers.size(), rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].label);
        EXPECT_EQ(fs::path(covers[k]).parent_path(), fs::path(top) / ".pixelquarry-album");
        const pqtest::DecodedJpeg cover = pqtest::DecodeJpeg(pqtest::ReadFile(covers[k]));
        EXPECT_EQ(cover.errorCode, -1);
        EXPECT_EQ(std::make_pair(cover.width, cover.height),
                  std::make_pair(rows[k].coverWidth, rows[k].coverHeight));
        Names inFolder;
        for (const auto& entry : fs::directory_iterator(top + "/" + rows[k].label + " #1&'")) {
            inFolder.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(inFolder, Names{"photo.jpg"});
    }
    Names distinct = covers;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end())
        << "two folders share a cover";

    // A second run finds the hidden folder a link to elsewhere: nothing goes through it.
    fs::remove_all(top + "/.pixelquarry-album");
    fs::create_directory(temp.path() / "elsewhere");
    fs::create_directory_symlink(temp.path() / "elsewhere", top + "/.pixelquarry-album");
    const pqtest::ProcessResult again = Cli({"--quiet", "--tree", top});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(fs::is_empty(temp.path() / "elsewhere"));
    EXPECT_TRUE(AddressedFiles(pqtest::ReadFile(top + "/galleries.html"), "src", top).empty());
}

}  // namespace

namespace {

// With --album every gallery's tile opens its album and shows one of the album's own tiles,
// which lies in the folder's hidden album folder; the frame gallery is one link from the
// album. A one-photograph folder keeps its program-made cover and link to the photograph.
TEST(GalleriesPageAlbumTest, TilesOpenTheAlbumsAndShowTheirTiles) {
    pqtest::TempFolder temp;
    const std::string top = fs::canonical(temp.path()).string() + "/top";
    const Names galleries = {"", "a b#1", "a b#1/deeper"};
    for (const std::string& folder : galleries) {
        fs::create_directories(top + "/" + folder);
        for (const char* photo : {"IMG_10.jpg", "IMG_2.jpg"}) {
            pqtest::WriteFile(top + "/" + folder + "/" + photo, pqtest::GradientJpeg(300, 200));
        }
    }
    fs::create_directories(top + "/one");
    pqtest::WriteFile(top + "/one/only.jpg", pqtest::GradientJpeg(300, 200));

    const pqtest::ProcessResult result = Cli({"--quiet", "--tree", "--album", top});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string page = pqtest::ReadFile(top + "/galleries.html");
    const Names links = AddressedFiles(page, "href", top);
    const Names covers = AddressedFiles(page, "src", top);
    Names expectedLinks;
    for (const std::string& folder : galleries) {
        expectedLinks.push_back(top + (folder.empty() ? "" : "/" + folder) + "/album.html");
    }
    expectedLinks.push_back(top + "/one/only.jpg");
    EXPECT_EQ(links, expectedLinks);
    ASSERT_EQ(covers.size(), expectedLinks.size());
    for (std::size_t k = 0; k < covers.size(); ++k) {
        SCOPED_TRACE(covers[k]);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(covers[k])));
        const fs::path folder = fs::path(expectedLinks[k]).parent_path();
        EXPECT_EQ(fs::path(covers[k]).parent_path(),
                  (k < galleries.size() ? folder : fs::path(top)) / ".pixelquarry-album");
        const pqtest::DecodedJpeg cover = pqtest::DecodeJpeg(pqtest::ReadFile(covers[k]));
        EXPECT_EQ(std::make_pair(cover.width, cover.height), std::make_pair(270, 180));
        if (k < galleries.size()) {
            // The tile's size stands on the page, so that nothing moves as it loads; the album
            // leads on to the frame gallery.
            EXPECT_NE(page.find("width='270' height='180'"), std::string::npos);
            EXPECT_NE(pqtest::ReadFile(expectedLinks[k]).find("href='index.html'"),
                      std::string::npos);
        }
    }
}

}  // namespace
