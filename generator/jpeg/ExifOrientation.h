#pragma once

#include <cstddef>
#include <string>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>
// clang-format on

namespace pq {

// The first APP1 segment of a photo that holds Exif data ("Exif" and two zero bytes), as
// libjpeg passes over it while reading the header. Every other APP1 segment (XMP, a second
// Exif block) is passed over unread, so a photo costs at most one segment of memory however
// many it carries.
struct ExifSegment {
    static constexpr std::size_t kLargest = 65533;  // a marker segment's largest payload
    bool found = false;
    std::size_t size = 0;
    unsigned char bytes[kLargest];
};

// Makes libjpeg hand the photo's first Exif segment to `segment` while it reads the header. Call
// after jpeg_create_decompress; uses the object's client_data. The source must not suspend
// (ours never do). A segment cut short by the end of the data is kept as far as it goes.
void KeepExifSegment(j_decompress_ptr cinfo, ExifSegment* segment);

// The value of the Exif Orientation tag (1 to 8: how the stored pixels are to be turned and
// mirrored for display). 1, upright as stored, when the block has no such tag, gives a value
// outside 1 to 8, or cannot be read at all: damaged metadata never stops a thumbnail.
int ExifOrientation(const unsigned char* data, std::size_t size);

// The Exif date the photograph was taken (DateTimeOriginal, "YYYY:MM:DD HH:MM:SS") as
// "YYYY-MM-DD HH:MM"; empty without such a tag or when it is not of that form (damaged or
// blank values, "0000:00:00 00:00:00" as some cameras write for an unset clock).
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

// The comment segment of a thumbnail turned by its photo's orientation (2 to 8). A re-run with
// --update reads it to tell such a thumbnail from one made unturned; unturned thumbnails carry
// no comment, so their bytes are those of a program that never turns.
std::string TurnedThumbnailComment(int orientation);

// The comment segment of a thumbnail: none (empty) for an unturned point-sampled one, the turn's
// comment for a turned one, and for an area-averaged (smooth) one a comment that says so, with
// the turn when there is one, so that --update tells the two modes apart.
std::string ThumbnailComment(int orientation, bool smooth);

}  // namespace pq
