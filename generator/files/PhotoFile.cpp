#include "files/PhotoFile.h"

#include <pixelquarry/Failure.h>

#include "base/Limits.h"

namespace pq {

PhotoFile PhotoFile::Open(int dirFd, const std::string& name) {
    // A photograph may be a link to a file.
    RegularFile file = OpenRegularFile(dirFd, name, Links::Follow);
    if (file.fd.get() < 0) throw CannotOpenFile(name, file.error);
    const auto size = static_cast<std::int64_t>(file.status.st_size);
    if (size > kLargestPhotoFileBytes) throw PhotoFileTooLarge(name);
    return PhotoFile(std::move(file.fd), size);
}

}  // namespace pq
