/*
 * Works out once, from the sides given, whether a thumbnail is empty or codable.
 */
#include "jpeg/ThumbnailSpec.h"

#include "jpeg/JpegErrorTrap.h"

namespace pq {

// codable_ reads empty_, so empty_ must stay declared first in the class.
ThumbnailSpec::ThumbnailSpec(std::int32_t width, std::int32_t height, bool autoOrient, bool smooth)
    : width_(width),
      height_(height),
      autoOrient_(autoOrient),
      smooth_(smooth),
      empty_(width <= 0 || height <= 0),
      codable_(!empty_ && width <= kLargestJpegSide && height <= kLargestJpegSide) {}

}  // namespace pq
