#pragma once

#include <cstddef>
#include <string>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>
// clang-format on

namespace pq {

// The first Exif APP1 segment of a photo; later APP1 segments are passed over unread.
struct ExifSegment {
    static constexpr std::size_t kLargest = 65533;  // a marker segment's largest payload
    bool found = false;
    std::size_t size = 0;
    unsigned char bytes[kLargest];
};

// Call after jpeg_create_decompress; takes the object's client_data. The source must not suspend.
void KeepExifSegment(j_decompress_ptr cinfo, ExifSegment* segment);

// The Exif Orientation tag, 1 to 8; 1 when missing, out of range or unreadable.
int ExifOrientation(const unsigned char* data, std::size_t size);

// DateTimeOriginal as "YYYY-MM-DD HH:MM"; empty when missing, malformed or all zeros.
std::string ExifDateTaken(const unsigned char* data, std::size_t size);

// Orientations 5 to 8 exchange the rows and columns of the picture.
inline bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// How a thumbnail of width x height, turned as `orientation` says, lies over the photograph.
// Mirrored rows: the photograph's top row is shown at the bottom (3, 4) or on the right (6, 7).
// Mirrored columns: its left column is shown on the right (2, 3) or at the bottom (7, 8).
// `lines` is the thumbnail side along which photograph rows change, `along` the other one;
// the steps are the bytes from one thumbnail line to the next, and from one pixel of a line to
// the next.
struct TurnedLines {
    bool swapped, mirrorRows, mirrorColumns;
    int lines, along;
    std::size_t stride, lineStep, pixelStep;
};

TurnedLines TurnedLinesFor(int width, int height, int orientation);

// The comment of a thumbnail turned by orientation 2 to 8, which --update reads.
std::string TurnedThumbnailComment(int orientation);

// Empty for an unturned point-sampled thumbnail; else names the turn and smoothness for --update.
std::string ThumbnailComment(int orientation, bool smooth);

}  // namespace pq
