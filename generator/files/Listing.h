#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pq {

// Regular files (or links to one) named *.jpg or *.jpeg in any case, hidden names left out, in
// collation order.
std::vector<std::string> ListJpegFiles(int dirFd);

// Pictures a gallery leaves out (HEIC, PNG, raw, .jpe...), told by name alone.
struct OtherPictures {
    std::size_t count = 0;
    std::vector<std::string> kinds;  // their extensions in lower case, each once, sorted
};

// The JPEG files as above, and the other pictures counted into `others` on the same reading.
std::vector<std::string> ListJpegFiles(int dirFd, OtherPictures& others);

// ListJpegFiles less IsSkippedName, counted without sorting.
std::size_t CountPhotographs(int dirFd);

// The lower-case extension of a picture kind a gallery leaves out, or empty.
std::string OtherPictureKind(std::string_view name);

// Case-blind LC_COLLATE order, ties broken by bytes so the order is total.
void SortByCollation(std::vector<std::string>& names);

// True for names containing "THUMB_" or "PIXELQUARRY" in any case (ASCII only, locale-blind).
bool IsSkippedName(std::string_view name);

// Where a listing has just been taken.
enum class ListingStep { Photos, Subfolders, FolderTree };

// Tests only, never set by the program: called right after each listing with its folder's path.
using ListingHook = void (*)(ListingStep step, const std::string& folderPath);
inline ListingHook gAfterListingHook = nullptr;

}  // namespace pq
