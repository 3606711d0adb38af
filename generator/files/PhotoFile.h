#pragma once

#include <cstdint>
#include <string>

#include "files/FileIo.h"

namespace pq {

// A listed photo, open for reading. It is opened relative to the folder's handle, never
// again by a path, and without waiting: a name that another process has turned into a FIFO
// or a device since the listing would otherwise block the run or act on the device. Anything
// but a regular file is refused; a symbolic link to a regular file is a photo like any other.
// Its bytes are read through the decoder piece by piece, never held whole.
class PhotoFile {
  public:
    // Fails with "Cannot open file NAME", or with the limit's text for a file larger than
    // kLargestPhotoFileBytes, before a byte is read.
    static PhotoFile Open(int dirFd, const std::string& name);

    int Fd() const { return fd_.get(); }
    // The size when it was opened; the decoder reads no more than this.
    std::int64_t size() const { return size_; }

  private:
    PhotoFile(UniqueFd fd, std::int64_t size) : fd_(std::move(fd)), size_(size) {}

    UniqueFd fd_;
    std::int64_t size_ = 0;
};

}  // namespace pq
