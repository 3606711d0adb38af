#include "pixelquarry/CreateRequest.h"

#include <memory>
#include <utility>

#include "files/FileIo.h"
#include "pixelquarry/Failure.h"

namespace pq {

namespace {

// Holds the Create button off for the length of a request: disabled when made, enabled again
// when the request ends, however it ends.
class CreateButtonOff {
  public:
    CreateButtonOff(const std::function<void()>& disable, const std::function<void()>& enable)
        : enable_(enable) {
        if (disable) disable();
    }
    ~CreateButtonOff() {
        if (enable_) enable_();
    }
    CreateButtonOff(const CreateButtonOff&) = delete;
    CreateButtonOff& operator=(const CreateButtonOff&) = delete;

  private:
    const std::function<void()>& enable_;
};

void RunFolders(const FolderList& folderList, bool recursive, const FolderRunner& processFolder) {
    if (!recursive) {
        const UniqueFd folder = EnterFolder(folderList.CurrentFolder());
        processFolder(folderList.CurrentFolder(), folder.get());
        return;
    }
    // IsSelected fails with the list-index error once the index passes the last entry, so a
    // list without a selection ends the request here.
    int first = 0;
    while (!folderList.IsSelected(first)) ++first;

    // The first folder is opened by its path; every later one relative to its parent, which
    // the request opened before it, and without following a link: the entries down the path
    // to the current folder are each the parent of the next, the subfolder entries children
    // of the current folder. A folder swapped for a link since the list was built is passed
    // over with whatever lies below it, so the request can never be led out of the tree.
    UniqueFd pathParent;  // the last entry opened on the way down to the current folder
    UniqueFd current;     // the current folder, parent of the subfolder entries
    for (int k = first; k <= folderList.Count() - 1; ++k) {
        // A copy: whoever changes the list during the request must not pull it away.
        const FolderEntry entry = folderList.Entries()[static_cast<std::size_t>(k)];
        const std::string path = folderList.EntryPath(k);
        const bool subfolder = entry.kind == FolderEntryKind::ClosedFolder;
        UniqueFd folder;
        if (k == first && subfolder) {
            current = EnterFolder(folderList.CurrentFolder());
            folder = OpenSubfolder(current.get(), entry.text);
        } else if (k == first) {
            folder = EnterFolder(path);
        } else if (subfolder) {
            if (current.get() >= 0) folder = OpenSubfolder(current.get(), entry.text);
        } else if (pathParent.get() >= 0) {
            folder = OpenSubfolder(pathParent.get(), entry.text);
        }
        if (folder.get() >= 0) processFolder(path, folder.get());
        if (entry.kind == FolderEntryKind::CurrentFolder) {
            current = std::move(folder);
        } else if (entry.kind == FolderEntryKind::OpenFolder) {
            pathParent = std::move(folder);
        }
    }
}

}  // namespace

void CreateRequest(const FolderList& folderList, bool recursive, const FolderRunner& processFolder,
                   const std::function<void()>& disableCreate,
                   const std::function<void()>& enableCreate) {
    const CreateButtonOff buttonOff(disableCreate, enableCreate);
    RunFolders(folderList, recursive, processFolder);
}

std::vector<PlannedFolder> RequestFolders(const FolderList& folderList, bool recursive) {
    if (!recursive) return {{folderList.CurrentFolder(), {}}};
    std::shared_ptr<const UniqueFd> current;
    try {
        current = std::make_shared<const UniqueFd>(EnterFolder(folderList.CurrentFolder()));
    } catch (const Failure&) {
        // Nothing is opened ahead; the request reports the folder in its turn.
    }
    std::vector<PlannedFolder> folders;
    const int selected = folderList.SelectedIndex();
    for (int k = selected; k >= 0 && k < folderList.Count(); ++k) {
        const FolderEntry& entry = folderList.Entries()[static_cast<std::size_t>(k)];
        PlannedFolder folder{folderList.EntryPath(k), {}};
        if (current && entry.kind == FolderEntryKind::ClosedFolder) {
            folder.open = [current, name = entry.text] {
                return OpenSubfolder(current->get(), name);
            };
        }
        folders.push_back(std::move(folder));
    }
    return folders;
}

}  // namespace pq
