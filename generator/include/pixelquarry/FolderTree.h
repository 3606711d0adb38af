#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "pixelquarry/UniqueFd.h"

namespace pq {

// One folder of a tree: its path as shown to the user, its own name inside its parent (empty
// for the root) and how deep below the root it lies (0 for the root).
struct TreeFolder {
    std::string path;
    std::string name;
    std::size_t depth = 0;
};

// `root` and every folder below it, depth first: each folder is followed by its subfolders
// (and theirs) in the folder list's order, before its next sibling. Subfolders are what the
// folder list shows: real folders only, so a link to a folder is never followed and the walk
// cannot loop or leave the tree; hidden folders (names beginning with ".") and everything
// below them are left out.
//
// The tree is listed when it is made, each folder opened relative to its parent. A folder
// whose subfolders cannot be read is kept, without anything below it: the visit fails in its
// turn with the failure met while listing it (also when a later try would succeed), after the
// folders before it are done, as a recursive request of the window does. Fails with the
// input/output message when `root` is not a folder. Paths are spelled as the folder list spells
// them (canonical, no trailing "/").
class FolderTree {
  public:
    explicit FolderTree(const std::string& root);

    const std::vector<TreeFolder>& Folders() const { return folders_; }
    std::vector<std::string> Paths() const;

    // Opens the folders in order and calls `visit` with each one's index in Folders() and its
    // handle, valid during the call. The root keeps the handle it was listed through; every
    // other folder is opened relative to its parent's handle without following a link, so a
    // folder swapped for a link (or a file) since the listing is passed over with everything
    // below it, and nothing can lead the visit outside the tree. A folder that cannot be
    // entered any more fails with the input/output message. Failures of `visit` pass through.
    void Visit(const std::function<void(std::size_t index, int folderFd)>& visit) const;

    // Opens the folder at `index` in Folders() apart from a visit, as Visit would reach it: from
    // the root, each folder on the way relative to its parent without following a link. An
    // empty handle when one of them is no longer a real folder; the input/output message when
    // one cannot be entered.
    UniqueFd Open(std::size_t index) const;

  private:
    UniqueFd root_;
    std::vector<TreeFolder> folders_;
    // For each folder, the failure met while listing its subfolders or entering it, if any.
    std::vector<std::exception_ptr> failures_;
};

}  // namespace pq
