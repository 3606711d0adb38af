// A plain album page and the natural order of names, standing in until the album page of its
// own is merged: a valid page that lists every photograph with its tile and display copy.

#include <cstddef>
#include <string>
#include <string_view>

#include "pages/AlbumPage.h"
#include "pages/Pages.h"

namespace pq {
namespace {

// Escapes both kinds of quote as well as markup, so the result fits element text and quoted
// attributes alike.
std::string Text(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be
                // negative there, fall below 0x20 and become '?'.
                out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
        }
    }
    return out;
}

std::string PictureHref(const AlbumPicture& picture) {
    return NameForUrlAttribute(std::string(kAlbumFolderName) + "/" + picture.file);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Photographs are listed in the order given, without sorting. The hrefs are relative, so the page
// has to lie in the photo folder itself, beside the originals and the album's hidden folder.
std::string AlbumPageText(const std::string& title, const std::vector<AlbumPhoto>& photos,
                          const AlbumLinks& links) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>" +
        Text(title) + "</title>\n</head>\n<body>\n<nav>";
    page += "<a href=\"" + NameForUrlAttribute(links.gallery) + "\">Gallery</a>";
    if (!links.galleriesPage.empty())
        page += " <a href=\"" + NameForUrlAttribute(links.galleriesPage) + "\">Galleries</a>";
    if (!links.parentAlbum.empty())
        page += " <a href=\"" + NameForUrlAttribute(links.parentAlbum) + "\">Up</a>";
    page += "</nav>\n<ul>\n";
    for (const AlbumPhoto& photo : photos) {
        page += "<li><a href=\"" + PictureHref(photo.display) + "\">";
        if (!photo.tiles.empty()) {
            // Tiles come smallest first, so this is the lightest one.
            const AlbumPicture& tile = photo.tiles.front();
            page += "<img src=\"" + PictureHref(tile) + "\" width=\"" + std::to_string(tile.width) +
                    "\" height=\"" + std::to_string(tile.height) + "\" alt=\"" + Text(photo.name) +
                    "\">";
        }
        page += "</a> <a href=\"" + NameForUrlAttribute(photo.name) + "\">" + Text(photo.name) +
                "</a></li>\n";
    }
    return page + "</ul>\n</body>\n</html>\n";
}

// Walks both names with separate indexes, since equal numbers may differ in length. The first
// difference in value or lower-cased byte decides.
bool AlbumOrder(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && IsDigit(a[ei])) ++ei;
            while (ej < b.size() && IsDigit(b[ej])) ++ej;
            // Skips leading zeros but keeps the last digit, so "000" is compared as "0".
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // Without leading zeros the longer run is the larger number: "2" against "10" is 1
            // digit against 2, so "IMG_2" comes first. Nothing is converted to an integer, so a
            // long run cannot overflow.
            if (ei - si != ej - sj) return ei - si < ej - sj;
            // At equal length, text order is numeric order.
            const int order = a.compare(si, ei - si, b, sj, ej - sj);
            if (order != 0) return order < 0;
            // Equal values can end at different places: "007" moves i by 3 while "7" moves j by 1.
            i = ei;
            j = ej;
            continue;
        }
        const char x = Lower(a[i]), y = Lower(b[j]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        ++i;
        ++j;
    }
    // One name has run out, and it goes first: "a" before "a1".
    if ((i < a.size()) != (j < b.size())) return i >= a.size();
    // Only letter case or leading zeros can still differ: "IMG_07" precedes "IMG_7". Identical
    // names give false, as a sort's comparison must.
    return a < b;
}

}  // namespace pq
