#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pq {

// The folder's own JPEG files as a run sees them: regular files (a link to one counts)
// whose names end in ".jpg" in any letter case, names beginning with "." left out as
// hidden, in collation order. Names are the bytes as stored.
std::vector<std::string> ListJpegFiles(int dirFd);

// Sorts names without regard to letter case by the user's collation (LC_COLLATE); names
// that compare equal are ordered by their bytes, so the order is total and repeatable.
void SortByCollation(std::vector<std::string>& names);

// True for what an earlier run wrote (thumbnails, the banner picture) and anything whose
// name merely contains "THUMB_" or "PIXELQUARRY" in any letter case. Compares ASCII letters
// only, so the test behaves the same under every locale.
bool IsSkippedName(std::string_view name);

}  // namespace pq
