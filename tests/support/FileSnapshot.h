#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace pqtest {

// Everything below `root` (root itself included), without following links: for each path
// relative to `root`, what it is and, for a regular file, its size, modification time and a
// hash of its bytes; for a link, where it points. Two snapshots are equal when nothing there
// was written, replaced, added or removed.
std::map<std::string, std::string> FileSnapshot(const std::filesystem::path& root);

// Every file below `root` (folders left out) by its path relative to it, with its bytes: what
// a reader of the folder sees, whatever the files' times.
using TreeContent = std::map<std::string, std::string>;
TreeContent ContentOf(const std::filesystem::path& root);

}  // namespace pqtest
