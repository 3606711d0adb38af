#pragma once

#include <cstdint>
#include <string>

#include "files/FileIo.h"

namespace pq {

// A listed photo open for reading, relative to the folder's handle and without waiting (see
// OpenRegularFile); a link to a regular file counts, anything else is refused.
class PhotoFile {
  public:
    // Throws "Cannot open file NAME", or the limit's text above kLargestPhotoFileBytes.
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
