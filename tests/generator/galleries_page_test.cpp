// The galleries page's text as the builder makes it: where headings and tiles go for each
// shape of tree, and which of the run's colours the style sheet takes.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <pixelquarry/GalleriesPage.h>

namespace {

using Kind = pq::ArchiveFolder::Kind;
using Names = std::vector<std::string>;

// Only the Failed kind gets a failure text; the other kinds keep the field as it is constructed.
// Rows without photographs leave the last argument out.
pq::ArchiveFolder Folder(const std::string& path, Kind kind, Names photos = {}) {
    pq::ArchiveFolder folder;
    folder.path = path;
    folder.kind = kind;
    folder.photos = std::move(photos);
    if (kind == Kind::Failed) folder.failure = "Cannot create file index.html.";
    return folder;
}

// The page's outline: sections, headings with their folder's name, lists and tiles.
Names Outline(const std::string& page) {
    Names outline;
    // Levels 2 to 6 are matched, so an h1 stays out of the outline. The lazy name group and the
    // optional span after it leave the span and the space before it out of the name: a level 2
    // heading for 2023 gives "h2 2023" with or without a span.
    const std::regex heading("^<h([2-6])>([^<]*?)( <span.*)?</h[2-6]>$");
    const std::regex tile("<span class='name'>([^<]*)</span>");
    std::size_t start = 0;
    while (start < page.size()) {
        // Every line has to end in CRLF, the last one included, since start moves two characters
        // past the terminator found.
        const std::size_t end = page.find("\r\n", start);
        const std::string line = page.substr(start, end - start);
        start = end + 2;
        std::smatch match;
        if (line == "<section>" || line == "</section>" || line == "</ul>") {
            outline.push_back(line);
        } else if (line == "<ul class='tiles'>") {
            outline.push_back("<ul>");
        } else if (std::regex_match(line, match, heading)) {
            outline.push_back("h" + match[1].str() + " " + match[2].str());
        } else if (std::regex_search(line, match, tile)) {
            // The name is searched for inside a longer line, whereas a heading has to fill its
            // line. Lines of any other form add nothing to the outline.
            outline.push_back("tile " + match[1].str());
        }
    }
    return outline;
}

TEST(GalleriesPageTextTest, HeadingsAndTilesFollowTheTree) {
    struct Row {
        const char* label;
        std::vector<pq::ArchiveFolder> folders;
        Names outline;
    };
    // A heading's level is its depth below the top plus one, so /p/2023 is h2 and /p/2023/summer
    // h3. In the second row summer has photographs and a gallery below it, which makes it both a
    // heading and the first tile under that heading. The failed folder z keeps its tile, in a new
    // list because the sections closed the earlier one.
    const std::vector<Row> rows = {
        {"a top folder without photographs is no tile",
         {Folder("/p", Kind::Nothing), Folder("/p/a", Kind::Gallery, {"1.jpg"}),
          Folder("/p/b", Kind::OnePhoto, {"x.jpg"})},
         {"<ul>", "tile a", "tile b", "</ul>"}},
        {"containers are headings, nested; empty branches are left out",
         {Folder("/p", Kind::Gallery, {"1.jpg"}), Folder("/p/2023", Kind::Nothing),
          Folder("/p/2023/summer", Kind::Gallery, {"1.jpg"}),
          Folder("/p/2023/summer/day", Kind::Gallery, {"1.jpg"}),
          Folder("/p/2023/empty", Kind::Nothing), Folder("/p/2024", Kind::Nothing),
          Folder("/p/2024/none", Kind::Nothing), Folder("/p/z", Kind::Failed)},
         {"<ul>", "tile p", "</ul>", "<section>", "h2 2023", "<section>", "h3 summer", "<ul>",
          "tile summer", "tile day", "</ul>", "</section>", "</section>", "<ul>", "tile z",
          "</ul>"}},
        {"deep trees stop at h6",
         {Folder("/p", Kind::Nothing), Folder("/p/1", Kind::Nothing),
          Folder("/p/1/2", Kind::Nothing), Folder("/p/1/2/3", Kind::Nothing),
          Folder("/p/1/2/3/4", Kind::Nothing), Folder("/p/1/2/3/4/5", Kind::Nothing),
          Folder("/p/1/2/3/4/5/6", Kind::Gallery, {"1.jpg"})},
         {"<section>", "h2 1", "<section>", "h3 2", "<section>", "h4 3", "<section>", "h5 4",
          "<section>", "h6 5", "<ul>", "tile 6", "</ul>", "</section>", "</section>", "</section>",
          "</section>", "</section>"}},
        {"folders outside the top and names that merely begin like it are left out",
         {Folder("/p", Kind::Nothing), Folder("/pq", Kind::Gallery, {"1.jpg"}),
          Folder("/elsewhere", Kind::Gallery, {"1.jpg"})},
         {}},
        {"the root of the file system",
         {Folder("/", Kind::Gallery, {"1.jpg"}), Folder("/srv", Kind::Gallery, {"1.jpg"})},
         {"<ul>", "tile /", "tile srv", "</ul>"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Each row has to list its top folder first, because that entry's path is passed as the
        // top.
        const std::string top = row.folders.front().path;
        const std::string page = pq::GalleriesPageText(top, row.folders, pq::GallerySettings{});
        EXPECT_EQ(Outline(page), row.outline) << page;
        EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\r\n<html lang='en'>\r\n")) << page;
        EXPECT_TRUE(page.ends_with("</body>\r\n</html>\r\n"));
    }
}

TEST(GalleriesPageTextTest, TheStyleSheetTakesOnlyColoursOfHexDigits) {
    pq::GallerySettings settings;
    settings.text = "abc";
    settings.bgcolor = "102030";
    settings.link = "red;}</style><script>alert(1)</script>";
    // This value would close the style sheet and open a script if it were copied in as it stands.
    // The next one has hex digits only but five of them, so the length counts as well.
    settings.vlink = "12345";
    settings.alink = "";
    const std::string page =
        pq::GalleriesPageText("/p", {Folder("/p", Kind::Gallery, {"1.jpg"})}, settings);
    EXPECT_NE(page.find("body{color:#abc}"), std::string::npos);
    EXPECT_NE(page.find("body{background:#102030}"), std::string::npos);
    EXPECT_EQ(page.find("a:link"), std::string::npos);
    EXPECT_EQ(page.find("a:visited"), std::string::npos);
    EXPECT_EQ(page.find("a:active"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // The first and last closing tags being at one position means that no setting added a second.
    EXPECT_EQ(page.find("</style>"), page.rfind("</style>")) << "one style sheet";
}

}  // namespace
