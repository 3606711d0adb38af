#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/ProgramFolder.h"
#include "pages/AlbumPage.h"

namespace pq {

// The album folder's manifest (kAlbumManifestName). Only files it lists are ever replaced or
// removed; any other name in the folder is left alone and never used.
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

// Whether the entry's files are the very files written and were made from photograph `name` as
// it is now, by `recipe`.
bool AlbumUpToDate(int folderFd, int albumFd, const std::string& name, const AlbumEntry& entry,
                   const std::string& recipe);

// Whether a byte may stand as it is in a picture's name: letters, digits, '_', '-' and '.'.
bool PlainNameByte(char c);

// The photograph's name with other bytes (and a leading '.') as "~XX", hashed when long; never
// starts with "." nor holds "/". Stems may clash: AlbumNames tells them apart.
std::string PictureStem(const std::string& photoName);

// "STEM_d.jpg", "STEM_t1.jpg"... for `count` pictures; "STEM~N_..." for attempt N > 0.
std::vector<std::string> PictureNames(const std::string& stem, std::size_t count, int attempt);

}  // namespace pq
