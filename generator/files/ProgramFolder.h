#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include <pixelquarry/UniqueFd.h>

namespace pq {

// A folder of the program's own inside a photo folder (the album's), named by handle; a link or
// someone else's file is never written through or removed.

// Opens (with `create`, first makes) `name`. Throws "Cannot create file NAME" for a link, a file
// or another user's folder; without `create`, empty when there is none or it cannot be opened.
UniqueFd OpenProgramFolder(int dirFd, const std::string& name, bool create);

// Tells a file of ours from one put under its name since: taken from the temporary file's status.
struct OwnFile {
    std::uint64_t bytes = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch
    std::uint64_t inode = 0;
    bool operator==(const OwnFile&) const = default;
};
OwnFile OwnFileOf(const struct stat& st);

// The status of `name` when it is this user's regular file with one name (no link followed).
std::optional<OwnFile> OwnFileStatus(int dirFd, const std::string& name);

// Whether anything at all has the name (a file, a link, a folder...).
bool NameTaken(int dirFd, const std::string& name);

// Removes `name` only when OwnFileStatus finds it still `written`.
void RemoveOwnFile(int dirFd, const std::string& name, const OwnFile& written);

// The bytes of a small regular file (not a link, at most `limit` bytes); empty when there is
// none, it is larger, or it cannot be read.
std::string ReadOwnFile(int dirFd, const std::string& name, std::size_t limit);

}  // namespace pq
