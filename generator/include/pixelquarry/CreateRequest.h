#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pixelquarry/FolderList.h"
#include "pixelquarry/GalleryRun.h"

namespace pq {

// One folder of a request: its path as the folder list gives it, shown to the user, and a
// handle of the folder, valid during the call, that every file of the folder is named
// relative to.
using FolderRunner = std::function<void(const std::string& folderPath, int folderFd)>;

// Builds the galleries of one press of Create: the window's Button_CreateClick and the command
// line both call this.
//
// Not recursive: `processFolder` is called once with the current folder, whichever entry is
// selected. Recursive: with each entry's path from the selected entry to the last one, in list
// order; the number of entries is read again before each folder. With no entry selected a
// recursive request fails with "List index out of bounds (N)", N being the number of entries,
// before any folder is processed.
//
// The request opens each folder before `processFolder` is called: the first by its path, each
// later one relative to its parent's handle without following a link. A folder that cannot be
// entered fails with the input/output message; one that is no longer a real folder (swapped
// for a link since the list was built) is passed over with the folders below it.
//
// `processFolder` builds one folder's gallery (normally pq::ProcessFolder with the settings read
// anew); it returns when that folder is done and throws pq::Failure to end the whole request,
// leaving what was already written. `disableCreate` is called first; `enableCreate` is called
// last on every path, failures included, before the failure leaves this function. Either may
// be empty.
void CreateRequest(const FolderList& folderList, bool recursive, const FolderRunner& processFolder,
                   const std::function<void()>& disableCreate = {},
                   const std::function<void()>& enableCreate = {});

// The folders a request with this list and option passes to `processFolder`, in order, read
// now: empty when a recursive request has no selected entry (it fails before any folder). The
// subfolders of the current folder can be opened ahead of their turn, relative to the current
// folder and never through a link; the others are left to the request.
std::vector<PlannedFolder> RequestFolders(const FolderList& folderList, bool recursive);

}  // namespace pq
