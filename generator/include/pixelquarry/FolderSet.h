#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pixelquarry/UniqueFd.h>

namespace pq {

class FolderList;

// One folder a request will pass to GalleryRun::ProcessFolder, as a plan: its path and how to
// open it ahead of its turn, never following a link (as the request itself opens it). An empty
// handle, a failure or no function at all: nothing is started for it early.
struct PlannedFolder {
    std::string path;
    std::function<UniqueFd()> open;
};

// The folders of one request, in the order their galleries are made, and the way the request
// reaches each of them. A set is made once, when the request begins, from what the user chose;
// it writes nothing. GalleryRun::ProcessRequest runs one.
//
// The folders are opened at their turn: the first by its path, each later one relative to its
// parent's handle without following a link. A folder that cannot be entered fails with the
// input/output message; one that is no longer a real folder (swapped for a link since the set
// was made) is passed over with the folders below it, so a request can never be led out of
// the tree it was pointed at.
class FolderSet {
  public:
    // The folder alone (the command line's FOLDER), opened by its path at its turn.
    static FolderSet OneFolder(const std::string& path);

    // The folders of the window's Create request, the folder list read now. Not recursive: the
    // current folder, whichever entry is selected. Recursive: each entry's path from the
    // selected entry to the last one, in list order; the subfolders of the current folder can
    // be opened ahead of their turn. With no entry selected a recursive request fails with
    // "List index out of bounds (N)", N being the number of entries, before any folder.
    static FolderSet FromFolderList(const FolderList& folderList, bool recursive);

    // `root` and every folder below it, depth first, listed now (see FolderTree, whose
    // failures this passes on); each can be opened ahead of its turn.
    static FolderSet WholeTree(const std::string& root);

    // The paths of the folders, in the order the request runs them; empty when a recursive
    // request has no selected entry.
    const std::vector<std::string>& Paths() const { return paths_; }

    // The folders with the way to open each ahead of its turn, for GalleryRun::PlanFolders.
    // The functions share the set's own handles, so they stay valid after the set is gone.
    std::vector<PlannedFolder> Plan() const;

    // Opens the folders in order and calls `visit` with each one's place in Paths(), its path
    // and its handle, valid during the call. Failures of `visit` pass through and end the walk.
    using Visitor = std::function<void(std::size_t index, const std::string& path, int folderFd)>;
    void Visit(const Visitor& visit) const;

    // How one kind of set plans and opens its folders.
    struct Walk;

  private:
    FolderSet(std::vector<std::string> paths, std::shared_ptr<const Walk> walk);

    std::vector<std::string> paths_;
    std::shared_ptr<const Walk> walk_;
};

}  // namespace pq
