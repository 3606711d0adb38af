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

}  // namespace pqtest
