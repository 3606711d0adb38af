#include "pixelquarry/FolderSet.h"

#include <utility>

#include <pixelquarry/Failure.h>
#include <pixelquarry/FolderList.h>

namespace pq {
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
    for (const Folder& folder : folders_) {
        if (folder.turn) paths.push_back(folder.path);
    }
    return paths;
}

}  // namespace pq
