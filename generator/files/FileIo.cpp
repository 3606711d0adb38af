/*
 * Opens folders and files with direct system calls and reads them. Folders that cannot be entered
 * or listed are reported by throwing FolderError with errno, while OpenRegularFile and ReadUpTo
 * hand the error back for the caller to judge. DirectoryReader passes its descriptor on to a
 * directory stream, which then owns it.
 */
#include "files/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <pixelquarry/Failure.h>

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

RegularFile OpenRegularFile(int dirFd, const std::string& name, Links links) {
    const int flags =
        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
    RegularFile file;
    UniqueFd fd(::openat(dirFd, name.c_str(), flags));
    if (fd.get() < 0) {
        file.error = errno;
        return file;
    }
    file.opened = true;
    // Asks the open descriptor, not the name, so the status belongs to the very file that will be
    // read even if the name is replaced meanwhile.
    if (::fstat(fd.get(), &file.status) != 0) {
        file.error = errno;
        return file;
    }
    if (S_ISREG(file.status.st_mode)) file.fd = std::move(fd);
    return file;
}

ssize_t ReadUpTo(int fd, void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        // End of file gives a short count, not an error: HoldsExactly asks for size + 1 bytes and
        // expects size back.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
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
    // readdir returns null both at the end and on failure; only errno tells them apart, so an old
    // value must be cleared first.
    errno = 0;
    const dirent* entry = ::readdir(dir_);
    if (entry == nullptr && errno != 0) throw FolderError(errno);
    return entry;
}

}  // namespace pq
