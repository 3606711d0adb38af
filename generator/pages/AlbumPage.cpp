#include "pages/AlbumPage.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include <pixelquarry/TextCodes.h>

#include "pages/AlbumScript.h"
#include "pages/AlbumText.h"
#include "pages/TextPage.h"

namespace pq {
namespace {

// The first photographs of the grid load at once; those below come as they near the screen.
// The page's script also loads at once every later one that the first screen shows (a large
// screen holds more than these).
constexpr std::size_t kEagerTiles = 12;

// The length of the valid UTF-8 sequence at `at`, or 0 for a byte that starts none: a stray
// continuation byte, an overlong form, a surrogate, a code point above U+10FFFF or a sequence
// cut short.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, std::uint32_t& codePoint) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, least = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, least = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, least = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(k) & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < least || codePoint > 0x10FFFF || surrogate) return 0;
    return length;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// A name as page text: valid UTF-8 with the characters of markup as references; control bytes
// (a newline among them) and bytes that are no UTF-8 as the replacement character, so that
// what is shown is plainly not a plain space or another name.
std::string TextOf(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        std::uint32_t codePoint = 0;
        const std::size_t length = Utf8SequenceAt(name, at, codePoint);
        if (length == 0 || codePoint < 0x20 || codePoint == 0x7F) {
            out += kReplacement;
            at += length == 0 ? 1 : length;
            continue;
        }
        if (const char* reference = CharacterReference(name[at])) {
            out += reference;
        } else {
            out.append(name.substr(at, length));
        }
        at += length;
    }
    return out;
}

void AppendUnicodeEscape(std::string& out, std::uint32_t codePoint) {
    static constexpr char kLowerHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kLowerHex[(codePoint >> shift) & 15];
}

}  // namespace

// A JSON string for the page's data block: valid UTF-8 passes as it is; every byte that starts
// no valid sequence becomes U+FFFD, so that the block stays JSON whatever the name holds (the
// photograph is found by its key, not by this text). "<", ">" and "&" are escaped so that
// nothing in it can end the script element or open a comment in it; U+2028 and U+2029 too,
// as older script engines ended a line at them.
std::string AlbumJsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t codePoint = 0;
        const std::size_t length = Utf8SequenceAt(text, at, codePoint);
        if (length == 0) {
            AppendUnicodeEscape(out, 0xFFFD);
            ++at;
            continue;
        }
        if (codePoint == '"' || codePoint == '\\') {
            out += '\\';
            out += static_cast<char>(codePoint);
        } else if (codePoint < 0x20 || codePoint == '<' || codePoint == '>' || codePoint == '&' ||
                   codePoint == 0x7F || codePoint == 0x2028 || codePoint == 0x2029) {
            AppendUnicodeEscape(out, codePoint);
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out + "\"";
}

// Every byte of a name percent-encoded but the unreserved ASCII characters (letters, digits,
// "-", ".", "_", "~"), upper-case hex: plain ASCII that means one file in any URL and in any
// place of the page, and the key of a photograph in the page's address (the script brings any
// spelling of an address to this form before it looks a photograph up).
std::string AlbumUrlName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += c;
        } else {
            AppendPercentEncoded(out, byte);
        }
    }
    return out;
}

// "8.1 MB", "512 KB", "900 bytes": decimal units, as file managers show sizes.
std::string AlbumFileSize(std::uint64_t bytes) {
    char text[48];
    if (bytes >= 1000000) {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    } else if (bytes >= 1000) {
        std::snprintf(text, sizeof text, "%llu KB",
                      static_cast<unsigned long long>((bytes + 500) / 1000));
    } else {
        std::snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(bytes),
                      bytes == 1 ? "byte" : "bytes");
    }
    return text;
}

