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

FileBytes ReadWholeFile(int dirFd, const std::string& name) {
    UniqueFd file(::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw CannotOpenFile(name);
    }
    FileBytes bytes;
    bytes.size = static_cast<std::size_t>(st.st_size);
    bytes.data.reset(new unsigned char[bytes.size > 0 ? bytes.size : 1]);
    std::size_t done = 0;
    while (done < bytes.size) {
        ssize_t n = ::read(file.get(), bytes.data.get() + done, bytes.size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Failure("Stream read error");
        if (n == 0) break;  // the file shrank since it was measured: take what is there
        done += static_cast<std::size_t>(n);
    }
    bytes.size = done;
    return bytes;
}

}  // namespace pq
