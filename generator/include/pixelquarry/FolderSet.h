#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <pixelquarry/UniqueFd.h>

namespace pq {

class FolderList;

// The folders of one request, in run order, and how each is reached; writes nothing. How they
// are opened: "A request's run" in docs/ARCHITECTURE.md.
class FolderSet {
  public:
    // The folder alone (the command line's FOLDER), opened by its path at its turn.
    static FolderSet OneFolder(const std::string& path);

    // The window's Create: the current folder, or (recursive) the selected entry to the last.
    // Recursive with none selected fails with "List index out of bounds (N)" before any folder.
    static FolderSet FromFolderList(const FolderList& folderList, bool recursive);

    // `root` and every real, unhidden folder below it, depth first in folder-list order. Throws
    // the input/output message when `root` is not a folder.
    static FolderSet WholeTree(const std::string& root);

    // Share `index` of `count` (index < count): disjoint shares, together the whole set, each in
    // set order, split by photograph counts taken now, the same on every machine.
    FolderSet Share(std::size_t index, std::size_t count) const;

    // In run order; empty when a recursive request has no selected entry.
    std::vector<std::string> Paths() const;

  private:
    friend class FolderWalk;  // opens the folders, see request/FolderWalk.h

    static constexpr std::size_t kAnchor = static_cast<std::size_t>(-1);

    // Its path as shown, the folder it opens from (index or kAnchor), its name there.
    struct Folder {
        std::string path;
        std::size_t parent = kAnchor;
        std::string name;
        std::exception_ptr failure;  // met while listing it, thrown at its turn
        bool turn = true;            // run by the request; false for a way point of a share
    };

    FolderSet() = default;
    // The photographs of each folder the request runs, in its order.
    std::vector<std::size_t> PhotographCounts() const;

    std::vector<Folder> folders_;
    // The folder reached by its path: kept open for a tree, else opened at the first turn.
    std::string anchorPath_;
    std::shared_ptr<const UniqueFd> anchor_;
    std::exception_ptr failure_;  // thrown before any folder
};

}  // namespace pq