namespace {

// A relative address of a picture inside the album's folder, for an attribute, a srcset and the
// data block alike: every byte of the name but the unreserved ones percent-encoded, so that no
// comma or space can split a srcset candidate and nothing needs a reference in any of them.
std::string PictureHref(const AlbumPicture& picture) {
    return std::string("./") + kAlbumFolderName + "/" + AlbumUrlName(picture.file);
}

// An href the caller gave, for an attribute: nothing in it may end the attribute.
std::string HrefAttribute(std::string_view href) {
    std::string out;
    for (const char c : href) {
        const char* reference = CharacterReference(c);
        if (reference) {
            out += reference;
        } else {
            out += c;
        }
    }
    return out;
}

// The width a tile takes for each unit of its row's height: the smallest tile's aspect, the
// bound of kAlbumTileMaxAspect already in it; the photograph's own where it has no tile.
double TileAspect(const AlbumPhoto& photo) {
    const AlbumPicture* tile = photo.tiles.empty() ? nullptr : &photo.tiles.front();
    const double width = tile ? tile->width : photo.width;
    const double height = tile ? tile->height : photo.height;
    if (width <= 0 || height <= 0) return 1.0;
    return std::clamp(width / height, 1.0 / kAlbumTileMaxAspect,
                      static_cast<double>(kAlbumTileMaxAspect));
}

std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The row heights of the style sheet's grid: small screens, and from 600 px on. A tile's
// `sizes` is its width at its row's height; a row stretched to fill the width is a little
// taller, which the next density's tile covers.
constexpr int kPhoneRow = 110;
constexpr int kWideRow = 180;

std::string TileImage(const AlbumPhoto& photo, std::size_t index, double aspect) {
    const AlbumPicture& first = photo.tiles.front();
    std::string srcset;
    for (const AlbumPicture& tile : photo.tiles) {
        srcset += (srcset.empty() ? "" : ", ") + PictureHref(tile) + " " +
                  std::to_string(tile.width) + "w";
    }
    const std::string sizes = "(max-width: 599px) " + Fixed(aspect * kPhoneRow, 0) + "px, " +
                              Fixed(aspect * kWideRow, 0) + "px";
    return "<img src='" + PictureHref(first) + "' srcset='" + srcset + "' sizes='" + sizes +
           "' width='" + std::to_string(first.width) + "' height='" + std::to_string(first.height) +
           "' alt='" + TextOf(photo.name) + "'" + (index < kEagerTiles ? "" : " loading='lazy'") +
           " decoding='async'>";
}

// Whether the tile's own aspect is beyond the box it gets: a panorama or a strip, fitted into
// its box with room beside it.
bool IsStrip(const AlbumPhoto& photo, double aspect) {
    if (photo.tiles.empty() || photo.tiles.front().height <= 0) return false;
    const double own = static_cast<double>(photo.tiles.front().width) / photo.tiles.front().height;
    return own > aspect * 1.01 || own < aspect / 1.01;
}

void AddTile(TextPage& page, const AlbumPhoto& photo, std::size_t index) {
    const double aspect = TileAspect(photo);
    const std::string opening = std::string("<a class='tile") +
                                (IsStrip(photo, aspect) ? " strip" : "") + "' href='" +
                                PictureHref(photo.display) + "' data-i='" + std::to_string(index) +
                                "' style='--a:" + Fixed(aspect, 4) + "'>";
    if (photo.tiles.empty()) {
        page.push_back(opening + "<span class='bare'>" + TextOf(photo.name) + "</span></a>");
    } else {
        page.push_back(opening + TileImage(photo, index, aspect) + "</a>");
    }
}

// The name as the viewer shows it: control bytes as the replacement character, as in the
// page's text (the data block's string turns bytes that are no UTF-8 into it).
std::string ShownName(std::string_view name) {
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += kReplacement;
        } else {
            out += c;
        }
    }
    return out;
}

std::string PhotoData(const AlbumPhoto& photo) {
    const std::string original = "Original, " + std::to_string(photo.width) + " x " +
                                 std::to_string(photo.height) + ", " + AlbumFileSize(photo.bytes);
    return "{\"n\":" + AlbumJsonString(ShownName(photo.name)) + ",\"k\":\"" +
           AlbumUrlName(photo.name) + "\",\"d\":\"" + PictureHref(photo.display) +
           "\",\"w\":" + std::to_string(photo.display.width) +
           ",\"h\":" + std::to_string(photo.display.height) + ",\"o\":\"./" +
           AlbumUrlName(photo.name) + "\",\"s\":" + AlbumJsonString(original) +
           ",\"t\":" + AlbumJsonString(photo.taken) + "}";
}

