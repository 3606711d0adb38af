#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "jpeg/ThumbnailSpec.h"

namespace pq {

class AlbumCoder;
class PhotoFile;

// Makes thumbnails in memory; one coder per thread ("Decoding a photograph" in
// docs/ARCHITECTURE.md). Decode throws "JPEG error #N" (#41 empty, #52 not a JPEG, #40 a side
// above 65500), the limits' texts, "Stream read error" or "Cannot allocate memory", and decodes
// even for an empty format. Encode encodes the last Decode's picture; its bytes are valid until the
// coder is used again, empty for an empty format; progressive when the photo had several scans.
class ThumbnailCoder {
  public:
    ThumbnailCoder();
    ~ThumbnailCoder();
    ThumbnailCoder(const ThumbnailCoder&) = delete;
    ThumbnailCoder& operator=(const ThumbnailCoder&) = delete;

    // `data` must stay in place until Decode returns.
    void Decode(const unsigned char* data, std::size_t size, const ThumbnailSpec& format);
    void Decode(const PhotoFile& photo, const ThumbnailSpec& format);
    std::span<const unsigned char> Encode();

    // Decode, then Encode.
    std::span<const unsigned char> MakeThumbnailBytes(const unsigned char* data, std::size_t size,
                                                      const ThumbnailSpec& format);

    // The album's coder of the same thread, made when first asked for.
    AlbumCoder& album();

    // Whether the last photo whose header was read had several scans (an empty one keeps it).
    bool Progressive() const { return progressive_; }

    // DamageOf of the last decoded photo, empty when whole; the thumbnail is made all the same.
    const std::string& Damage() const;

  private:
    struct Coders;

    void SizeWorkPicture(const ThumbnailSpec& format);
    void DecodeWith(bool emptyPhoto, const std::function<void()>& readHeader,
                    const ThumbnailSpec& format);

    std::unique_ptr<Coders> coders_;
    std::unique_ptr<AlbumCoder> album_;
    bool progressive_ = false;
    int orientation_ = 1;   // how the last decoded picture was turned
    bool decoded_ = false;  // the work picture holds the last photo, ready for Encode
    ThumbnailSpec format_;  // of the last decoded picture
    // width x height RGB, top row first; kept while the size stays the same.
    std::unique_ptr<unsigned char[]> picture_;
    std::size_t pictureSize_ = 0;
};

}  // namespace pq
