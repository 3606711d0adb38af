#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pq {

// The folder's own JPEG files as a run sees them: regular files (a link to one counts)
// whose names end in ".jpg" or ".jpeg" in any letter case, names beginning with "." left out
// as hidden, in collation order. Names are the bytes as stored.
std::vector<std::string> ListJpegFiles(int dirFd);

// Files of other picture kinds beside the JPEG files, which a gallery leaves out: a phone's
// HEIC photos, PNG, WebP, TIFF, GIF, camera raw files, JPEGs named .jpe or .jfif. Told by name
// alone.
struct OtherPictures {
    std::size_t count = 0;
    std::vector<std::string> kinds;  // their extensions in lower case, each once, sorted
};

// The JPEG files as above, and the other pictures counted into `others` on the same reading.
std::vector<std::string> ListJpegFiles(int dirFd, OtherPictures& others);

// The photographs a run of the folder makes thumbnails of, counted from one reading of it: the
// JPEG files as above less those of IsSkippedName, whatever their size or kind. Unsorted, so
// that counting every folder of a large tree costs only its directory reads.
std::size_t CountPhotographs(int dirFd);

// The lower-case extension of a picture kind a gallery leaves out, or empty.
std::string OtherPictureKind(std::string_view name);

// Sorts names without regard to letter case by the user's collation (LC_COLLATE); names
// that compare equal are ordered by their bytes, so the order is total and repeatable.
void SortByCollation(std::vector<std::string>& names);

// True for what an earlier run wrote (thumbnails, the banner picture) and anything whose
// name merely contains "THUMB_" or "PIXELQUARRY" in any letter case. Compares ASCII letters
// only, so the test behaves the same under every locale.
bool IsSkippedName(std::string_view name);

// Where a listing has just been taken: a folder run's photos, the folder list's subfolders of
// its current folder, or a whole folder tree.
enum class ListingStep { Photos, Subfolders, FolderTree };

// A seam for tests only, never set by the program: when set, it is called right after each
// listing with the listed folder's path, so that a test can change the folder at exactly the
// moment another process might (a photo or a subfolder swapped between listing and use).
using ListingHook = void (*)(ListingStep step, const std::string& folderPath);
inline ListingHook gAfterListingHook = nullptr;

}  // namespace pq
