#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/ProgramFolder.h"
#include "pages/AlbumPage.h"

namespace pq {

// What the album folder holds, as the program wrote it: a small text file of its own
// (kAlbumManifestName) that lists, per photograph, the files made for it and what they were
// made from. --update keeps what it lists when the photograph is unchanged, and only what it
// lists is ever replaced or removed: a file in the album folder that it does not name (put
// there by someone else, or a link) is left alone, and its name is not used.
inline constexpr const char kAlbumManifestName[] = "manifest.txt";

struct AlbumEntry {
    AlbumPhoto photo;            // as the page shows it; display and tiles name its files
    std::int64_t modified = 0;   // the photograph's time when its pictures were made, in ns
    std::string recipe;          // AlbumRecipe of the run that made them
    std::vector<OwnFile> files;  // as written: the display copy, then each tile
};

// How a run makes pictures: a change of any part makes them all again.
std::string AlbumRecipe(std::int32_t longest);

// The manifest's text, and the entries of a text (only well-formed lines; nothing for a text
// that is not a manifest).
std::string ManifestText(const std::vector<AlbumEntry>& entries);
std::map<std::string, AlbumEntry> ParseManifest(const std::string& text);

// Every file an entry names: its display copy, then its tiles.
std::vector<std::string> EntryFiles(const AlbumEntry& entry);

// Whether the entry's files are in the album folder as it lists them (regular files of their
// own, each the very file written: its inode, size and time) and the photograph `name` in the
// folder is the one they were made from (same size and time), made by `recipe`.
bool AlbumUpToDate(int folderFd, int albumFd, const std::string& name, const AlbumEntry& entry,
                   const std::string& recipe);

// Whether a byte may stand as it is in a picture's name: letters, digits, '_', '-' and '.'.
bool PlainNameByte(char c);

// The stem of a photograph's picture names: its name with every byte but letters, digits,
// '_', '-' and '.' (but a first one) written as "~XX" (so a stem never starts with "." and
// has no "/"), cut and ended
// with a hash of the whole name when that would be long. Names differ only when stems might
// not; AlbumNames makes them different.
std::string PictureStem(const std::string& photoName);

// The names of a photograph's `count` pictures (display copy, then tiles) for stem
// candidate `attempt`: "STEM_d.jpg", "STEM_t1.jpg"..., with "~N" after the stem for
// attempt N > 0.
std::vector<std::string> PictureNames(const std::string& stem, std::size_t count, int attempt);

}  // namespace pq
