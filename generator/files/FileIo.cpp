#include "files/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pixelquarry/Failure.h"

namespace pq {

UniqueFd EnterFolder(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw FolderError(errno);
    return UniqueFd(fd);
}

UniqueFd OpenSubfolder(int parentFd, const std::string& name) {
    int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return UniqueFd(fd);
    // With O_DIRECTORY a link is refused as "not a directory"; O_NOFOLLOW alone says ELOOP.
    if (errno == ENOTDIR || errno == ELOOP) return UniqueFd();
    throw FolderError(errno);
}

DirectoryReader::DirectoryReader(int dirFd) {
    UniqueFd fd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) throw FolderError(errno);
    dir_ = ::fdopendir(fd.get());
    if (dir_ == nullptr) throw FolderError(errno);
    fd.release();  // the stream owns it now
}

DirectoryReader::~DirectoryReader() { ::closedir(dir_); }

const dirent* DirectoryReader::Next() {
    errno = 0;
    const dirent* entry = ::readdir(dir_);
    if (entry == nullptr && errno != 0) throw FolderError(errno);
    return entry;
}

}  // namespace pq
