#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <pixelquarry/UniqueFd.h>

namespace pq {

class FolderList;

// The folders of one request, in the order their galleries are made, and how each is reached.
// Made once, when the request begins, from what the user chose; writes nothing.
// GalleryRun::ProcessRequest runs one. Threads and lifetimes: docs/ARCHITECTURE.md.
class FolderSet {
  public:
    // The folder alone (the command line's FOLDER), opened by its path at its turn.
    static FolderSet OneFolder(const std::string& path);

    // The folders of the window's Create request, the folder list read now. Not recursive: the
    // current folder, whichever entry is selected. Recursive: each entry's path from the
    // selected entry to the last one, in list order. With no entry selected a recursive
    // request fails with "List index out of bounds (N)", N being the number of entries, before
    // any folder.
    static FolderSet FromFolderList(const FolderList& folderList, bool recursive);

    // `root` and every folder below it, listed now: each folder followed by its subfolders (and
    // theirs) in the folder list's order, before its next sibling. Real folders only (a link is
    // never followed), hidden ones and all below them left out, paths spelled as the folder
    // list spells them. A folder whose subfolders cannot be read is kept without them and fails
    // at its turn with what the listing met. Fails with the input/output message when `root`
    // is not a folder.
    static FolderSet WholeTree(const std::string& root);

    // Share `index` of `count` (index < count) of this set's folders, so that `count` processes
    // (an array job's tasks, machines) each run one share of a request: the shares are disjoint
    // and together hold every folder of the set, each keeps the set's order, and which share a
    // folder goes to depends only on the folders' paths and their photographs, never on the
    // order, time or machine the shares are made in. Every folder is opened and its
    // photographs counted now (CountPhotographs: one reading of it, no photograph opened; a
    // folder that cannot be entered counts none and fails at its turn in its share). The
    // folders are taken by photograph count, largest first, equal counts in the byte order of
    // their paths, and each goes to the share with the fewest photographs so far, then the
    // fewest folders, then the lowest index; so no share holds more photographs than another
    // by more than the largest folder holds. The other shares' folders stay in the set as way
    // points, opened only to reach the folders below them.
    FolderSet Share(std::size_t index, std::size_t count) const;

    // The paths of the folders, in the order the request runs them; empty when a recursive
    // request has no selected entry.
    std::vector<std::string> Paths() const;

  private:
    friend class FolderWalk;  // opens the folders, see request/FolderWalk.h

    static constexpr std::size_t kAnchor = static_cast<std::size_t>(-1);

    // One folder: its path as shown, the folder it is opened from (an index in folders_, or
    // kAnchor) and its name there, empty for the anchor itself.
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
    // The one folder reached by its path: `anchor_` when the set was listed through it (a
    // tree's root), else opened from `anchorPath_` at the first folder's turn.
    std::string anchorPath_;
    std::shared_ptr<const UniqueFd> anchor_;
    std::exception_ptr failure_;  // thrown before any folder
};

}  // namespace pq
