#include "files/PhotoFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/Limits.h"
#include "pixelquarry/Failure.h"

namespace pq {

PhotoFile PhotoFile::Open(int dirFd, const std::string& name) {
    // O_NONBLOCK: opening a FIFO would wait for a writer. O_NOCTTY: a terminal never becomes
    // ours. Reading a regular file is not affected by either.
    UniqueFd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) throw CannotOpenFile(name, errno);
    if (!S_ISREG(st.st_mode)) throw CannotOpenFile(name, 0);
    if (st.st_size > kLargestPhotoFileBytes) throw PhotoFileTooLarge(name);
    return PhotoFile(std::move(fd), static_cast<std::int64_t>(st.st_size));
}

}  // namespace pq
