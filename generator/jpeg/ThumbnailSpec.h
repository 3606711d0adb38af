#pragma once

#include <cstdint>

namespace pq {

// What a thumbnail is to be: its sides, whether it is turned as the photograph's Exif
// orientation says, and whether each pixel averages the photo pixels under it. Whether
// libjpeg can code those sides is settled here, once, when the format is made.
class ThumbnailSpec {
  public:
    ThumbnailSpec() = default;
    ThumbnailSpec(std::int32_t width, std::int32_t height, bool autoOrient = true,
                  bool smooth = false);

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    bool autoOrient() const { return autoOrient_; }
    bool smooth() const { return smooth_; }
    // A side of 0 or below: nothing to draw, an empty thumbnail.
    bool empty() const { return empty_; }
    // Both sides 1 to libjpeg's limit; a format neither empty nor codable fails at the encoding.
    bool codable() const { return codable_; }

  private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool autoOrient_ = true;
    bool smooth_ = false;
    bool empty_ = true;
    bool codable_ = false;
};

}  // namespace pq
