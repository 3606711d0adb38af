#pragma once

#include <cstddef>

#include "jpeg/JpegErrorTrap.h"

namespace pq {

// Encodes thumbnails into one growing memory buffer, a fresh libjpeg object each (settings and
// why: "Decoding a photograph" in docs/ARCHITECTURE.md).
class ThumbnailEncoder {
  public:
    ThumbnailEncoder();
    ~ThumbnailEncoder();
    ThumbnailEncoder(const ThumbnailEncoder&) = delete;
    ThumbnailEncoder& operator=(const ThumbnailEncoder&) = delete;

    // Encodes width x height RGB, valid until the next call. Throws "JPEG error #N" (a side
    // above 65500 before reading `rgb`). `quality` 0: the thumbnails' own.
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
