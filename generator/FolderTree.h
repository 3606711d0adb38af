#pragma once

#include <string>
#include <vector>

namespace pq {

// `root` and every folder below it, depth first: each folder is followed by its subfolders
// (and theirs) in the folder list's order, before its next sibling. Subfolders are what the
// folder list shows: real folders only, so a link to a folder is never followed and the walk
// cannot loop or leave the tree; hidden folders (names beginning with ".") and everything
// below them are left out.
//
// A folder whose subfolders cannot be read is kept, without anything below it: the run that
// enters it fails in its turn, after the folders before it are done, as a recursive request
// of the window does. Fails with the input/output message when `root` is not a folder.
// Paths are spelled as the folder list spells them (canonical, no trailing "/").
std::vector<std::string> FolderTree(const std::string& root);

}  // namespace pq
