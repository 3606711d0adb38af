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

// Makes thumbnails in memory: photo bytes in, thumbnail bytes out.
//
// A thumbnail is a pure function of (photo bytes, ThumbnailSpec): whatever the coder made
// before, it carries no libjpeg state from one photo to the next (each photo and each thumbnail
// gets libjpeg objects of its own), only plain buffers that every photo overwrites. A coder is
// meant for one thread; coders share nothing, so each worker thread keeps its own.
//
// The work is split in two steps, so that a caller writing files can keep the order of
// failures: decode failures first, then its own check of the output file, then the encoding:
//   Decode  photo bytes (in memory, or an open PhotoFile read piece by piece) -> the work
//           picture (the spec's width x height, point-sampled). Throws pq::Failure: "JPEG error #N"
//           (#41 for empty bytes, #52 for bytes that are no JPEG, #40 for a photo side above
//           65500), the decoder's limits (base/Limits.h), "Stream read error", "Cannot allocate
//           memory". For an empty spec the photo is decoded all the same, for its
//           failures. With autoOrient the picture is the photo turned as its Exif
//           orientation says, as browsers show it. With smooth each pixel is the area
//           average of the photo pixels under it instead (PhotoDecoder::DecodeAveraged).
//   Encode  the work picture of the last successful Decode -> thumbnail bytes, valid until the
//           coder is used again: empty for an empty spec, "JPEG error #40" for one not
//           codable (a side above 65500); baseline, or progressive when the photo had more than one
//           scan. A turned or smooth thumbnail carries the comment ThumbnailComment gives.
class ThumbnailCoder {
  public:
    ThumbnailCoder();
    ~ThumbnailCoder();
    ThumbnailCoder(const ThumbnailCoder&) = delete;
    ThumbnailCoder& operator=(const ThumbnailCoder&) = delete;

    // `data` must stay in place until Decode returns.
    void Decode(const unsigned char* data, std::size_t size, const ThumbnailSpec& spec);
    void Decode(const PhotoFile& photo, const ThumbnailSpec& spec);
    std::span<const unsigned char> Encode();

    // Decode, then Encode.
    std::span<const unsigned char> MakeThumbnailBytes(const unsigned char* data, std::size_t size,
                                                      const ThumbnailSpec& spec);

    // The album's coder of the same thread, made when first asked for.
    AlbumCoder& album();

    // Whether the last photo whose header was read has more than one scan (an empty photo has
    // no header and leaves it as it was).
    bool Progressive() const { return progressive_; }

    // What libjpeg's warnings said of the last decoded photo when its picture is damaged (it
    // ends early, or parts of its data do not decode): a sentence for the front ends, such as
    // "ends early: Premature end of JPEG file; its thumbnail shows the part that is there".
    // Empty for a whole photo. The thumbnail is made all the same, of what could be read.
    const std::string& Damage() const;

  private:
    struct Coders;

    void SizeWorkPicture(const ThumbnailSpec& spec);
    void DecodeWith(bool emptyPhoto, const std::function<void()>& readHeader,
                    const ThumbnailSpec& spec);

    std::unique_ptr<Coders> coders_;
    std::unique_ptr<AlbumCoder> album_;
    bool progressive_ = false;
    int orientation_ = 1;   // how the last decoded picture was turned
    bool decoded_ = false;  // the work picture holds the last photo, ready for Encode
    ThumbnailSpec spec_;    // of the last decoded picture
    // The work picture: width x height pixels of red, green, blue, top row first. Every
    // Decode overwrites all of it; it is kept while the size stays the same.
    std::unique_ptr<unsigned char[]> picture_;
    std::size_t pictureSize_ = 0;
};

}  // namespace pq