void AddHeader(TextPage& page, const std::string& title, std::size_t count,
               const AlbumLinks& links) {
    page.push_back("<header>");
    page.push_back("<h1>" + TextOf(title) + "</h1>");
    std::string nav = "<nav>";
    const auto link = [&](const std::string& href, const char* text) {
        if (!href.empty()) nav += "<a href='" + HrefAttribute(href) + "'>" + text + "</a>";
    };
    link(links.parentAlbum, "Parent album");
    link(links.galleriesPage, "All galleries");
    link(links.gallery, "Frame gallery");
    page.push_back(nav + "</nav>");
    page.push_back("<p class='count'>" + std::to_string(count) +
                   (count == 1 ? " photograph" : " photographs") + "</p>");
    page.push_back("</header>");
}

void AddViewer(TextPage& page) {
    page.push_back(
        "<div id='viewer' class='viewer' role='dialog' aria-modal='true' "
        "aria-labelledby='v-name' hidden>");
    page.push_back(
        "<div class='vbar'><p class='vinfo'><span id='v-name' class='vname'></span> "
        "<span id='v-count'></span> <span id='v-taken'></span></p>"
        "<button type='button' id='v-close' aria-label='Close'>&#x2715;</button></div>");
    page.push_back("<div id='v-stage' class='stage'><img id='v-img' alt=''></div>");
    page.push_back(
        "<div class='vbar'><button type='button' id='v-prev' "
        "aria-label='Previous photo'>&#x2039;</button>"
        "<a id='v-original' class='original' href='#'></a>"
        "<button type='button' id='v-next' aria-label='Next photo'>&#x203A;</button>"
        "</div>");
    page.push_back("</div>");
}

}  // namespace

std::string AlbumPageText(const std::string& title, const std::vector<AlbumPhoto>& photos,
                          const AlbumLinks& links) {
    TextPage page;
    page.push_back("<!DOCTYPE html>");
    page.push_back("<html lang='en'>");
    page.push_back("<head>");
    page.push_back("<meta charset='utf-8'>");
    page.push_back("<meta name='generator' content='pixelquarry-cli album'>");
    page.push_back("<meta name='viewport' content='width=device-width, initial-scale=1'>");
    page.push_back("<title>" + TextOf(title) + "</title>");
    page.push_back(kAlbumStyleSheet);
    page.push_back("</head>");
    page.push_back("<body>");
    page.push_back("<main id='album'>");
    AddHeader(page, title, photos.size(), links);
    page.push_back("<div id='grid' class='grid'>");
    for (std::size_t k = 0; k < photos.size(); ++k) AddTile(page, photos[k], k);
    page.push_back("</div>");
    page.push_back("</main>");
    AddViewer(page);
    page.push_back("<script type='application/json' id='album-data'>[");
    for (std::size_t k = 0; k < photos.size(); ++k) {
        page.push_back(PhotoData(photos[k]) + (k + 1 < photos.size() ? "," : ""));
    }
    page.push_back("]</script>");
    page.push_back(kAlbumScript);
    page.push_back("</body>");
    page.push_back("</html>");
    return RenderTextPage(page);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares the runs of digits at the starts of `a` and `b` by their value, and moves both past
// them: -1, 0 or 1.
int CompareNumbers(std::string_view& a, std::string_view& b) {
    const auto take = [](std::string_view& text) {
        std::size_t end = 0;
        while (end < text.size() && IsDigit(text[end])) ++end;
        std::string_view run = text.substr(0, end);
        text.remove_prefix(end);
        while (run.size() > 1 && run.front() == '0') run.remove_prefix(1);
        return run;
    };
    const std::string_view x = take(a);
    const std::string_view y = take(b);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    const int order = x.compare(y);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// The natural order without its tie-break. A run of digits counts as one symbol, placed where
// its first digit would be among the other characters.
int NaturalCompare(std::string_view a, std::string_view b) {
    while (!a.empty() && !b.empty()) {
        if (IsDigit(a.front()) && IsDigit(b.front())) {
            const int order = CompareNumbers(a, b);
            if (order != 0) return order;
            continue;
        }
        const auto x = static_cast<unsigned char>(IsDigit(a.front()) ? '0' : Lower(a.front()));
        const auto y = static_cast<unsigned char>(IsDigit(b.front()) ? '0' : Lower(b.front()));
        if (x != y) return x < y ? -1 : 1;
        a.remove_prefix(1);
        b.remove_prefix(1);
    }
    return a.empty() == b.empty() ? 0 : a.empty() ? -1 : 1;
}

}  // namespace

bool AlbumOrder(const std::string& a, const std::string& b) {
    const int order = NaturalCompare(a, b);
    return order != 0 ? order < 0 : a < b;
}

}  // namespace pq
