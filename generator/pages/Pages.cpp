#include "pages/Pages.h"

#include <iterator>

#include <pixelquarry/TextCodes.h>

namespace pq {
namespace {

bool IsVertical(FrameLayout layout) {
    return layout == FrameLayout::Left || layout == FrameLayout::Right;
}

const char* const kMetaLine = "<meta http-equiv='Content-Type' content='text/html'>";
const char* const kPreviousFolderCentred =
    "<center><A HREF='..' TARGET='_top'>Previous Folder</A></center><BR>";

// Whose work the pages are and where it comes from, in the credit comments.
const char* const kAuthorCredit = "the Pixelquarry developers";
const char* const kWebAddress = "https://pixelquarry.example.org/";

// The viewer's script: the picture's name from the address ("thumb_info.html?filename=NAME"
// or "#filename=NAME"), the banner when there is none.
const char* const kViewerScript[] = {
    "<SCRIPT>",
    "function QueryString( param ) {",
    " var begin, end;",
    " if (self.location.search.length>1) {",
    "  begin=self.location.search.indexOf(param) +param.length+1;",
    "  end=self.location.search.indexOf('&',begin);",
    "  if (end==(-1)) end=self.location.search.length;",
    "  return(self.location.search.substring(begin,end));",
    " } else if (self.location.hash.length>1) {",
    "  begin=self.location.hash.indexOf(param) +param.length+1;",
    "  end=self.location.hash.indexOf('&',begin);",
    "  if (end==(-1)) end=self.location.hash.length;",
    "  return(self.location.hash.substring(begin,end));",
    " } else return('');",
    "}",
    "var filename = 'pixelquarry.jpg';",
    "if ( QueryString('filename').length >= 1 ) {",
    " filename = QueryString('filename');",
    "}",
    "</SCRIPT>",
};

// The picture between two links back to the folder above.
const char* const kViewerTable[] = {
    "<TABLE WIDTH=100% HEIGHT=100%>",
    " <TR>",
    "  <TD align=center valign=center>",
    "   <A HREF='..' TARGET='_top'>Previous Folder</A>",
    "  </TD>",
    " </TR>",
    " <TR>",
    "  <TD align=center valign=center>",
    "   <SCRIPT>",
    // The name comes from the address, which anyone can craft: it is escaped
    // before it becomes markup, so it can only ever be the IMG tag's source.
    "    document.write('<IMG SRC=\"' + filename.replace(/&/g,'&amp;')"
    ".replace(/</g,'&lt;').replace(/>/g,'&gt;').replace(/\"/g,'&quot;')"
    ".replace(/'/g,'&#39;') + '\">');",
    "   </SCRIPT>",
    "  </TD>",
    " </TR>",
    " <TR>",
    "  <TD align=center valign=center>",
    "Click a thumbnail from the right to enlarge.<BR>",
    "<A HREF='..' TARGET='_top'>Previous Folder</A>",
    "  </TD>",
    " </TR>",
    "</TABLE>",
};

// The bytes of a name that cannot stand as they are in a URL: "#", "?", "%" and "&", which
// a browser reads as parts of the URL; the backslash, which it takes for a "/"; control
// bytes, which it drops; and every byte outside ASCII, since the pages declare no character
// set and a browser that reads them as windows-1252 (as Chromium does for a page from a web
// server) would otherwise ask for another file.
bool NeedsPercentEncoding(unsigned char byte) {
    return byte == '#' || byte == '?' || byte == '%' || byte == '&' || byte == '\\' ||
           byte < 0x20 || byte == 0x7F || byte >= 0x80;
}

}  // namespace

void AddFramePage(TextPage& page, FrameLayout layout, std::int32_t width, std::int32_t height) {
    const std::string thumbsFrame =
        "<FRAME NAME='thumbs' src='thumbs.html' MARGINWIDTH='0' MARGINHEIGHT='0' "
        "SCROLLING='YES' FRAMEBORDER='0'>";
    const std::string viewerFrame =
        "<FRAME NAME='viewer' SRC='thumb_info.html' MARGINWIDTH='0' MARGINHEIGHT='0' "
        "FRAMEBORDER='0'>";
    // Computed in 64 bits so that a size near the 32-bit limit is written as its true sum
    // instead of wrapping around to a negative number.
    const std::string frameSize =
        std::to_string(static_cast<std::int64_t>(IsVertical(layout) ? width : height) + 20);

    page.push_back(kMetaLine);
    page.push_back("<HTML>");
    switch (layout) {
        case FrameLayout::Left:
            page.push_back("<FRAMESET COLS='" + frameSize + ",*' FRAMEBORDER='NO' BORDER='0'>");
            break;
        case FrameLayout::Top:
            page.push_back("<FRAMESET ROWS='" + frameSize + ",*' FRAMEBORDER='NO' BORDER='0'>");
            break;
        case FrameLayout::Right:
            page.push_back("<FRAMESET COLS='*," + frameSize + "' FRAMEBORDER='NO' BORDER='0'>");
            break;
        case FrameLayout::Bottom:
            page.push_back("<FRAMESET ROWS='*," + frameSize + "' FRAMEBORDER='NO' BORDER='0'>");
            break;
    }
    bool thumbsFirst = layout == FrameLayout::Left || layout == FrameLayout::Top;
    page.push_back(thumbsFirst ? thumbsFrame : viewerFrame);
    page.push_back(thumbsFirst ? viewerFrame : thumbsFrame);
    page.push_back("Your browser does not support frames, which are required to use this!<BR>");
    page.push_back("Please upgrade :)<BR>");
    page.push_back("</FRAMESET>");
    page.push_back("</HTML>");
}

void AddBodyAndCredits(TextPage& page, const GallerySettings& settings) {
    page.push_back("<BODY ");
    page.push_back(" TEXT='#" + settings.text + "'");
    page.push_back(" BGCOLOR='#" + settings.bgcolor + "'");
    page.push_back(" LINK='#" + settings.link + "'");
    page.push_back(" VLINK='#" + settings.vlink + "'");
    page.push_back(" ALINK='#" + settings.alink + "'");
    page.push_back(" bottomMargin='0' leftMargin='0' rightMargin='0' topMargin='0'>");
    page.push_back(std::string("<!-- Created with pixelquarry for win32 by ") + kAuthorCredit +
                   "-->");
    page.push_back(std::string("<!-- ") + kWebAddress + " -->");
}

void AddViewerPage(TextPage& page, const GallerySettings& settings) {
    page.push_back(kMetaLine);
    page.push_back("<HTML>");
    AddBodyAndCredits(page, settings);
    page.insert(page.end(), std::begin(kViewerScript), std::end(kViewerScript));
    page.insert(page.end(), std::begin(kViewerTable), std::end(kViewerTable));
    page.push_back("</BODY>");
    page.push_back("</HTML>");
}

std::string NameForUrlAttribute(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsPercentEncoding(byte)) {
            AppendPercentEncoded(out, byte);
        } else if (const char* reference = CharacterReference(c)) {
            // The characters that would end an attribute or a tag ("&" is encoded above).
            out += reference;
        } else {
            out += c;
        }
    }
    return out;
}

