/*
 * Models a folder chooser as one flat list: "/" first, then the folders on the way down to the
 * current one, then its subfolders. An entry stores only its own name, and its full path is worked
 * out from its index and current_, so current_, entries_ and selected_ must always match. Moving
 * to another folder goes through MakeCurrent, which resolves, lists and builds before it stores
 * anything; Refresh rebuilds the entries for the same folder.
 */
#include "pixelquarry/FolderList.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

#include <pixelquarry/Failure.h>
#include <pixelquarry/WorkingFolder.h>

#include "files/FileIo.h"
#include "files/Listing.h"

namespace pq {

namespace {

bool IsRealFolder(int dirFd, const dirent& entry) {
    if (entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_UNKNOWN) return false;  // DT_LNK included: links are not followed
    // Some file systems report no type, so the entry itself is asked; one that has vanished
    // meanwhile counts as no folder.
    struct stat st {};
    return ::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Needs an absolute path without doubled or trailing slashes. "/data/photos" with subfolder "2020"
// gives "/" and "data" open, "photos" current, "2020" closed.
std::vector<FolderEntry> BuildEntries(const std::string& folder,
                                      const std::vector<std::string>& subfolders) {
    std::vector<FolderEntry> entries;
    entries.push_back(
        {"/", folder == "/" ? FolderEntryKind::CurrentFolder : FolderEntryKind::OpenFolder});
    if (folder != "/") {
        std::size_t start = 1;
        while (start <= folder.size()) {
            std::size_t slash = folder.find('/', start);
            // The last name has no slash after it; taking the path's end instead puts start past
            // the size, which ends the loop.
            if (slash == std::string::npos) slash = folder.size();
            entries.push_back({folder.substr(start, slash - start), FolderEntryKind::OpenFolder});
            start = slash + 1;
        }
        entries.back().kind = FolderEntryKind::CurrentFolder;
    }
    for (const std::string& name : subfolders) {
        entries.push_back({name, FolderEntryKind::ClosedFolder});
    }
    return entries;
}

int CurrentEntryIndex(const std::vector<FolderEntry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind == FolderEntryKind::CurrentFolder) return static_cast<int>(i);
    }
    return 0;
}

}  // namespace

std::string CanonicalFolder(const std::string& folder) {
    // realpath allocates the result with malloc, so free must release it.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) throw FolderError(errno);
    struct stat st {};
    // realpath also succeeds on a plain file, hence the separate folder check.
    if (::stat(resolved.get(), &st) != 0) throw FolderError(errno);
    if (!S_ISDIR(st.st_mode)) throw FolderError(ENOTDIR);
    return std::string(resolved.get());
}

// The root already ends in a slash; adding another would give "//name".
std::string PathInFolder(const std::string& folder, const std::string& name) {
    return (folder == "/" ? folder : folder + "/") + name;
}

std::vector<std::string> ListSubfolders(const std::string& folder) {
    const UniqueFd dir = EnterFolder(folder);
    std::vector<std::string> names = ListSubfolders(dir.get());
    if (gAfterListingHook) gAfterListingHook(ListingStep::Subfolders, folder);
    return names;
}

std::vector<std::string> ListSubfolders(int dirFd) {
    DirectoryReader folder(dirFd);
    std::vector<std::string> names;
    while (const dirent* entry = folder.Next()) {
        // "." and ".." begin with a dot as well.
        if (entry->d_name[0] == '.') continue;
        if (IsRealFolder(dirFd, *entry)) names.emplace_back(entry->d_name);
    }
    SortByCollation(names);
    return names;
}

FolderList::FolderList() {
    current_ = WorkingFolder();
    std::vector<std::string> subfolders;
    try {
        subfolders = ListSubfolders(current_);
    } catch (const Failure&) {
        // A window must come up even in a folder it cannot read; the user can move on.
    }
    entries_ = BuildEntries(current_, subfolders);
    selected_ = CurrentEntryIndex(entries_);
}

FolderList::FolderList(const std::string& folder) { MakeCurrent(folder); }

std::string FolderList::EntryPath(int index) const {
    if (index < 0 || index >= Count()) return {};
    // Must come before the slash search, which would cut "/" down to an empty string.
    if (index == 0) return "/";
    const FolderEntry& entry = entries_[static_cast<std::size_t>(index)];
    switch (entry.kind) {
        case FolderEntryKind::ClosedFolder:
            return PathInFolder(current_, entry.text);
        case FolderEntryKind::CurrentFolder:
            return current_;
        case FolderEntryKind::OpenFolder:
            break;
    }
    // An ancestor: the current folder up to, not including, its (index+1)-th "/".
    std::size_t slash = 0;
    // For "/data/photos/2020" and index 1 the second slash is at 5, giving "/data".
    for (int found = 0; found <= index; ++found) {
        slash = current_.find('/', found == 0 ? 0 : slash + 1);
        if (slash == std::string::npos) return current_;
    }
    return current_.substr(0, slash);
}

// -1 clears the selection; a rejected index leaves the old one in place.
void FolderList::Select(int index) {
    if (index < -1 || index >= Count()) throw ListIndexOutOfBounds(index);
    selected_ = index;
}

void FolderList::OpenSelected() {
    if (selected_ < 0) return;
    std::string path = EntryPath(selected_);
    if (path == current_) return;
    MakeCurrent(path);
}

void FolderList::ChangeDrive(const std::string& folder) {
    // Compared in resolved form, so a link to the current folder or another spelling of it keeps
    // the list and selection.
    if (CanonicalFolder(folder) == current_) return;
    MakeCurrent(folder);
}

void FolderList::Refresh() {
    // Remembered by path, because indexes shift when subfolders come or go.
    const std::string selectedPath = selected_ >= 0 ? EntryPath(selected_) : std::string();
    std::vector<FolderEntry> entries = BuildEntries(current_, ListSubfolders(current_));
    entries_ = std::move(entries);
    // If the selected subfolder is gone, the selection falls back to the current folder; no
    // selection stays none.
    selected_ = selectedPath.empty() ? -1 : CurrentEntryIndex(entries_);
    for (int i = 0; i < Count() && !selectedPath.empty(); ++i) {
        if (EntryPath(i) == selectedPath) selected_ = i;
    }
}

void FolderList::MakeCurrent(const std::string& folder) {
    std::string canonical = CanonicalFolder(folder);
    std::vector<FolderEntry> entries = BuildEntries(canonical, ListSubfolders(canonical));
    // Nothing below can fail: the model changes all at once or not at all.
    current_ = std::move(canonical);
    entries_ = std::move(entries);
    selected_ = CurrentEntryIndex(entries_);
}

}  // namespace pq
