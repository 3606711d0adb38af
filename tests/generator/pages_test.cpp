/*
 * Builds the gallery's HTML pages with the pq::Add functions and compares them, as whole pages or
 * single lines, with text written out here. The builders append lines without line ends to a
 * TextPage, and RenderTextPage adds the CR LF, so a test can check page[i] or the rendered string.
 * The pages work together: the frame page loads thumbs.html into one frame, and its links open
 * thumb_info.html?filename=NAME in the other, where a script reads the name back. A thumbs page
 * takes its opening, cells and closing in that order, all with one layout. The last tests check
 * how names are encoded for those links.
 */
#include "pages/Pages.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "pages/TextPage.h"

namespace {

using pq::FrameLayout;
using pq::GallerySettings;
using pq::TextPage;

// Expected pages are written here as plain text, one line per source line, and turned into
// the saved form (CR LF after every line) for comparison.
std::string Saved(const std::string& lines) {
    // getline drops the "\n" and reports no extra empty line after a final one, so "a\nb\n"
    // becomes "a\r\nb\r\n". A last line without "\n" would get its CR LF too.
    std::string out;
    std::istringstream in(lines);
    std::string line;
    while (std::getline(in, line)) out += line + "\r\n";
    return out;
}

std::string FramePage(FrameLayout layout, int width, int height) {
    TextPage page;
    pq::AddFramePage(page, layout, width, height);
    return pq::RenderTextPage(page);
}

// The 17 bytes are 6 + 2 for the first line and 7 + 2 for the second. Spaces at either end of a
// line survive, and an empty line still yields its own CR LF.
TEST(TextPageTest, EveryLineEndsWithCrLfAndNothingElseIsAdded) {
    EXPECT_EQ(pq::RenderTextPage({"<HTML>", "</HTML>"}), "<HTML>\r\n</HTML>\r\n");
    EXPECT_EQ(pq::RenderTextPage({"<HTML>", "</HTML>"}).size(), 17u);
    EXPECT_EQ(pq::RenderTextPage({" a ", ""}), " a \r\n\r\n");
}

// The thumbnail frame is 20 pixels larger than the thumbnail: width 90 gives COLS 110 for left and
// right, height 300 gives ROWS 320 for top and bottom. Frames fill a frameset in source order, so
// for right and bottom the viewer frame must come first, matching the "*" that comes first in the
// size list.
TEST(FramePageTest, EachLayoutPutsTheThumbnailFrameOnItsSide) {
    const std::string thumbs =
        "<FRAME NAME='thumbs' src='thumbs.html' MARGINWIDTH='0' MARGINHEIGHT='0' "
        "SCROLLING='YES' FRAMEBORDER='0'>\n";
    const std::string viewer =
        "<FRAME NAME='viewer' SRC='thumb_info.html' MARGINWIDTH='0' MARGINHEIGHT='0' "
        "FRAMEBORDER='0'>\n";
    // Only the frameset line and the order of the two frames differ between layouts; the other
    // lines are fixed here.
    auto page = [&](const std::string& frameset, const std::string& first,
                    const std::string& second) {
        return Saved("<meta http-equiv='Content-Type' content='text/html'>\n<HTML>\n" + frameset +
                     "\n" + first + second +
                     "Your browser does not support frames, which are required to use this!<BR>\n"
                     "Please upgrade :)<BR>\n</FRAMESET>\n</HTML>\n");
    };
    struct Row {
        const char* name;
        FrameLayout layout;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"left", FrameLayout::Left,
         page("<FRAMESET COLS='110,*' FRAMEBORDER='NO' BORDER='0'>", thumbs, viewer)},
        {"top", FrameLayout::Top,
         page("<FRAMESET ROWS='320,*' FRAMEBORDER='NO' BORDER='0'>", thumbs, viewer)},
        {"right", FrameLayout::Right,
         page("<FRAMESET COLS='*,110' FRAMEBORDER='NO' BORDER='0'>", viewer, thumbs)},
        {"bottom", FrameLayout::Bottom,
         page("<FRAMESET ROWS='*,320' FRAMEBORDER='NO' BORDER='0'>", viewer, thumbs)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Width 90 and height 300: the layout alone decides which of them sizes the frame.
        EXPECT_EQ(FramePage(row.layout, 90, 300), row.expected);
        // With 90 by 90 each layout writes 110, and COLS and ROWS are equally long, so one total
        // holds for all four.
        EXPECT_EQ(FramePage(row.layout, 90, 90).size(), 435u);
    }
}

// The left layout uses the width alone, so the height of 90 plays no part. Each size is the width
// plus 20, and negative results are written out without clamping: -50 gives -30. 2147483647 + 20
// does not fit in 32 bits, so the sum has to be made in a wider type.
TEST(FramePageTest, FrameSizeIsPlainSignedDecimal) {
    struct Row {
        const char* name;
        int width;
        std::string frameset;
    };
    for (const Row& row : std::vector<Row>{
             {"width 0", 0, "<FRAMESET COLS='20,*'"},
             {"width -20 gives 0", -20, "<FRAMESET COLS='0,*'"},
             {"width -50 gives a negative size", -50, "<FRAMESET COLS='-30,*'"},
             // The sum is written as it is, never wrapped round to a negative number.
             {"largest width, no wrap-around", 2147483647, "<FRAMESET COLS='2147483667,*'"},
         }) {
        SCOPED_TRACE(row.name);
        TextPage page;
        pq::AddFramePage(page, FrameLayout::Left, row.width, 90);
        // Stops here if the page has the wrong length, since page[2] would otherwise read past a
        // short page. Index 2 is the frameset, after the meta line and <HTML>.
        ASSERT_EQ(page.size(), 9u);
        EXPECT_EQ(page[2], row.frameset + " FRAMEBORDER='NO' BORDER='0'>");
    }
}

// Nine lines that the viewer page and the thumbs page have in common, so a change to the body tag
// or the two comments shows up in the tests of both. The lines end in a plain "\n" because the
// text goes through Saved.
const char* const kBodyWithDefaults =
    "<BODY \n"
    " TEXT='#BBBBBB'\n"
    " BGCOLOR='#000000'\n"
    " LINK='#BBBBBB'\n"
    " VLINK='#BBBBBB'\n"
    " ALINK='#BBBBBB'\n"
    " bottomMargin='0' leftMargin='0' rightMargin='0' topMargin='0'>\n"
    "<!-- Created with pixelquarry for win32 by the Pixelquarry developers-->\n"
    "<!-- https://pixelquarry.example.org/ -->\n";

TEST(ViewerPageTest, WholePageWithDefaultColours) {
    // The script looks for the name in the query string first, then in the part after "#". In
    // "?filename=a.jpg" the parameter is found at 1, and 1 + 8 + 1 = 10 is where the value begins,
    // past the "="; it runs to the next "&" or the end. Percent escapes stay undecoded, which
    // suits an IMG SRC. When writing the tag, "&" is replaced first: done later, it would turn a
    // fresh "&lt;" into "&amp;lt;".
    const std::string expected =
        Saved(std::string("<meta http-equiv='Content-Type' content='text/html'>\n<HTML>\n") +
              kBodyWithDefaults +
              "<SCRIPT>\n"
              "function QueryString( param ) {\n"
              " var begin, end;\n"
              " if (self.location.search.length>1) {\n"
              "  begin=self.location.search.indexOf(param) +param.length+1;\n"
              "  end=self.location.search.indexOf('&',begin);\n"
              "  if (end==(-1)) end=self.location.search.length;\n"
              "  return(self.location.search.substring(begin,end));\n"
              " } else if (self.location.hash.length>1) {\n"
              "  begin=self.location.hash.indexOf(param) +param.length+1;\n"
              "  end=self.location.hash.indexOf('&',begin);\n"
              "  if (end==(-1)) end=self.location.hash.length;\n"
              "  return(self.location.hash.substring(begin,end));\n"
              " } else return('');\n"
              "}\n"
              "var filename = 'pixelquarry.jpg';\n"
              "if ( QueryString('filename').length >= 1 ) {\n"
              " filename = QueryString('filename');\n"
              "}\n"
              "</SCRIPT>\n"
              "<TABLE WIDTH=100% HEIGHT=100%>\n"
              " <TR>\n"
              "  <TD align=center valign=center>\n"
              "   <A HREF='..' TARGET='_top'>Previous Folder</A>\n"
              "  </TD>\n"
              " </TR>\n"
              " <TR>\n"
              "  <TD align=center valign=center>\n"
              "   <SCRIPT>\n"
              "    document.write('<IMG SRC=\"' + filename.replace(/&/g,'&amp;')"
              ".replace(/</g,'&lt;').replace(/>/g,'&gt;').replace(/\"/g,'&quot;')"
              ".replace(/'/g,'&#39;') + '\">');\n"
              "   </SCRIPT>\n"
              "  </TD>\n"
              " </TR>\n"
              " <TR>\n"
              "  <TD align=center valign=center>\n"
              "Click a thumbnail from the right to enlarge.<BR>\n"
              "<A HREF='..' TARGET='_top'>Previous Folder</A>\n"
              "  </TD>\n"
              " </TR>\n"
              "</TABLE>\n"
              "</BODY>\n"
              "</HTML>\n");
    TextPage page;
    pq::AddViewerPage(page, GallerySettings{});
    EXPECT_EQ(page.size(), 53u);
    EXPECT_EQ(pq::RenderTextPage(page), expected);
}

// The page puts its own "#" before each colour and does not check, trim or complete the text. A
// typed "#" is therefore doubled, an empty setting leaves a lone "#", and the spaces in " 0a0a0a "
// stay.
TEST(ViewerPageTest, ColourTextsGoInExactlyAsTyped) {
    GallerySettings settings;
    settings.text = "#FF0000";
    settings.bgcolor = "";
    settings.link = "red";
    settings.vlink = " 0a0a0a ";
    settings.alink = "abc";
    TextPage page;
    pq::AddViewerPage(page, settings);
    ASSERT_EQ(page.size(), 53u);
    EXPECT_EQ(page[2], "<BODY ");
    EXPECT_EQ(page[3], " TEXT='##FF0000'");
    EXPECT_EQ(page[4], " BGCOLOR='#'");
    EXPECT_EQ(page[5], " LINK='#red'");
    EXPECT_EQ(page[6], " VLINK='# 0a0a0a '");
    EXPECT_EQ(page[7], " ALINK='#abc'");
}

// Makes a whole thumbs page with one cell per name, in the order given. The opening reads the
// layout from the settings while cells and closing take it as an argument; the two must agree, or
// the row tags opened and closed would not match.
std::string ThumbsPage(FrameLayout layout, const std::vector<std::string>& names) {
    GallerySettings settings;
    settings.layout = layout;
    TextPage page;
    pq::AddThumbsOpening(page, settings);
    for (const std::string& name : names) pq::AddThumbsCell(page, layout, name);
    pq::AddThumbsClosing(page, layout);
    return pq::RenderTextPage(page);
}

// Left and right give the same page: each photo has a table row of its own, and the link to the
// previous folder stands both above and below the table.
TEST(ThumbsPageTest, VerticalArrangement) {
    const std::string previous =
        "<center><A HREF='..' TARGET='_top'>Previous Folder</A></center><BR>\n";
    const std::string expected = Saved("<HTML>\n" + std::string(kBodyWithDefaults) + previous +
                                       "<TABLE WIDTH='100%' CELLPADDING=0 CELLSPACING=0 BORDER=0>\n"
                                       "<TR>\n<TD align=center>\n"
                                       "<A HREF='thumb_info.html?filename=a.jpg' target='viewer'>\n"
                                       "<IMG SRC='thumb_a.jpg' BORDER='0'>\n</A>\n</TD>\n</TR>\n"
                                       "<TR>\n<TD align=center>\n"
                                       "<A HREF='thumb_info.html?filename=b.jpg' target='viewer'>\n"
                                       "<IMG SRC='thumb_b.jpg' BORDER='0'>\n</A>\n</TD>\n</TR>\n"
                                       "</TABLE>\n" +
                                       previous + "</BODY>\n</HTML>\n");
    EXPECT_EQ(ThumbsPage(FrameLayout::Left, {"a.jpg", "b.jpg"}), expected);
    EXPECT_EQ(ThumbsPage(FrameLayout::Right, {"a.jpg", "b.jpg"}), expected);
}

// Top and bottom put all cells into a single row, which the opening starts and the closing ends,
// and leave out the link to the previous folder. Names keep their case, so A.JPG links to
// thumb_A.JPG.
TEST(ThumbsPageTest, HorizontalArrangement) {
    const std::string expected = Saved("<HTML>\n" + std::string(kBodyWithDefaults) +
                                       "<TABLE WIDTH='100%' CELLPADDING=0 CELLSPACING=0 BORDER=0>\n"
                                       "<TR>\n"
                                       "<TD align=center>\n"
                                       "<A HREF='thumb_info.html?filename=A.JPG' target='viewer'>\n"
                                       "<IMG SRC='thumb_A.JPG' BORDER='0'>\n</A>\n</TD>\n"
                                       "<TD align=center>\n"
                                       "<A HREF='thumb_info.html?filename=b.jpg' target='viewer'>\n"
                                       "<IMG SRC='thumb_b.jpg' BORDER='0'>\n</A>\n</TD>\n"
                                       "</TR>\n</TABLE>\n</BODY>\n</HTML>\n");
    EXPECT_EQ(ThumbsPage(FrameLayout::Top, {"A.JPG", "b.jpg"}), expected);
    EXPECT_EQ(ThumbsPage(FrameLayout::Bottom, {"A.JPG", "b.jpg"}), expected);
}

// Both arrangements have 12 opening and 4 closing lines. A vertical cell takes 7 lines because it
// brings its own <TR> and </TR>, a horizontal one 5, so three photos give 37 and 31 lines. No
// photos still give a complete page.
TEST(ThumbsPageTest, LineCountsFollowTheArrangement) {
    for (int k : {0, 1, 3}) {
        SCOPED_TRACE(std::to_string(k) + " photos");
        // The same name is repeated on purpose of the count: equal names each get their own cell.
        std::vector<std::string> names(static_cast<std::size_t>(k), "p.jpg");
        GallerySettings settings;
        for (FrameLayout layout : {FrameLayout::Left, FrameLayout::Top}) {
            settings.layout = layout;
            TextPage page;
            pq::AddThumbsOpening(page, settings);
            for (const std::string& name : names) pq::AddThumbsCell(page, layout, name);
            pq::AddThumbsClosing(page, layout);
            EXPECT_EQ(page.size(),
                      static_cast<std::size_t>(16 + (layout == FrameLayout::Left ? 7 : 5) * k));
        }
    }
}

TEST(ThumbsPageTest, NamesAreMadeSafeForBothUrls) {
    struct Row {
        std::string name;
        std::string inUrl;
    };
    // Quotes and angle brackets become character references, while "#", "?", "%", "&", the
    // backslash, control bytes and bytes from 0x7F up become "%" and two capital hex digits. The
    // "&" needs %26 because the viewer's script ends the name at the first "&", and "%" needs %25
    // so that a name holding "%20" is not read as a space. Escaping goes byte by byte, so \xff,
    // which is not valid UTF-8, works as well.
    for (const Row& row : std::vector<Row>{
             {"plain name.jpg", "plain name.jpg"},
             {"Bob's.jpg", "Bob&#39;s.jpg"},
             {"say \"hi\" <b>.jpg", "say &quot;hi&quot; &lt;b&gt;.jpg"},
             {"a#1?x%20&y.jpg", "a%231%3Fx%2520%26y.jpg"},
             {"caf\xc3\xa9.JPG", "caf%C3%A9.JPG"},
             {"\xe6\x97\xa5 \xff.jpg", "%E6%97%A5 %FF.jpg"},
             {"line\nfeed\\back#slash.jpg", "line%0Afeed%5Cback%23slash.jpg"},
             {"tab\tcr\r\x01\x1f\x7f~.jpg", "tab%09cr%0D%01%1F%7F~.jpg"},
         }) {
        SCOPED_TRACE(row.name);
        TextPage page;
        // In the top layout a cell starts with <TD>, which puts the link at index 1 and the image
        // at 2; a vertical cell would shift both by one.
        pq::AddThumbsCell(page, FrameLayout::Top, row.name);
        ASSERT_EQ(page.size(), 5u);
        EXPECT_EQ(page[1], "<A HREF='thumb_info.html?filename=" + row.inUrl + "' target='viewer'>");
        EXPECT_EQ(page[2], "<IMG SRC='thumb_" + row.inUrl + "' BORDER='0'>");
    }
}

// Whatever byte a name holds, its URL is printable ASCII in which only our own character
// references bring "&", and "%" only starts an escape.
TEST(ThumbsPageTest, EveryByteOfANameIsSafeInAUrl) {
    // Zero is left out because a file name cannot contain it. The "b" after the byte is a hex
    // digit but the "." is not, so a "%" left as it is would fail the escape check below.
    for (int byte = 1; byte < 256; ++byte) {
        const std::string name = "a" + std::string(1, static_cast<char>(byte)) + "b.jpg";
        std::string url = pq::NameForUrlAttribute(name);
        SCOPED_TRACE(url);
        // The allowed references are swapped for a harmless letter first, because they contain "&"
        // and "#", which the check below forbids. The search restarts from the beginning each time
        // and ends because "R" can never form a new reference.
        for (const char* reference : {"&#39;", "&quot;", "&lt;", "&gt;"}) {
            for (std::size_t at; (at = url.find(reference)) != std::string::npos;) {
                url.replace(at, std::string(reference).size(), "R");
            }
        }
        for (std::size_t i = 0; i < url.size(); ++i) {
            const auto c = static_cast<unsigned char>(url[i]);
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << byte;
            EXPECT_EQ(std::string("&<>\"'\\#?").find(static_cast<char>(c)), std::string::npos)
                << "byte " << byte;
            if (c == '%') {
                // Both digits must lie inside the string before they are read.
                ASSERT_LT(i + 2, url.size());
                EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
                            std::isxdigit(static_cast<unsigned char>(url[i + 2])));
            }
        }
    }
}

}  // namespace
