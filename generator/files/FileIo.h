#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <pixelquarry/UniqueFd.h>

namespace pq {

// Opens a folder for a run, which names every later file relative to it. Throws the
// input/output message.
UniqueFd EnterFolder(const std::string& path);

// Opens a subfolder without following a link. Empty when `name` is no longer a real folder
// (the caller passes it over); throws the input/output message when it cannot be entered.
UniqueFd OpenSubfolder(int parentFd, const std::string& name);

// Follow for photographs (a link is the user's own arrangement); Refuse for names we write,
// where a link is someone else's.
enum class Links { Follow, Refuse };

// A file's modification time as nanoseconds since the epoch.
inline std::int64_t ModifiedNanoseconds(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// A file open for reading, when it is a regular file.
struct RegularFile {
    UniqueFd fd;            // open for reading, or empty when the name is no regular file
    struct stat status {};  // the file's status, when `fd` is open
    bool opened = false;    // whether the open itself succeeded (the file may be no regular one)
    int error = 0;          // why `fd` is empty: errno of the open or fstat; 0 for another kind
};

// Opens `name` for reading with O_NONBLOCK | O_NOCTTY, so a FIFO or terminal swapped in since
// the listing cannot block the run; keeps the handle only for a regular file.
RegularFile OpenRegularFile(int dirFd, const std::string& name, Links links);

// Reads until `size` bytes or the end, retrying interrupted reads. -1 with errno on failure.
ssize_t ReadUpTo(int fd, void* buffer, std::size_t size);

// Reads a folder's entries through a stream of its own; the caller's handle is left untouched.
class DirectoryReader {
  public:
    // Throws the input/output message.
    explicit DirectoryReader(int dirFd);
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;
    ~DirectoryReader();

    // The next entry ("." and ".." included), valid until the next call; nullptr at the end.
    const dirent* Next();

  private:
    DIR* dir_ = nullptr;
};

}  // namespace pq
