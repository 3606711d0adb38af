#pragma once

#include <functional>
#include <string>

#include "FolderList.h"

namespace pq {

// Builds the galleries of one press of Create: the window's Button_CreateClick and the command
// line both call this.
//
// Not recursive: `processFolder` is called once with the current folder, whichever entry is
// selected. Recursive: with each entry's path from the selected entry to the last one, in list
// order; the number of entries is read again before each folder. With no entry selected a
// recursive request fails with "List index out of bounds (N)", N being the number of entries,
// before any folder is processed.
//
// `processFolder` builds one folder's gallery (normally pq::ProcessFolder with the settings read
// anew); it returns when that folder is done and throws pq::Failure to end the whole request,
// leaving what was already written. `disableCreate` is called first; `enableCreate` is called
// last on every path, failures included, before the failure leaves this function. Either may
// be empty.
void CreateRequest(const FolderList& folderList, bool recursive,
                   const std::function<void(const std::string& folderPath)>& processFolder,
                   const std::function<void()>& disableCreate = {},
                   const std::function<void()>& enableCreate = {});

}  // namespace pq
