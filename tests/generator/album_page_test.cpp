/*
 * Compares what the album's text helpers and its page return with text written out here. Names are
 * put in order, escaped for JSON and for addresses, and sizes are spelt in units; the page tests
 * then build photographs with one small helper, render them with AlbumPageText, and search the
 * result for exact pieces or count them. A change of quoting, spacing or attribute order in the
 * page therefore fails here even where a browser would draw the same thing. The tests share no
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pages/AlbumPage.h"
#include "pages/AlbumText.h"

namespace {

using pq::AlbumOrder;

TEST(AlbumOrderTest, DigitsCountAsNumbersAndCaseIsIgnored) {
    // Each list is in natural order as written.
    const std::vector<std::vector<std::string>> orders = {
        {"IMG_2.jpg", "IMG_10.jpg", "IMG_100.jpg"},
        {"a.jpg", "B.jpg", "c.jpg"},
        {"img_9.jpg", "IMG_10.jpg", "img_11.jpg"},
        {"x1y2.jpg", "x1y10.jpg", "x2y1.jpg"},
        // Equal numbers: letter case, then bytes break the tie, so no two names compare equal.
        {"IMG_01.jpg", "IMG_1.jpg", "img_1.jpg"},
        {"A.jpg", "a.jpg"},
        // Numbers longer than any integer type.
        {"99999999999999999999999.jpg", "100000000000000000000000.jpg"},
        // A run of digits sorts where its first digit would among other characters.
        {" 1.jpg", "-1.jpg", "1.jpg", "9.jpg", "_1.jpg", "a.jpg"},
        {"photo 2.jpg", "photo.jpg", "photo2.jpg", "photo10.jpg", "photos.jpg"},
        {"a", "a.jpg", "a0"},
        {"", "0", "00"},
        {"\xC3\xA9t\xC3\xA9 2.jpg", "\xC3\xA9t\xC3\xA9 10.jpg", "\xFF.jpg"},
    };
    // Every pair is tried both ways round, and each name against itself, so the order must be true
    // exactly when i < j. A list of three gives nine checks: three true, three reversed and three
    // of a name with itself.
    for (const std::vector<std::string>& order : orders) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            for (std::size_t j = 0; j < order.size(); ++j) {
                SCOPED_TRACE("'" + order[i] + "' against '" + order[j] + "'");
                EXPECT_EQ(AlbumOrder(order[i], order[j]), i < j);
            }
        }
    }
}

// std::sort needs a strict weak ordering: over a mixture of names that tie in every way the
// order is irreflexive and transitive, and sorting any shuffle gives one result.
TEST(AlbumOrderTest, IsAStrictOrderThatSortsAnyShuffleAlike) {
    // Ten stems, nine numbers and four tails make 360 names, some of them alike: "a" + "1" + ""
    // and "a" + "" + "1" are both "a1".
    std::vector<std::string> names;
    for (const char* stem : {"img", "IMG", "Img_", "img_0", "a", "A", "-", " ", "~", "\xC3\xA9"}) {
        for (const char* number : {"", "0", "00", "1", "01", "2", "10", "010", "9"}) {
            for (const char* tail : {"", ".jpg", "b", "1"}) {
                names.push_back(std::string(stem) + number + tail);
            }
        }
    }
    // Sorted by bytes so that equal names are neighbours, which is all std::unique looks at. A
    // name left in twice would fail the strict check between neighbours below.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& a : names) {
        EXPECT_FALSE(AlbumOrder(a, a)) << a;
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end(), AlbumOrder);
    // Neighbours must be strictly ordered, which rules out ties. Pairs further apart are checked
    // the other way round: no later name may come before an earlier one, as a cycle in the order
    // would make it do. The inner check is an ASSERT, so a broken order stops at the first pair
    // instead of reporting thousands.
    for (std::size_t k = 0; k + 1 < sorted.size(); ++k) {
        EXPECT_TRUE(AlbumOrder(sorted[k], sorted[k + 1])) << sorted[k] << " / " << sorted[k + 1];
        for (std::size_t m = k + 1; m < sorted.size(); ++m) {
            ASSERT_FALSE(AlbumOrder(sorted[m], sorted[k])) << sorted[m] << " / " << sorted[k];
        }
    }
    // The fixed seed gives the same shuffles on each run with the same library, so a failure can
    // be repeated. stable_sort leaves names that tie in their shuffled order, so a tie would show
    // as a difference from `sorted`.
    std::mt19937 random(7);
    for (int round = 0; round < 5; ++round) {
        std::vector<std::string> shuffled = names;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        std::stable_sort(shuffled.begin(), shuffled.end(), AlbumOrder);
        EXPECT_EQ(shuffled, sorted);
    }
}

// One photograph name with the two spellings the page needs. JSON is read as text, so bytes that
// are not UTF-8 have to be replaced there; an address carries bytes, so it keeps every one of them
// and still leads to the file.
struct Escape {
    const char* what;
    std::string name;
    std::string json;  // AlbumJsonString
    std::string url;   // AlbumUrlName
};

TEST(AlbumTextTest, NamesAreEscapedForTheDataBlockAndForAddresses) {
    const std::vector<Escape> table = {
        {"plain", "IMG_0001.jpg", "\"IMG_0001.jpg\"", "IMG_0001.jpg"},
        {"space and hash", "a b#c.jpg", "\"a b#c.jpg\"", "a%20b%23c.jpg"},
        {"percent", "100%25.jpg", "\"100%25.jpg\"", "100%2525.jpg"},
        {"ampersand and quotes", "a&'\".jpg", "\"a\\u0026'\\\".jpg\"", "a%26%27%22.jpg"},
        {"end of script", "</script><!--.jpg", "\"\\u003c/script\\u003e\\u003c!--.jpg\"",
         "%3C%2Fscript%3E%3C%21--.jpg"},
        {"backslash", "a\\b.jpg", "\"a\\\\b.jpg\"", "a%5Cb.jpg"},
        {"newline, tab, escape, delete", "a\nb\tc\x1B\x7F.jpg",
         "\"a\\u000ab\\u0009c\\u001b\\u007f.jpg\"", "a%0Ab%09c%1B%7F.jpg"},
        {"UTF-8 passes", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.jpg",
         "\"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.jpg\"", "%C3%A9t%C3%A9%20%F0%9F%98%80.jpg"},
        {"line and paragraph separators", "a\xE2\x80\xA8\xE2\x80\xA9.jpg",
         "\"a\\u2028\\u2029.jpg\"", "a%E2%80%A8%E2%80%A9.jpg"},
        {"Latin-1 byte", "caf\xE9.jpg", "\"caf\\ufffd.jpg\"", "caf%E9.jpg"},
        {"stray continuation", "\x80\xBF.jpg", "\"\\ufffd\\ufffd.jpg\"", "%80%BF.jpg"},
        {"overlong slash", "\xC0\xAF.jpg", "\"\\ufffd\\ufffd.jpg\"", "%C0%AF.jpg"},
        {"surrogate", "\xED\xA0\x80.jpg", "\"\\ufffd\\ufffd\\ufffd.jpg\"", "%ED%A0%80.jpg"},
        {"cut short at the end", "a\xE2\x82", "\"a\\ufffd\\ufffd\"", "a%E2%82"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\"", "%F4%90%80%80"},
        {"unreserved marks", "-._~!$()*+,;=:@", "\"-._~!$()*+,;=:@\"",
         "-._~%21%24%28%29%2A%2B%2C%3B%3D%3A%40"},
    };
    for (const Escape& row : table) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(pq::AlbumJsonString(row.name), row.json);
        EXPECT_EQ(pq::AlbumUrlName(row.name), row.url);
    }
}

TEST(AlbumTextTest, FileSizesInDecimalUnits) {
    // Kilobytes are whole and megabytes have one decimal, both rounded to the nearest: 512400
    // gives 512 KB, 8149999 is 8.149999 MB and gives 8.1, 123456789 gives 123.5. One byte has its
    // own singular.
    const std::vector<std::pair<std::uint64_t, std::string>> table = {
        {0, "0 bytes"},      {1, "1 byte"},           {999, "999 bytes"},  {1000, "1 KB"},
        {512400, "512 KB"},  {999499, "999 KB"},      {1000000, "1.0 MB"}, {8100000, "8.1 MB"},
        {8149999, "8.1 MB"}, {123456789, "123.5 MB"},
    };
    for (const auto& [bytes, text] : table) {
        EXPECT_EQ(pq::AlbumFileSize(bytes), text) << bytes;
    }
}

// A photograph as the page is given it, with made-up picture names and no file behind them. Tile
// widths use whole-number division, so 6000 x 4000 at height 180 is 6000 * 180 / 4000 = 270; the
// height must not be zero. The date taken stays unset unless a test fills it in.
pq::AlbumPhoto Photo(const std::string& name, std::int32_t width, std::int32_t height) {
    pq::AlbumPhoto photo;
    photo.name = name;
    photo.width = width;
    photo.height = height;
    photo.bytes = 8100000;
    photo.display = {"d_" + name, width / 3, height / 3};
    for (const std::int32_t h : pq::kAlbumTileHeights) {
        photo.tiles.push_back({"t" + std::to_string(h) + "_" + name, width * h / height, h});
    }
    return photo;
}

// Moves on by one character after each hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The data block ends at its own end tag only, whatever the names hold; the page's text has
// no control byte a name brought in, and only valid UTF-8.
TEST(AlbumPageTest, HostileNamesStayInsideTheirPlaces) {
    const std::vector<std::string> names = {
        "a b.jpg",  "#1%.jpg",         "&amp;.jpg",    "'\".jpg",     "</script>.jpg",
        "<!--.jpg", "line\nbreak.jpg", "\x01\x7F.jpg", "caf\xE9.jpg", "\xC3\xA9.jpg"};
    std::vector<pq::AlbumPhoto> photos;
    for (const std::string& name : names) photos.push_back(Photo(name, 6000, 4000));
    const std::string page = pq::AlbumPageText("</title><b>x", photos, {});
    // The page has two script elements of its own. The name </script>.jpg would add a third end
    // tag if it reached the data block or a tile's attributes unescaped.
    EXPECT_EQ(Count(page, "</script>"), 2u);
    EXPECT_EQ(Count(page, "<script"), 2u);
    EXPECT_EQ(Count(page, "</title>"), 1u);
    EXPECT_NE(page.find("<title>&lt;/title&gt;&lt;b&gt;x</title>"), std::string::npos);
    EXPECT_EQ(Count(page, "<a class='tile'"), names.size());
    EXPECT_EQ(Count(page, "loading='lazy'"), 0u);  // all ten are on the first screen
    // Line feed and carriage return are let through here, as they may be the page's own line
    // breaks.
    for (const char c : page) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_FALSE(byte < 0x20 && c != '\n' && c != '\r') << int(byte);
    }
    // The valid name with an é holds it as C3 A9, so a byte E9 could come only from the Latin-1
    // name copied as it is.
    for (std::size_t at = 0; at < page.size(); ++at) {
        EXPECT_NE(static_cast<unsigned char>(page[at]), 0xE9u) << "raw Latin-1 byte at " << at;
    }
    // The original's link and the display copy's, as the data block spells them.
    EXPECT_NE(page.find("\"o\":\"./caf%E9.jpg\""), std::string::npos);
    // The slash inside the name becomes %2F, while the one after the album folder stays a
    // separator.
    EXPECT_NE(page.find("\"d\":\"./.pixelquarry-album/d_%3C%2Fscript%3E.jpg\""), std::string::npos);
    EXPECT_NE(page.find("\"s\":\"Original, 6000 x 4000, 8.1 MB\""), std::string::npos);
}

TEST(AlbumPageTest, TilesAfterTheFirstScreenLoadLazilyWithSizesAndEveryDensity) {
    std::vector<pq::AlbumPhoto> photos;
    for (int k = 0; k < 30; ++k)
        photos.push_back(Photo("p" + std::to_string(k) + ".jpg", 4000, 6000));
    // Photo() would give this one a tile 20000 * 180 / 800 = 4500 wide, so its tiles are replaced
    // by a single one held to 540 x 22.
    photos.push_back(Photo("pano.jpg", 20000, 800));
    photos.back().tiles = {{"t_pano.jpg", 540, 22}};
    photos[1].taken = "2024-07-01 18:30";
    const std::string page =
        pq::AlbumPageText("f", photos, {"index.html", "../galleries.html", ""});
    EXPECT_NE(page.find("\"t\":\"2024-07-01 18:30\"}"), std::string::npos);
    // The closing brace in the searched text pins the date as the last member of each photograph's
    // object; 30 of the 31 photographs have none.
    EXPECT_EQ(Count(page, "\"t\":\"\"}"), photos.size() - 1);
    // The first twelve tiles load at once, which leaves 31 - 12 = 19 lazy ones.
    EXPECT_EQ(Count(page, "loading='lazy'"), photos.size() - 12);
    EXPECT_EQ(Count(page, "<img "), photos.size() + 1);  // and the viewer's
    // The widths in srcset follow from 4000 x 6000: 120, 240 and 360 for heights 180, 360 and 540.
    // p0 is among the first twelve, so its tag has no loading attribute.
    EXPECT_NE(page.find("<img src='./.pixelquarry-album/t180_p0.jpg' "
                        "srcset='./.pixelquarry-album/t180_p0.jpg 120w, "
                        "./.pixelquarry-album/t360_p0.jpg 240w, "
                        "./.pixelquarry-album/t540_p0.jpg 360w' "
                        "sizes='(max-width: 599px) 73px, 120px' width='120' height='180' "
                        "alt='p0.jpg' decoding='async'>"),
              std::string::npos);
    // A strip's tile is held to the widest aspect the grid gives any tile.
    EXPECT_NE(page.find("style='--a:3.0000'><img src='./.pixelquarry-album/t_pano.jpg'"),
              std::string::npos);
    // 540 / 22 is about 24.5, far past the bound of 3, while the portraits are 120 / 180, about
    // 0.67, and stay plain tiles.
    EXPECT_EQ(Count(page, "<a class='tile strip'"), 1u);
    EXPECT_NE(page.find("<a href='../galleries.html'>All galleries</a>"), std::string::npos);
    EXPECT_NE(page.find("<a href='index.html'>Frame gallery</a>"), std::string::npos);
    EXPECT_EQ(page.find("Parent album"), std::string::npos);
    // The three addresses are the frame gallery, the galleries page and the parent album, in that
    // order. This call gives the first and third, the one before gave the first and second, and
    // each page must leave out the link it was not given.
    const std::string nested = pq::AlbumPageText("f", photos, {"index.html", "", "../album.html"});
    EXPECT_NE(nested.find("<a href='../album.html'>Parent album</a>"), std::string::npos);
    EXPECT_EQ(nested.find("All galleries"), std::string::npos);
}

}  // namespace
