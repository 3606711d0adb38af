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

// Opens a folder for a run: every later file of the run is named relative to it, so the
// process's working folder is never changed. Fails with the input/output message.
UniqueFd EnterFolder(const std::string& path);

// Opens the subfolder `name` of the folder `parentFd` without following a symbolic link, so
// that a folder swapped for a link after it was listed can never lead a run outside the tree.
// Gives an empty handle when `name` is no longer a real folder (a link or a file now): the
// caller passes it over, as the listing would have. Fails with the input/output message when
// the folder cannot be entered (gone, no permission).
UniqueFd OpenSubfolder(int parentFd, const std::string& name);

// Whether opening a file for reading may pass through a symbolic link: a photograph may be a
// link to a file (the user's own arrangement); what we write ourselves (thumbnails, pages) is
// put in place by a rename and never is one, so a link under such a name is someone else's.
enum class Links { Follow, Refuse };

// A file open for reading, when it is a regular file.
// A file's modification time as nanoseconds since the epoch.
inline std::int64_t ModifiedNanoseconds(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

struct RegularFile {
    UniqueFd fd;            // open for reading, or empty when the name is no regular file
    struct stat status {};  // the file's status, when `fd` is open
    bool opened = false;    // whether the open itself succeeded (the file may be no regular one)
    int error = 0;          // why `fd` is empty: errno of the open or fstat; 0 for another kind
};

// Opens `name` in the folder `dirFd` for reading and takes its status; the handle is kept only
// for a regular file. The open never waits and never acts on a device: a name that another
// process has turned into a FIFO or a terminal since it was listed would otherwise block the
// run (O_NONBLOCK) or become our controlling terminal (O_NOCTTY). Reading a regular file is not
// affected by either. With Links::Refuse a link fails the open with ELOOP.
RegularFile OpenRegularFile(int dirFd, const std::string& name, Links links);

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
