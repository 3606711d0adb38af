#include "request/FolderWalk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include <pixelquarry/Failure.h>

#include "files/FileIo.h"

namespace pq {
namespace {

std::shared_ptr<const UniqueFd> Shared(UniqueFd fd) {
    if (fd.get() < 0) return nullptr;
    return std::make_shared<const UniqueFd>(std::move(fd));
}

}  // namespace

FolderWalk::FolderWalk(const FolderSet& folders)
    : set_(folders),
      handles_(set_.folders_.size()),
      lastNeed_(set_.folders_.size()),
      tried_(set_.folders_.size()),
      wayPointFailures_(set_.folders_.size()) {
    if (set_.failure_) std::rethrow_exception(set_.failure_);
    const std::size_t count = set_.folders_.size();
    constexpr std::size_t kNever = static_cast<std::size_t>(-1);
    std::vector<std::size_t> firstNeed(count, kNever);
    for (std::size_t k = 0; k < count; ++k) {
        if (!set_.folders_[k].turn) continue;
        firstNeed[k] = turns_.size();
        turns_.push_back(k);
    }
    // A way point is first opened at the first turn below it. Subfolders come after their
    // folder, so one pass from the end carries each turn up to every folder above it.
    for (std::size_t k = count; k-- > 0;) {
        const std::size_t parent = set_.folders_[k].parent;
        if (parent != FolderSet::kAnchor)
            firstNeed[parent] = std::min(firstNeed[parent], firstNeed[k]);
    }
    // A folder's handle is needed at its turn (or, a way point, when it is first opened) and
    // whenever a subfolder is first opened from it.
    for (std::size_t k = 0; k < count; ++k) {
        if (firstNeed[k] == kNever) continue;
        lastNeed_[k] = std::max(lastNeed_[k], firstNeed[k]);
        const std::size_t parent = set_.folders_[k].parent;
        if (parent != FolderSet::kAnchor)
            lastNeed_[parent] = std::max(lastNeed_[parent], firstNeed[k]);
    }
}

// The one opener. A folder below one that was passed over is passed over before its own
// failure is looked at: nothing below a link is of the request any more.
std::shared_ptr<const UniqueFd> FolderWalk::Open(std::size_t index) {
    const FolderSet::Folder& folder = set_.folders_[index];
    const UniqueFd* parent = ParentHandle(index);
    if (parent == nullptr) return nullptr;
    if (folder.failure) std::rethrow_exception(folder.failure);
    if (folder.name.empty()) return anchor_;
    return Shared(OpenSubfolder(parent->get(), folder.name));
}

// The handle folder `index` is opened from, the way points above it opened first; null when it
// or a folder above it was passed over. A way point that cannot be entered fails every folder
// opened from it, the failure naming the way point, as its own turn would have.
const UniqueFd* FolderWalk::ParentHandle(std::size_t index) {
    const std::size_t parent = set_.folders_[index].parent;
    if (parent == FolderSet::kAnchor) {
        if (!anchor_) anchor_ = set_.anchor_ ? set_.anchor_ : Shared(EnterFolder(set_.anchorPath_));
        return anchor_.get();
    }
    if (!set_.folders_[parent].turn) {
        if (!tried_[parent]) OpenWayPoints(parent);
        if (wayPointFailures_[parent]) std::rethrow_exception(wayPointFailures_[parent]);
    }
    return handles_[parent].get();
}

// Opens way point `index` and those above it not yet opened, top down; one level at a time, so
// that a deep chain of them does not use up the call stack.
void FolderWalk::OpenWayPoints(std::size_t index) {
    std::vector<std::size_t> chain;
    for (std::size_t k = index; k != FolderSet::kAnchor && !set_.folders_[k].turn && !tried_[k];
         k = set_.folders_[k].parent) {
        chain.push_back(k);
    }
    for (auto k = chain.rbegin(); k != chain.rend(); ++k) {
        tried_[*k] = true;
        try {
            Keep(*k, Open(*k));
        } catch (Failure& failure) {
            if (failure.Place().empty()) failure.SetPlace(set_.folders_[*k].path);
            wayPointFailures_[*k] = std::current_exception();
        }
    }
}

void FolderWalk::Keep(std::size_t index, std::shared_ptr<const UniqueFd> handle) {
    if (!handle) return;
    handles_[index] = std::move(handle);
    open_.push_back(index);
}

std::shared_ptr<const UniqueFd> FolderWalk::OpenAhead(std::size_t turn) {
    const std::size_t index = turns_[turn];
    if (!handles_[index]) {
        try {
            Keep(index, Open(index));
        } catch (const Failure&) {
            return nullptr;
        }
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

std::shared_ptr<const UniqueFd> FolderWalk::Enter(std::size_t turn) {
    const std::size_t index = turns_[turn];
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
            if (failure.Place().empty()) failure.SetPlace(Path(turn));
            throw;
        }
        Keep(index, folder);
    }
    // Let go of the handles no later turn needs.
    std::erase_if(open_, [&](std::size_t k) {
        if (lastNeed_[k] > turn) return false;
        handles_[k].reset();
        return true;
    });
    return folder;
}

}  // namespace pq
