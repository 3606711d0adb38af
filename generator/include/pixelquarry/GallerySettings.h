#pragma once

#include <cstdint>
#include <string>

namespace pq {

enum class FrameLayout { Left, Top, Right, Bottom };

// The longest thumbnail side a run makes: libjpeg's JPEG_MAX_DIMENSION, checked where the
// generator includes libjpeg. Wider or taller thumbnails fail.
inline constexpr std::int32_t kLargestThumbnailSide = 65500;

// What a run takes from the window or the command line when it starts. Colour texts are used
// exactly as typed: no check, no trimming, no escaping.
struct GallerySettings {
    std::int32_t width = 90;
    std::int32_t height = 90;
    std::string text = "BBBBBB";
    std::string bgcolor = "000000";
    std::string link = "BBBBBB";
    std::string vlink = "BBBBBB";
    std::string alink = "BBBBBB";
    FrameLayout layout = FrameLayout::Left;
    // Thumbnails turned as the photo's Exif orientation says; off, the pixels as stored.
    bool autoOrient = true;
    // Each thumbnail pixel the mean of the photo pixels under it, not a copy of one of them.
    bool smooth = false;
};

}  // namespace pq
