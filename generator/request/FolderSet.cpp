#include "pixelquarry/FolderSet.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include <pixelquarry/Failure.h>
#include <pixelquarry/FolderList.h>

#include "files/FileIo.h"
#include "request/FolderWalk.h"

namespace pq {
namespace {

std::shared_ptr<const UniqueFd> Shared(UniqueFd fd) {
    if (fd.get() < 0) return nullptr;
    return std::make_shared<const UniqueFd>(std::move(fd));
}

}  // namespace

FolderSet FolderSet::OneFolder(const std::string& path) {
    FolderSet set;
    set.anchorPath_ = path;
    set.folders_.push_back({path, kAnchor, {}, {}});
    return set;
}

// The entries from the selected one on, as the list shows them now: whoever changes the list
// during the request does not change the request. The entries down the path to the current
// folder are each the parent of the next, the subfolder entries children of the current folder.
FolderSet FolderSet::FromFolderList(const FolderList& folderList, bool recursive) {
    if (!recursive) return OneFolder(folderList.CurrentFolder());
    FolderSet set;
    const int selected = folderList.SelectedIndex();
    if (selected < 0 || selected >= folderList.Count()) {
        // The list's own message for the index past its last entry: no entry is selected.
        set.failure_ = std::make_exception_ptr(ListIndexOutOfBounds(folderList.Count()));
        return set;
    }
    // The anchor is the selected entry, or the current folder when that entry is a subfolder.
    const bool belowCurrent = folderList.Entries()[static_cast<std::size_t>(selected)].kind ==
                              FolderEntryKind::ClosedFolder;
    set.anchorPath_ = belowCurrent ? folderList.CurrentFolder() : folderList.EntryPath(selected);
    std::size_t pathParent = kAnchor;  // the last entry on the way down to the current folder
    std::size_t current = kAnchor;     // the current folder's entry, or the anchor
    for (int k = selected; k < folderList.Count(); ++k) {
        const FolderEntry& entry = folderList.Entries()[static_cast<std::size_t>(k)];
        Folder folder{folderList.EntryPath(k), pathParent, entry.text, {}};
        if (entry.kind == FolderEntryKind::ClosedFolder) {
            folder.parent = current;
        } else if (k == selected) {
            folder.name.clear();  // the anchor itself
        }
        set.folders_.push_back(std::move(folder));
        const std::size_t index = set.folders_.size() - 1;
        if (entry.kind == FolderEntryKind::CurrentFolder) current = index;
        if (entry.kind == FolderEntryKind::OpenFolder) pathParent = index;
    }
    return set;
}

std::vector<std::string> FolderSet::Paths() const {
    std::vector<std::string> paths;
    paths.reserve(folders_.size());
    for (const Folder& folder : folders_) paths.push_back(folder.path);
    return paths;
}

FolderWalk::FolderWalk(const FolderSet& folders)
    : set_(folders), handles_(Count()), lastNeed_(Count()) {
    if (set_.failure_) std::rethrow_exception(set_.failure_);
    for (std::size_t k = 0; k < Count(); ++k) {
        lastNeed_[k] = std::max(lastNeed_[k], k);
        const std::size_t parent = set_.folders_[k].parent;
        if (parent != FolderSet::kAnchor) lastNeed_[parent] = std::max(lastNeed_[parent], k);
    }
}

// The one opener. A folder below one that was passed over is passed over before its own
// failure is looked at: nothing below a link is of the request any more.
std::shared_ptr<const UniqueFd> FolderWalk::Open(std::size_t index) {
    const FolderSet::Folder& folder = set_.folders_[index];
    int parentFd = -1;
    if (folder.parent == FolderSet::kAnchor) {
        if (!anchor_) anchor_ = set_.anchor_ ? set_.anchor_ : Shared(EnterFolder(set_.anchorPath_));
        parentFd = anchor_->get();
    } else if (handles_[folder.parent]) {
        parentFd = handles_[folder.parent]->get();
    } else {
        return nullptr;
    }
    if (folder.failure) std::rethrow_exception(folder.failure);
    if (folder.name.empty()) return anchor_;
    return Shared(OpenSubfolder(parentFd, folder.name));
}

std::shared_ptr<const UniqueFd> FolderWalk::OpenAhead(std::size_t index) {
    if (!handles_[index]) {
        try {
            handles_[index] = Open(index);
        } catch (const Failure&) {
            return nullptr;
        }
        if (handles_[index]) open_.push_back(index);
    }
    return handles_[index];
}

// Whether folder `index`'s name in its parent still leads to the folder behind `handle`. A folder
// opened ahead may have been moved away since, and another folder or a link put in its place.
bool FolderWalk::StillNamed(std::size_t index, const UniqueFd& handle) const {
    const FolderSet::Folder& folder = set_.folders_[index];
    if (folder.name.empty()) return true;  // the anchor, reached by its path once
    const UniqueFd* parent =
        folder.parent == FolderSet::kAnchor ? anchor_.get() : handles_[folder.parent].get();
    if (parent == nullptr) return false;  // its parent was passed over or opened anew
    struct stat named {};
    struct stat opened {};
    return ::fstatat(parent->get(), folder.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(named.st_mode) && ::fstat(handle.get(), &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

std::shared_ptr<const UniqueFd> FolderWalk::Enter(std::size_t index) {
    std::shared_ptr<const UniqueFd> folder = handles_[index];
    // At its turn a folder is the one its name gives now, as if it had never been opened ahead:
    // a folder moved away keeps its files, one put in its place gets the gallery, a link put
    // there passes it over.
    if (folder && !StillNamed(index, *folder)) {
        folder.reset();
        handles_[index].reset();
        std::erase(open_, index);
    }
    if (!folder) {
        try {
            folder = Open(index);
        } catch (Failure& failure) {
            // The run never started this folder, so only the failure itself can name it.
            if (failure.Place().empty()) failure.SetPlace(Path(index));
            throw;
        }
        if (folder) {
            handles_[index] = folder;
            open_.push_back(index);
        }
    }
    // Let go of the handles no later turn needs.
    std::erase_if(open_, [&](std::size_t k) {
        if (lastNeed_[k] > index) return false;
        handles_[k].reset();
        return true;
    });
    return folder;
}

}  // namespace pq