void AddThumbsOpening(TextPage& page, const GallerySettings& settings) {
    page.push_back("<HTML>");
    AddBodyAndCredits(page, settings);
    if (IsVertical(settings.layout)) page.push_back(kPreviousFolderCentred);
    page.push_back("<TABLE WIDTH='100%' CELLPADDING=0 CELLSPACING=0 BORDER=0>");
    if (!IsVertical(settings.layout)) page.push_back("<TR>");
}

std::string ThumbnailName(std::string_view photoName) { return "thumb_" + std::string(photoName); }

void AddThumbsCell(TextPage& page, FrameLayout layout, const std::string& photoName) {
    const std::string url = NameForUrlAttribute(photoName);
    if (IsVertical(layout)) page.push_back("<TR>");
    page.push_back("<TD align=center>");
    page.push_back("<A HREF='thumb_info.html?filename=" + url + "' target='viewer'>");
    page.push_back("<IMG SRC='" + NameForUrlAttribute(ThumbnailName(photoName)) + "' BORDER='0'>");
    page.push_back("</A>");
    page.push_back("</TD>");
    if (IsVertical(layout)) page.push_back("</TR>");
}

void AddThumbsClosing(TextPage& page, FrameLayout layout) {
    if (!IsVertical(layout)) page.push_back("</TR>");
    page.push_back("</TABLE>");
    if (IsVertical(layout)) page.push_back(kPreviousFolderCentred);
    page.push_back("</BODY>");
    page.push_back("</HTML>");
}

}  // namespace pq
