#include "jpeg/Thumbnail.h"

#include <new>
#include <stdexcept>
#include <string>

#include <pixelquarry/Failure.h>

#include "files/PhotoFile.h"
#include "jpeg/AlbumPictures.h"
#include "jpeg/ExifOrientation.h"
#include "jpeg/JpegErrorTrap.h"
#include "jpeg/PhotoDecoder.h"
#include "jpeg/ThumbnailEncoder.h"

namespace pq {

struct ThumbnailCoder::Coders {
    PhotoDecoder decoder;
    ThumbnailEncoder encoder;
};

ThumbnailCoder::ThumbnailCoder() : coders_(std::make_unique<Coders>()) {}

ThumbnailCoder::~ThumbnailCoder() = default;

AlbumCoder& ThumbnailCoder::album() {
    if (!album_) album_ = std::make_unique<AlbumCoder>();
    return *album_;
}

void ThumbnailCoder::SizeWorkPicture(const ThumbnailSpec& spec) {
    const std::size_t size =
        static_cast<std::size_t>(spec.width()) * static_cast<std::size_t>(spec.height()) * 3;
    if (picture_ && size == pictureSize_) return;
    picture_.reset();
    pictureSize_ = 0;
    picture_.reset(new (std::nothrow) unsigned char[size]);
    if (!picture_) throw OutOfMemory();
    pictureSize_ = size;
}

void ThumbnailCoder::Decode(const unsigned char* data, std::size_t size,
                            const ThumbnailSpec& spec) {
    DecodeWith(
        size == 0, [&] { coders_->decoder.ReadHeader(data, size); }, spec);
}

void ThumbnailCoder::Decode(const PhotoFile& photo, const ThumbnailSpec& spec) {
    DecodeWith(
        photo.size() == 0, [&] { coders_->decoder.ReadHeader(photo.Fd(), photo.size()); }, spec);
}

void ThumbnailCoder::DecodeWith(bool emptyPhoto, const std::function<void()>& readHeader,
                                const ThumbnailSpec& spec) {
    decoded_ = false;
    orientation_ = 1;
    PhotoDecoder& decoder = coders_->decoder;

    // An empty photo has no header to read and leaves the progressive flag alone; it fails
    // when it is decoded, after the work picture has been sized.
    if (!emptyPhoto) {
        readHeader();
        progressive_ = decoder.HasMultipleScans();
    }

    // An empty spec draws nothing. A side that libjpeg cannot code gets no work picture; the
    // encoder refuses it.
    if (spec.codable()) SizeWorkPicture(spec);

    if (emptyPhoto) decoder.ReadHeader(nullptr, 0);  // libjpeg's "Empty input file"
    const int orientation = spec.autoOrient() ? decoder.Orientation() : 1;
    if (spec.codable() && spec.smooth()) {
        decoder.DecodeAveraged(spec.width(), spec.height(), picture_.get(), orientation);
    } else if (spec.codable()) {
        decoder.DecodeSampled(spec.width(), spec.height(), picture_.get(), orientation);
    } else {
        decoder.DecodeSampled(0, 0, nullptr);  // decoded all the same, for its failures
    }
    spec_ = spec;
    orientation_ = orientation;
    decoded_ = true;
}

const std::string& ThumbnailCoder::Damage() const { return coders_->decoder.Damage(); }

std::span<const unsigned char> ThumbnailCoder::Encode() {
    if (!decoded_) throw std::logic_error("ThumbnailCoder: Encode without a decoded photo");
    decoded_ = false;  // the work picture is encoded once; the next photo must be decoded
    if (spec_.empty()) return {};
    ThumbnailEncoder& encoder = coders_->encoder;
    const std::string comment = ThumbnailComment(orientation_, spec_.smooth());
    encoder.Encode(spec_.codable() ? picture_.get() : nullptr, spec_.width(), spec_.height(),
                   progressive_, comment.empty() ? nullptr : comment.c_str());
    return {encoder.data(), encoder.size()};
}

std::span<const unsigned char> ThumbnailCoder::MakeThumbnailBytes(const unsigned char* data,
                                                                  std::size_t size,
                                                                  const ThumbnailSpec& spec) {
    Decode(data, size, spec);
    return Encode();
}

}  // namespace pq
