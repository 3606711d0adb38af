#include "pixelquarry/FolderTree.h"

#include <fcntl.h>

#include <cerrno>
#include <exception>
#include <utility>

#include "files/FileIo.h"
#include "files/Listing.h"
#include "pixelquarry/Failure.h"
#include "pixelquarry/FolderList.h"

namespace pq {
namespace {

// The subfolders, or none with the failure kept for the folder's turn; see the header.
std::vector<std::string> SubfoldersOrNone(int dirFd, std::exception_ptr& failure) {
    try {
        return ListSubfolders(dirFd);
    } catch (const Failure&) {
        failure = std::current_exception();
        return {};
    }
}

}  // namespace

FolderTree::FolderTree(const std::string& root) {
    const std::string rootPath = CanonicalFolder(root);
    root_ = EnterFolder(rootPath);
    folders_.push_back({rootPath, {}, 0});
    failures_.emplace_back();

    // The folders on the way down from the root, each with its subfolders still to walk. An
    // explicit stack keeps a very deep tree from using up the call stack; it holds one open
    // handle per level.
    struct Level {
        UniqueFd owned;  // empty for the root, whose handle root_ keeps
        int fd;
        std::size_t index;  // in folders_
        std::vector<std::string> subfolders;
        std::size_t next = 0;
    };
    std::vector<Level> levels;
    levels.push_back({UniqueFd(), root_.get(), 0, SubfoldersOrNone(root_.get(), failures_[0])});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.subfolders.size()) {
            levels.pop_back();
            continue;
        }
        const std::string& name = level.subfolders[level.next++];
        const TreeFolder& parent = folders_[level.index];
        TreeFolder folder{PathInFolder(parent.path, name), name, parent.depth + 1};
        UniqueFd fd;
        try {
            fd = OpenSubfolder(level.fd, name);
        } catch (const Failure&) {
            folders_.push_back(std::move(folder));  // cannot be entered: kept, see the header
            failures_.push_back(std::current_exception());
            continue;
        }
        if (fd.get() < 0) continue;  // no longer a real folder
        folders_.push_back(std::move(folder));
        failures_.emplace_back();
        std::vector<std::string> subfolders = SubfoldersOrNone(fd.get(), failures_.back());
        const int levelFd = fd.get();
        levels.push_back({std::move(fd), levelFd, folders_.size() - 1, std::move(subfolders)});
    }
    if (gAfterListingHook) gAfterListingHook(ListingStep::FolderTree, rootPath);
}

std::vector<std::string> FolderTree::Paths() const {
    std::vector<std::string> paths;
    paths.reserve(folders_.size());
    for (const TreeFolder& folder : folders_) paths.push_back(folder.path);
    return paths;
}

void FolderTree::Visit(const std::function<void(std::size_t index, int folderFd)>& visit) const {
    // open[d] is the handle of the folder at depth d on the way to the current one (the root's
    // is root_); in depth-first order the last folder opened one level up is the parent.
    std::vector<UniqueFd> open(1);
    std::size_t skippedDepth = 0;
    bool skipping = false;
    for (std::size_t index = 0; index < folders_.size(); ++index) {
        const TreeFolder& folder = folders_[index];
        if (skipping && folder.depth > skippedDepth) continue;
        skipping = false;
        // A folder that could not be listed fails at its turn, even when the trouble has
        // passed meanwhile: the folders below it were never listed, and a run that went on
        // without them would end as if it had done everything.
        if (failures_[index]) std::rethrow_exception(failures_[index]);
        if (folder.depth == 0) {
            visit(index, root_.get());
            continue;
        }
        const int parentFd = folder.depth == 1 ? root_.get() : open[folder.depth - 1].get();
        UniqueFd fd = OpenSubfolder(parentFd, folder.name);
        if (fd.get() < 0) {
            skipping = true;
            skippedDepth = folder.depth;
            continue;
        }
        open.resize(folder.depth);
        open.push_back(std::move(fd));
        visit(index, open.back().get());
    }
}

UniqueFd FolderTree::Open(std::size_t index) const {
    // The folders on the way, the root left out: in depth-first order a folder's parent is the
    // nearest folder before it that lies one level higher.
    std::vector<std::size_t> way;
    for (std::size_t k = index; folders_.at(k).depth > 0;) {
        way.push_back(k);
        std::size_t parent = k;
        while (folders_[parent].depth >= folders_[k].depth) --parent;
        k = parent;
    }
    if (way.empty()) {
        const int fd = ::fcntl(root_.get(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) throw FolderError(errno);
        return UniqueFd(fd);
    }
    UniqueFd parent;
    for (auto k = way.rbegin(); k != way.rend(); ++k) {
        UniqueFd folder =
            OpenSubfolder(parent.get() >= 0 ? parent.get() : root_.get(), folders_[*k].name);
        if (folder.get() < 0) return UniqueFd();
        parent = std::move(folder);
    }
    return parent;
}

}  // namespace pq
