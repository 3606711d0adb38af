// Fuzzes the page builders with random photo names, colour texts and layouts.
//
// The names are the hostile part: a folder someone else filled can hold any bytes in a name.
// Each cell names its photo in two URLs, and a browser must end up asking for exactly that
// file: no byte of the name may end the attribute, start markup, become a query or fragment,
// or be rewritten by the URL parser (backslash, tab, line breaks). The check reads each URL
// the way a browser does (HTML character references, then percent-encoding) and requires the
// name back, byte for byte. The album page is held to the same for every tile's link, picture
// and srcset candidate, and for the addresses in its data block, which must also stay inside
// its script element and the whole page valid UTF-8.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pixelquarry/GallerySettings.h>

#include "pages/AlbumPage.h"
#include "pages/Pages.h"
#include "pages/TextPage.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view name, std::string_view line) {
    std::fprintf(stderr, "pages_fuzzer: %s\n  name (%zu bytes):", what, name.size());
    for (unsigned char c : name) std::fprintf(stderr, " %02X", c);
    std::fprintf(stderr, "\n  line: %.*s\n", static_cast<int>(line.size()), line.data());
    std::abort();
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Resolves the character references a page may use for a name's bytes. Anything else after
// "&" is a raw ampersand of the name, which the browser would keep or misread.
std::optional<std::string> DecodeCharacterReferences(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] != '&') {
            out += value[i++];
            continue;
        }
        const std::size_t semicolon = value.find(';', i);
        if (semicolon == std::string_view::npos) return std::nullopt;
        const std::string_view entity = value.substr(i + 1, semicolon - i - 1);
        if (entity == "amp") {
            out += '&';
        } else if (entity == "lt") {
            out += '<';
        } else if (entity == "gt") {
            out += '>';
        } else if (entity == "quot") {
            out += '"';
        } else if (entity == "apos") {
            out += '\'';
        } else if (entity.size() >= 2 && entity[0] == '#') {
            unsigned long code = 0;
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const std::string digits(entity.substr(hex ? 2 : 1));
            if (digits.empty() || digits.size() > 6) return std::nullopt;
            char* end = nullptr;
            code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            if (*end != '\0' || code == 0 || code > 0x7E) return std::nullopt;
            out += static_cast<char>(code);
        } else {
            return std::nullopt;
        }
        i = semicolon + 1;
    }
    return out;
}

// What a browser would ask the server or the file system for: the URL after character
// references are resolved, with its percent-escapes decoded. A byte that the URL parser
// removes or treats as structure (space at the ends, tab, line breaks, "\\", "#", "?", "&",
// or anything not printable ASCII) fails the check instead.
void CheckUrl(std::string_view line, std::string_view prefix, std::string_view suffix,
              std::string_view name) {
    if (line.size() < prefix.size() + suffix.size() || line.substr(0, prefix.size()) != prefix ||
        line.substr(line.size() - suffix.size()) != suffix) {
        Fail("cell line has the wrong frame", name, line);
    }
    const std::string_view value =
        line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'' || c == '"' || c == '<' || c == '>' || c == '\\' || byte < 0x20 ||
            byte >= 0x7F) {
            Fail("raw quote, angle bracket, backslash, control or non-ASCII byte in a cell URL",
                 name, line);
        }
    }
    const std::optional<std::string> url = DecodeCharacterReferences(value);
    if (!url) Fail("raw ampersand in a cell URL", name, line);
    std::string requested;
    for (std::size_t i = 0; i < url->size(); ++i) {
        const char c = (*url)[i];
        if (c == '#' || c == '?' || c == '&' || c == '\\') {
            Fail("a name's byte becomes URL structure", name, line);
        }
        if (c == '%') {
            if (i + 2 >= url->size() || !IsHex((*url)[i + 1]) || !IsHex((*url)[i + 2])) {
                Fail("a percent sign that is no escape", name, line);
            }
            requested += static_cast<char>(HexValue((*url)[i + 1]) * 16 + HexValue((*url)[i + 2]));
            i += 2;
        } else {
            requested += c;
        }
    }
    if (requested != name) Fail("the URL names another file", name, line);
}

std::string TakeName(FuzzedDataProvider& data) {
    // A listed name always ends in ".jpg" in some letter case; the rest is any bytes but "/"
    // and NUL, which no file name holds.
    std::string name = data.ConsumeRandomLengthString(64);
    std::string clean;
    for (char c : name) {
        if (c != '/' && c != '\0') clean += c;
    }
    static const char* const kExtensions[] = {".jpg", ".JPG", ".Jpg", ".jPg"};
    return clean + kExtensions[data.ConsumeIntegralInRange<int>(0, 3)];
}

// The value of the attribute `name` in `line`, from after "name='" to the next quote.
std::string_view Attribute(std::string_view line, std::string_view name, std::string_view who) {
    const std::string opening = " " + std::string(name) + "='";
    const std::size_t start = line.find(opening);
    if (start == std::string_view::npos) Fail("an attribute is missing", who, line);
    const std::size_t from = start + opening.size();
    const std::size_t end = line.find('\'', from);
    if (end == std::string_view::npos) Fail("an attribute is not closed", who, line);
    return line.substr(from, end - from);
}

bool ValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
        if (length == 0 || at + length > text.size()) return false;
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[at + k]);
            if ((byte & 0xC0) != 0x80) return false;
            code = (code << 6) | (byte & 0x3F);
        }
        static const std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        at += length;
    }
    return true;
}

