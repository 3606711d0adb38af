#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "pixelquarry/UniqueFd.h"

namespace pq {

// Opens a folder for a run: every later file of the run is named relative to it, so the
// process's working folder is never changed. Fails with the input/output message.
UniqueFd EnterFolder(const std::string& path);

// Opens the subfolder `name` of the folder `parentFd` without following a symbolic link, so
// that a folder swapped for a link after it was listed can never lead a run outside the tree.
// Gives an empty handle when `name` is no longer a real folder (a link or a file now): the
// caller passes it over, as the listing would have. Fails with the input/output message when
// the folder cannot be entered (gone, no permission).
UniqueFd OpenSubfolder(int parentFd, const std::string& name);

// Reads from `fd` until `size` bytes are in `buffer` or the file ends, taking up reads that an
// interruption cut short. The number of bytes read, or -1 when a read fails (errno says why).
ssize_t ReadUpTo(int fd, void* buffer, std::size_t size);

// Reads the entries of the folder `dirFd` through a stream of its own, so that the caller's
// handle stays open and its position unmoved; the stream is closed on every path.
class DirectoryReader {
  public:
    // Fails with the input/output message when the folder cannot be read.
    explicit DirectoryReader(int dirFd);
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;
    ~DirectoryReader();

    // The next entry, "." and ".." included, or nullptr after the last one; valid until the
    // next call. Fails with the input/output message when reading the folder fails.
    const dirent* Next();

  private:
    DIR* dir_ = nullptr;
};

}  // namespace pq
