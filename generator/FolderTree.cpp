#include "FolderTree.h"

#include <utility>

#include "Failure.h"
#include "FolderList.h"

namespace pq {

std::vector<std::string> FolderTree(const std::string& root) {
    std::vector<std::string> folders;
    // Folders still to visit, the next one last. An explicit stack keeps a very deep tree
    // from using up the call stack.
    std::vector<std::string> pending{CanonicalFolder(root)};
    while (!pending.empty()) {
        std::string folder = std::move(pending.back());
        pending.pop_back();
        std::vector<std::string> subfolders;
        try {
            subfolders = ListSubfolders(folder);
        } catch (const Failure&) {
            // Listed all the same; see the header.
        }
        const std::string prefix = folder == "/" ? folder : folder + "/";
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) {
            pending.push_back(prefix + *it);
        }
        folders.push_back(std::move(folder));
    }
    return folders;
}

}  // namespace pq
