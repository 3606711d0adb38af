#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include <pixelquarry/UniqueFd.h>

namespace pq {

// A folder of the program's own inside a photo folder (the album's pictures), and the files in
// it. Everything is named relative to the handles, never by a path, and no link is followed:
// a name that is a link, a folder or a file of someone else's is never written through or
// removed.

// Opens the folder `name` inside `dirFd` (O_NOFOLLOW | O_DIRECTORY), made first with `create`.
// A link, a file or a folder of another user under the name fails with "Cannot create file
// NAME", before anything is written through it. Without `create`, an empty handle when there
// is no such folder (or it cannot be opened: the run then tries with `create` at its turn).
UniqueFd OpenProgramFolder(int dirFd, const std::string& name, bool create);

// What tells one file of ours from any other: a file someone put under the name since, or
// moved onto it, has another inode, size or time. Taken when the file was written (its
// temporary file's status: a rename keeps all three).
struct OwnFile {
    std::uint64_t bytes = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch
    std::uint64_t inode = 0;
    bool operator==(const OwnFile&) const = default;
};
OwnFile OwnFileOf(const struct stat& st);

// The status of a regular file of `name` of this user's with no second name, not followed
// through a link.
std::optional<OwnFile> OwnFileStatus(int dirFd, const std::string& name);

// Whether anything at all has the name (a file, a link, a folder...).
bool NameTaken(int dirFd, const std::string& name);

// Removes `name` when it is a regular file as OwnFileStatus says and it is still `written`;
// anything else stays.
void RemoveOwnFile(int dirFd, const std::string& name, const OwnFile& written);

// The bytes of a small regular file (not a link, at most `limit` bytes); empty when there is
// none, it is larger, or it cannot be read.
std::string ReadOwnFile(int dirFd, const std::string& name, std::size_t limit);

}  // namespace pq
