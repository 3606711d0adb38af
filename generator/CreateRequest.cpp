#include "CreateRequest.h"

namespace pq {

namespace {

void RunFolders(const FolderList& folderList, bool recursive,
                const std::function<void(const std::string&)>& processFolder) {
    if (!recursive) {
        processFolder(folderList.CurrentFolder());
        return;
    }
    // IsSelected fails with the list-index error once the index passes the last entry, so a
    // list without a selection ends the request here.
    int first = 0;
    while (!folderList.IsSelected(first)) ++first;
    for (int k = first; k <= folderList.Count() - 1; ++k) {
        processFolder(folderList.EntryPath(k));
    }
}

}  // namespace

void CreateRequest(const FolderList& folderList, bool recursive,
                   const std::function<void(const std::string& folderPath)>& processFolder,
                   const std::function<void()>& disableCreate,
                   const std::function<void()>& enableCreate) {
    if (disableCreate) disableCreate();
    try {
        RunFolders(folderList, recursive, processFolder);
    } catch (...) {
        if (enableCreate) enableCreate();
        throw;
    }
    if (enableCreate) enableCreate();
}

}  // namespace pq