// The JSON string after `key` in a line of the data block, which holds only ASCII escapes of
// a name's bytes: its value as written.
std::string_view JsonField(std::string_view line, std::string_view key, std::string_view who) {
    const std::string opening = "\"" + std::string(key) + "\":\"";
    const std::size_t start = line.find(opening);
    if (start == std::string_view::npos) Fail("a data field is missing", who, line);
    const std::size_t from = start + opening.size();
    const std::size_t end = line.find('"', from);
    if (end == std::string_view::npos) Fail("a data field is not closed", who, line);
    return line.substr(from, end - from);
}

void CheckAlbum(const std::vector<std::string>& names, FuzzedDataProvider& data) {
    std::vector<pq::AlbumPhoto> photos;
    for (const std::string& name : names) {
        pq::AlbumPhoto photo;
        photo.name = name;
        photo.width = data.ConsumeIntegralInRange<std::int32_t>(1, 30000);
        photo.height = data.ConsumeIntegralInRange<std::int32_t>(1, 30000);
        photo.taken = data.ConsumeRandomLengthString(20);
        photo.display = {"d" + name, photo.width, photo.height};
        for (const char* tile : {"a", "b", "c"}) photo.tiles.push_back({tile + name, 30, 20});
        photos.push_back(std::move(photo));
    }
    const std::string title = data.ConsumeRandomLengthString(40);
    const std::string page = pq::AlbumPageText(title, photos, {});
    if (!ValidUtf8(page)) Fail("the album page is not valid UTF-8", title, "");
    std::vector<std::string_view> tiles;
    std::vector<std::string_view> records;
    std::string_view rest = page;
    bool inData = false;
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
        if (line.rfind("<a class='tile", 0) == 0) tiles.push_back(line);
        if (line == "]</script>") inData = false;
        if (inData) records.push_back(line);
        if (line == "<script type='application/json' id='album-data'>[") inData = true;
    }
    if (tiles.size() != names.size() || records.size() != names.size()) {
        Fail("the album has a tile or a record too many or too few", title, "");
    }
    const std::string own = std::string("./") + pq::kAlbumFolderName + "/";
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[k];
        const std::string_view tile = tiles[k];
        const std::string_view href = Attribute(tile, "href", name);
        CheckUrl(href, "", "", own + "d" + name);
        CheckUrl(Attribute(tile, "src", name), "", "", own + "a" + name);
        std::string_view srcset = Attribute(tile, "srcset", name);
        for (const char* prefix : {"a", "b", "c"}) {
            const std::size_t space = srcset.find(' ');
            if (space == std::string_view::npos) Fail("a srcset candidate is cut", name, tile);
            CheckUrl(srcset.substr(0, space), "", "", own + prefix + name);
            const std::size_t comma = srcset.find(", ");
            srcset.remove_prefix(comma == std::string_view::npos ? srcset.size() : comma + 2);
        }
        const std::string_view record = records[k];
        if (record.find('<') != std::string_view::npos ||
            record.find('>') != std::string_view::npos)
            Fail("an angle bracket in the data block", name, record);
        CheckUrl(JsonField(record, "d", name), "", "", own + "d" + name);
        CheckUrl(JsonField(record, "o", name), "", "", "./" + name);
        CheckUrl(JsonField(record, "k", name), "", "", name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    pq::GallerySettings settings;
    settings.layout = static_cast<pq::FrameLayout>(data.ConsumeIntegralInRange<int>(0, 3));
    settings.width = data.ConsumeIntegral<std::int32_t>();
    settings.height = data.ConsumeIntegral<std::int32_t>();
    for (std::string* colour :
         {&settings.text, &settings.bgcolor, &settings.link, &settings.vlink, &settings.alink}) {
        *colour = data.ConsumeRandomLengthString(16);
    }
    std::vector<std::string> names;
    const int count = data.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < count; ++i) names.push_back(TakeName(data));

    pq::TextPage frame;
    pq::AddFramePage(frame, settings.layout, settings.width, settings.height);
    pq::TextPage viewer;
    pq::AddViewerPage(viewer, settings);

    pq::TextPage thumbs;
    pq::AddThumbsOpening(thumbs, settings);
    const bool vertical =
        settings.layout == pq::FrameLayout::Left || settings.layout == pq::FrameLayout::Right;
    const std::size_t perCell = vertical ? 7 : 5;
    for (const std::string& name : names) {
        const std::size_t first = thumbs.size();
        pq::AddThumbsCell(thumbs, settings.layout, name);
        if (thumbs.size() != first + perCell) Fail("a cell of the wrong length", name, "");
        const std::size_t link = first + (vertical ? 2 : 1);
        CheckUrl(thumbs[link], "<A HREF='thumb_info.html?filename=", "' target='viewer'>", name);
        CheckUrl(thumbs[link + 1], "<IMG SRC='", "' BORDER='0'>", "thumb_" + name);
    }
    pq::AddThumbsClosing(thumbs, settings.layout);
    if (thumbs.size() != 16 + perCell * names.size()) Fail("a page of the wrong length", "", "");
    // The colour texts go in exactly as typed.
    if (thumbs[2] != " TEXT='#" + settings.text + "'" ||
        thumbs[3] != " BGCOLOR='#" + settings.bgcolor + "'") {
        Fail("a colour text was changed", settings.text, thumbs[2]);
    }
    const std::string rendered = pq::RenderTextPage(thumbs);
    if (rendered.size() < 2 || rendered.substr(rendered.size() - 2) != "\r\n") {
        Fail("the page does not end with CR LF", "", "");
    }
    CheckAlbum(names, data);
    return 0;
}
