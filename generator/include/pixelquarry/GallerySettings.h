#pragma once

#include <cstdint>
#include <string>

namespace pq {

enum class FrameLayout { Left, Top, Right, Bottom };

// The longest thumbnail side a run can make: the longest side libjpeg codes (JPEG_MAX_DIMENSION,
// held to this value where the generator includes libjpeg). Wider or taller thumbnails fail.
inline constexpr std::int32_t kLargestThumbnailSide = 65500;

// What one folder run reads from the window (or the command line) when it starts.
// Colour texts are used exactly as typed: no check, no trimming, no escaping.
struct GallerySettings {
    std::int32_t width = 90;
    std::int32_t height = 90;
    std::string text = "BBBBBB";
    std::string bgcolor = "000000";
    std::string link = "BBBBBB";
    std::string vlink = "BBBBBB";
    std::string alink = "BBBBBB";
    FrameLayout layout = FrameLayout::Left;
    // Thumbnails show the photo turned as its Exif orientation says, as browsers show the
    // photo itself; off, they show the pixels as stored.
    bool autoOrient = true;
    // Thumbnails are area averages of the photo (each pixel the mean of the photo pixels under
    // it) instead of the point sample of one photo pixel per thumbnail pixel.
    bool smooth = false;
};

}  // namespace pq
