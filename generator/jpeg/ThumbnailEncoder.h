#pragma once

#include <cstddef>

#include "jpeg/JpegErrorTrap.h"

namespace pq {

// Encodes thumbnails into memory, one after another, into one output buffer that grows to the
// largest thumbnail so far.
//
// Every thumbnail gets a libjpeg compress object of its own: libjpeg-turbo's jpeg_set_defaults
// keeps Huffman tables that an earlier image left in the object (the optimised tables of a
// progressive thumbnail), so a reused object would write the next baseline thumbnail with
// them. A fresh object costs a few microseconds; the output buffer is plain memory.
//
// The settings are libjpeg's defaults (JFIF 1.01 header with density unit 0 and densities
// 1:1, YCbCr with chroma halved both ways, accurate integer DCT, standard Huffman tables)
// with quality 90 on baseline-limited tables; a progressive thumbnail uses libjpeg's simple
// progression script, whose tables libjpeg always optimises. No other segment is written,
// but for the comment that marks a thumbnail turned by its photo's Exif orientation.
class ThumbnailEncoder {
  public:
    ThumbnailEncoder();
    ~ThumbnailEncoder();
    ThumbnailEncoder(const ThumbnailEncoder&) = delete;
    ThumbnailEncoder& operator=(const ThumbnailEncoder&) = delete;

    // Encodes width x height pixels of 3 bytes (red, green, blue), top row first, with
    // `comment` (if not null) as a comment segment after the JFIF header. The result
    // stays valid until the next call. Failures are thrown as "JPEG error #N"; a side above
    // libjpeg's limit of 65500 is refused before any pixel is looked at, so `rgb` may then
    // be null.
    // `quality` other than 0 replaces the thumbnails' quality (the album's pictures).
    void Encode(const unsigned char* rgb, int width, int height, bool progressive,
                const char* comment = nullptr, int quality = 0);

    const unsigned char* data() const { return output_.buffer; }
    std::size_t size() const { return output_.size; }

    // The growable memory destination; public only so that libjpeg's C callbacks reach it.
    struct Output {
        jpeg_destination_mgr manager;  // first member: libjpeg hands back a pointer to it
        unsigned char* buffer;
        std::size_t capacity;
        std::size_t size;
    };

  private:
    Output output_;
};

}  // namespace pq
