#include <exception>
#include <utility>

#include <pixelquarry/Failure.h>
#include <pixelquarry/FolderList.h>
#include <pixelquarry/FolderSet.h>

#include "files/FileIo.h"
#include "files/Listing.h"

namespace pq {
namespace {

// The subfolders, or none with the failure kept for the folder's turn: the folders below it
// were never listed, and a run that went on without them would end as if it had done
// everything (also when a later try would succeed).
std::vector<std::string> SubfoldersOrNone(int dirFd, std::exception_ptr& failure) {
    try {
        return ListSubfolders(dirFd);
    } catch (const Failure&) {
        failure = std::current_exception();
        return {};
    }
}

}  // namespace

FolderSet FolderSet::WholeTree(const std::string& root) {
    FolderSet set;
    const std::string rootPath = CanonicalFolder(root);
    set.anchor_ = std::make_shared<const UniqueFd>(EnterFolder(rootPath));
    set.folders_.push_back({rootPath, kAnchor, {}, {}});

    // The folders on the way down from the root, each with its subfolders still to list. An
    // explicit stack keeps a very deep tree from using up the call stack; it holds one open
    // handle per level.
    struct Level {
        UniqueFd owned;  // empty for the root, whose handle the set keeps
        int fd;
        std::size_t index;  // in folders_
        std::vector<std::string> subfolders;
        std::size_t next = 0;
    };
    std::vector<Level> levels;
    const int rootFd = set.anchor_->get();
    levels.push_back({UniqueFd(), rootFd, 0, SubfoldersOrNone(rootFd, set.folders_[0].failure)});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.subfolders.size()) {
            levels.pop_back();
            continue;
        }
        const std::string& name = level.subfolders[level.next++];
        Folder folder{PathInFolder(set.folders_[level.index].path, name), level.index, name, {}};
        UniqueFd fd;
        try {
            fd = OpenSubfolder(level.fd, name);
        } catch (const Failure&) {
            // Cannot be entered: kept, to fail at its turn.
            folder.failure = std::current_exception();
            set.folders_.push_back(std::move(folder));
            continue;
        }
        if (fd.get() < 0) continue;  // no longer a real folder
        std::vector<std::string> subfolders = SubfoldersOrNone(fd.get(), folder.failure);
        set.folders_.push_back(std::move(folder));
        const int levelFd = fd.get();
        levels.push_back({std::move(fd), levelFd, set.folders_.size() - 1, std::move(subfolders)});
    }
    if (gAfterListingHook) gAfterListingHook(ListingStep::FolderTree, rootPath);
    return set;
}

}  // namespace pq
