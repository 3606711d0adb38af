/*
 * Turns album entries into a tab-separated text and back, tells whether an entry still matches the
 * files on disk, and makes the pictures' file names. ManifestText and ParseManifest mirror each
 * other field by field, so a change to one needs the same change in the other. Reading is strict:
 * one malformed field drops its whole line. The names PictureStem and PictureNames build must also
 * pass IsPictureName, or the entry is lost at the next reading.
 */
#include "run/AlbumStore.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>

#include <pixelquarry/TextCodes.h>

#include "files/FileIo.h"
#include "files/ProgramFolder.h"

namespace pq {
namespace {

// ParseManifest wants this exact first line, so changing the words makes it drop every entry
// written under the old ones.
constexpr const char kManifestMark[] = "pixelquarry album files 2";

// Fields are separated by tabs and entries by newlines, so those, every control byte, space
// and '%' are written as "%XX"; any other byte as it is.
std::string Escaped(const std::string& field) {
    std::string out;
    for (const char c : field) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f || c == '%') {
            AppendPercentEncoded(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

// Only uppercase digits count: "%2f" makes Unescaped fail.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// On false, `out` holds the part decoded so far, so the caller must drop it.
bool Unescaped(const std::string& field, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        // Both digits must lie inside the field: in "a%4" the '%' is at 1 and 1 + 2 reaches the
        // size 3, so it fails.
        if (i + 2 >= field.size()) return false;
        const int high = HexValue(field[i + 1]), low = HexValue(field[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// The number must fill the field: "12x" stops at 'x' and fails, as do a leading space or '+' and a
// value too large for T.
template <typename T>
bool Number(const std::string& field, T& value) {
    const char* end = field.data() + field.size();
    const auto [ptr, error] = std::from_chars(field.data(), end, value);
    return error == std::errc() && ptr == end && !field.empty();
}

// Empty parts are kept, so an empty date still holds its place among the fields. N separators give
// N + 1 parts, and an empty line gives one empty part.
std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = line.find(separator, from);
        parts.push_back(line.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

// A picture's file name as the album folder may hold it: what PictureNames makes.
bool IsPictureName(const std::string& name) {
    // With '/' and a leading '.' refused, a manifest line can only name a file directly in the
    // album folder.
    if (name.empty() || name.size() > 255 || name[0] == '.' || !name.ends_with(".jpg")) {
        return false;
    }
    for (const char c : name.substr(0, name.size() - 4)) {
        if (!PlainNameByte(c) && c != '~') return false;
    }
    return true;
}

// "YYYY-MM-DD HH:MM" as ExifDateTaken gives it, or empty: the page shows it as it is.
bool IsDateTaken(const std::string& taken) {
    if (taken.empty()) return true;
    // A '0' here stands for any digit and other characters for themselves. Only the shape is
    // checked, so "9999-99-99 99:99" passes.
    const char form[] = "0000-00-00 00:00";
    if (taken.size() != sizeof form - 1) return false;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const bool digit = taken[i] >= '0' && taken[i] <= '9';
        if (form[i] == '0' ? !digit : taken[i] != form[i]) return false;
    }
    return true;
}

bool ParseEntry(const std::vector<std::string>& fields, AlbumEntry& entry) {
    // photo, bytes, modified, recipe, width, height, taken, then per picture: file, width,
    // height, bytes, inode, modified.
    constexpr std::size_t kPhotoFields = 7, kPictureFields = 6;
    // At least a display copy and one tile: 7 + 2 * 6 = 19 fields, then 25, 31 and so on.
    if (fields.size() < kPhotoFields + 2 * kPictureFields ||
        (fields.size() - kPhotoFields) % kPictureFields != 0) {
        return false;
    }
    AlbumPhoto& photo = entry.photo;
    if (!Unescaped(fields[0], photo.name) || !Number(fields[1], photo.bytes) ||
        !Number(fields[2], entry.modified) || !Unescaped(fields[3], entry.recipe) ||
        !Number(fields[4], photo.width) || !Number(fields[5], photo.height) ||
        !Unescaped(fields[6], photo.taken) || photo.width <= 0 || photo.height <= 0 ||
        !IsDateTaken(photo.taken)) {
        return false;
    }
    // The first group is the display copy and later ones are tiles, so files[0] belongs to the
    // display copy and files[i] to tiles[i - 1].
    for (std::size_t i = kPhotoFields; i < fields.size(); i += kPictureFields) {
        AlbumPicture picture;
        OwnFile file;
        if (!Unescaped(fields[i], picture.file) || !IsPictureName(picture.file) ||
            !Number(fields[i + 1], picture.width) || !Number(fields[i + 2], picture.height) ||
            picture.width <= 0 || picture.height <= 0 || !Number(fields[i + 3], file.bytes) ||
            !Number(fields[i + 4], file.inode) || !Number(fields[i + 5], file.modified)) {
            return false;
        }
        (i == kPhotoFields ? photo.display : photo.tiles.emplace_back()) = picture;
        entry.files.push_back(file);
    }
    return true;
}

// The hash becomes part of file names, so it must come out the same in every run, which std::hash
// does not promise.
std::uint64_t NameHash(const std::string& name) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

// The quality and the averaging are plain words here, so a change to how pictures are made must be
// repeated in this text, or --update keeps the old ones.
std::string AlbumRecipe(std::int32_t longest) {
    std::string recipe = "display " + std::to_string(longest) + ", quality 85, tiles";
    for (const std::int32_t height : kAlbumTileHeights) recipe += " " + std::to_string(height);
    return recipe + " within " + std::to_string(kAlbumTileMaxAspect) + ":1, area average";
}

std::string ManifestText(const std::vector<AlbumEntry>& entries) {
    std::string text = std::string(kManifestMark) + "\n";
    for (const AlbumEntry& entry : entries) {
        const AlbumPhoto& photo = entry.photo;
        std::string line = Escaped(photo.name) + "\t" + std::to_string(photo.bytes) + "\t" +
                           std::to_string(entry.modified) + "\t" + Escaped(entry.recipe) + "\t" +
                           std::to_string(photo.width) + "\t" + std::to_string(photo.height) +
                           "\t" + Escaped(photo.taken);
        // Index 0 is the display copy, hence `<=`. A picture without a recorded file status is not
        // written.
        for (std::size_t i = 0; i <= photo.tiles.size() && i < entry.files.size(); ++i) {
            const AlbumPicture& picture = i == 0 ? photo.display : photo.tiles[i - 1];
            const OwnFile& file = entry.files[i];
            line += "\t" + Escaped(picture.file) + "\t" + std::to_string(picture.width) + "\t" +
                    std::to_string(picture.height) + "\t" + std::to_string(file.bytes) + "\t" +
                    std::to_string(file.inode) + "\t" + std::to_string(file.modified);
        }
        text += line + "\n";
    }
    return text;
}

std::map<std::string, AlbumEntry> ParseManifest(const std::string& text) {
    std::map<std::string, AlbumEntry> entries;
    std::vector<std::string> lines = Split(text, '\n');
    if (lines.empty() || lines[0] != kManifestMark) return entries;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        AlbumEntry entry;
        if (ParseEntry(Split(lines[i], '\t'), entry)) {
            // std::move is only a cast here: the map copies the name as its key before the entry
            // is moved. A later line for the same photograph replaces the earlier one.
            entries[entry.photo.name] = std::move(entry);
        }
    }
    return entries;
}

// The order matches entry.files. The display copy's name comes twice when it also serves as a
// tile.
std::vector<std::string> EntryFiles(const AlbumEntry& entry) {
    std::vector<std::string> files{entry.photo.display.file};
    for (const AlbumPicture& tile : entry.photo.tiles) files.push_back(tile.file);
    return files;
}

// Compares sizes, times and inodes without reading any picture, and starts with the recipe, which
// needs no disk access.
bool AlbumUpToDate(int folderFd, int albumFd, const std::string& name, const AlbumEntry& entry,
                   const std::string& recipe) {
    if (entry.recipe != recipe) return false;
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) return false;
    // Any difference counts, so a photograph replaced by an older one is made again too.
    if (static_cast<std::uint64_t>(st.st_size) != entry.photo.bytes ||
        ModifiedNanoseconds(st) != entry.modified)
        return false;
    const std::vector<std::string> files = EntryFiles(entry);
    if (files.size() != entry.files.size()) return false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (OwnFileStatus(albumFd, files[i]) != entry.files[i]) return false;
    }
    return true;
}

// '~' is left out because it marks an escaped byte in PictureStem. IsPictureName uses this list
// too, so taking a byte off it makes listed names that hold it unreadable.
bool PlainNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// ".a b.jpg" becomes "~2Ea~20b.jpg": the first '.' is escaped, the later one stays.
std::string PictureStem(const std::string& photoName) {
    std::string stem;
    for (const char c : photoName) {
        if (PlainNameByte(c) && (c != '.' || !stem.empty())) {
            stem += c;
            continue;
        }
        char hex[4];
        std::snprintf(hex, sizeof hex, "~%02X", static_cast<unsigned char>(c));
        stem += hex;
    }
    // Well below NAME_MAX (255) with the longest ending a run adds ("~NNNN_t3.jpg").
    constexpr std::size_t kLongestStem = 200;
    if (stem.size() <= kLongestStem) return stem;
    // Cut before a "~XX" that the cut would split.
    std::size_t cut = 160;
    // The last two bytes kept are at 159 and 158. A '~' at 159 moves the cut to 159, one at 158 to
    // 158; an escape starting at 157 just fits.
    if (stem[cut - 1] == '~') {
        cut -= 1;
    } else if (stem[cut - 2] == '~') {
        cut -= 2;
    }
    char hash[20];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(NameHash(photoName)));
    // The hash covers the whole name, so long names with the same beginning still differ. The
    // result has at most 160 + 2 + 16 = 178 bytes, and "~~" cannot occur in an uncut stem.
    return stem.substr(0, cut) + "~~" + hash;
}

// Stem "a.jpg", count 3 and attempt 1 give "a.jpg~1_d.jpg", "a.jpg~1_t1.jpg" and "a.jpg~1_t2.jpg".
std::vector<std::string> PictureNames(const std::string& stem, std::size_t count, int attempt) {
    const std::string base = attempt > 0 ? stem + "~" + std::to_string(attempt) : stem;
    std::vector<std::string> names{base + "_d.jpg"};
    for (std::size_t i = 1; i < count; ++i)
        names.push_back(base + "_t" + std::to_string(i) + ".jpg");
    return names;
}

}  // namespace pq
