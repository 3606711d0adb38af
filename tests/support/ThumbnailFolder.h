#pragma once

#include <vector>

#include <pixelquarry/UniqueFd.h>

#include "TempFolder.h"
#include "jpeg/Thumbnail.h"

namespace pqtest {

struct Size {
    int width, height;
};

// Thumbnails made by the program's own path: the photo written to a file, opened as a run
// opens it, decoded and encoded by one coder, as a worker does; with `smooth`, the area-averaged
// thumbnails of --smooth.
class ThumbnailFolder {
  public:
    explicit ThumbnailFolder(bool smooth = false);

    std::vector<unsigned char> Make(pq::ThumbnailCoder& coder,
                                    const std::vector<unsigned char>& jpeg, Size size,
                                    bool autoOrient = true);

  private:
    TempFolder dir_;
    pq::UniqueFd fd_;
    bool smooth_;
};

// A photo-like colour picture of `size` tagged with Exif `orientation` (big-endian Exif for 1 to
// 4, little-endian for 5 to 8), progressive or not, its chroma halved across for odd
// orientations and both ways for even ones: the photos of the orientation tables.
std::vector<unsigned char> OrientedPhoto(Size size, int orientation, bool progressive);

}  // namespace pqtest
