/*
 * Turns a folder tree into a map keyed by relative path, so that a test can compare two states
 * with ==. FileSnapshot records descriptions that include times and hashes, and ContentOf records
 * just the bytes.
 */
#include "FileSnapshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "TempFolder.h"

namespace fs = std::filesystem;

namespace pqtest {

std::map<std::string, std::string> FileSnapshot(const fs::path& root) {
    std::map<std::string, std::string> snapshot;
    auto describe = [&](const fs::path& path) {
        struct stat st {};
        // lstat looks at a link itself, not its target, and a path that has vanished since it was
        // listed is recorded as "gone".
        if (::lstat(path.c_str(), &st) != 0) return std::string("gone");
        if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(path).string();
        if (S_ISDIR(st.st_mode)) return std::string("folder");
        if (!S_ISREG(st.st_mode)) return "special " + std::to_string(st.st_mode);
        return "file of " + std::to_string(st.st_size) + " bytes, mode " +
               std::to_string(st.st_mode & 07777) + ", modified " +
               std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
               ", hash " + std::to_string(std::hash<std::string>{}(ReadFile(path)));
    };
    // The iterator below does not yield the root itself, so it gets its own entry.
    snapshot["."] = describe(root);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        snapshot[fs::relative(it->path(), root).string()] = describe(it->path());
    }
    return snapshot;
}

TreeContent ContentOf(const fs::path& root) {
    TreeContent content;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // is_directory follows links, so a link to a folder is left out too, and the iterator does
        // not descend into it.
        if (entry.is_directory()) continue;
        content[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
    }
    return content;
}

}  // namespace pqtest
