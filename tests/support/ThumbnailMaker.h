#pragma once

#include <cstdint>
#include <string>

#include "jpeg/Thumbnail.h"

namespace pqtest {

// One thumbnail file after another, made the way a folder run makes each: the worker's
// pq::MakeThumbnail (with a handle of the folder for the workers, its thumbnail written to a
// hidden temporary file and flushed on a thread of its own), then pq::PutThumbnailInPlace at
// the photograph's turn. One coder serves every photograph, as one worker's does.
class ThumbnailMaker {
  public:
    // Writes "thumb_" + name into the folder `dirFd`: the photograph point-sampled to exactly
    // width x height pixels. Failures are thrown as pq::Failure, in the order of the steps:
    // reading and decoding the photo, the check of the thumbnail's name, encoding, writing.
    // With `smooth`, the area-averaged thumbnail of pixelquarry-cli --smooth.
    void MakeThumbnail(int dirFd, const std::string& name, std::int32_t width, std::int32_t height,
                       bool smooth = false);

    bool Progressive() const { return coder_.Progressive(); }

  private:
    pq::ThumbnailCoder coder_;
};

}  // namespace pqtest
