#include "jpeg/Thumbnail.h"

#include <new>
#include <stdexcept>
#include <string>

#include <pixelquarry/Failure.h>

#include "files/PhotoFile.h"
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

void ThumbnailCoder::SizeWorkPicture(std::int32_t width, std::int32_t height) {
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    if (picture_ && size == pictureSize_) return;
    picture_.reset();
    pictureSize_ = 0;
    picture_.reset(new (std::nothrow) unsigned char[size]);
    if (!picture_) throw OutOfMemory();
    pictureSize_ = size;
}

void ThumbnailCoder::Decode(const unsigned char* data, std::size_t size, std::int32_t width,
                            std::int32_t height, bool autoOrient, bool smooth) {
    DecodeWith(
        size == 0, [&] { coders_->decoder.ReadHeader(data, size); }, width, height, autoOrient,
        smooth);
}

void ThumbnailCoder::Decode(const PhotoFile& photo, std::int32_t width, std::int32_t height,
                            bool autoOrient, bool smooth) {
    DecodeWith(
        photo.size() == 0, [&] { coders_->decoder.ReadHeader(photo.Fd(), photo.size()); }, width,
        height, autoOrient, smooth);
}

void ThumbnailCoder::DecodeWith(bool emptyPhoto, const std::function<void()>& readHeader,
                                std::int32_t width, std::int32_t height, bool autoOrient,
                                bool smooth) {
    decoded_ = false;
    orientation_ = 1;
    PhotoDecoder& decoder = coders_->decoder;

    // An empty photo has no header to read and leaves the progressive flag alone; it fails
    // when it is decoded, after the work picture has been sized.
    if (!emptyPhoto) {
        readHeader();
        progressive_ = decoder.HasMultipleScans();
    }

    // A negative side is taken as 0: nothing to draw, an empty thumbnail. A side that libjpeg
    // cannot code gets no work picture; the encoder refuses it.
    const bool empty = width <= 0 || height <= 0;
    const bool codable = !empty && width <= kLargestJpegSide && height <= kLargestJpegSide;
    if (codable) SizeWorkPicture(width, height);

    if (emptyPhoto) decoder.ReadHeader(nullptr, 0);  // libjpeg's "Empty input file"
    const int orientation = autoOrient ? decoder.Orientation() : 1;
    if (codable && smooth) {
        decoder.DecodeAveraged(width, height, picture_.get(), orientation);
    } else if (codable) {
        decoder.DecodeSampled(width, height, picture_.get(), orientation);
    } else {
        decoder.DecodeSampled(0, 0, nullptr);  // decoded all the same, for its failures
    }
    width_ = width;
    height_ = height;
    orientation_ = orientation;
    smooth_ = smooth;
    decoded_ = true;
}

const std::string& ThumbnailCoder::Damage() const { return coders_->decoder.Damage(); }

std::span<const unsigned char> ThumbnailCoder::Encode() {
    if (!decoded_) throw std::logic_error("ThumbnailCoder: Encode without a decoded photo");
    decoded_ = false;  // the work picture is encoded once; the next photo must be decoded
    if (width_ <= 0 || height_ <= 0) return {};
    const bool codable = width_ <= kLargestJpegSide && height_ <= kLargestJpegSide;
    ThumbnailEncoder& encoder = coders_->encoder;
    const std::string comment = ThumbnailComment(orientation_, smooth_);
    encoder.Encode(codable ? picture_.get() : nullptr, width_, height_, progressive_,
                   comment.empty() ? nullptr : comment.c_str());
    return {encoder.data(), encoder.size()};
}

std::span<const unsigned char> ThumbnailCoder::MakeThumbnailBytes(const unsigned char* data,
                                                                  std::size_t size,
                                                                  std::int32_t width,
                                                                  std::int32_t height,
                                                                  bool autoOrient, bool smooth) {
    Decode(data, size, width, height, autoOrient, smooth);
    return Encode();
}

}  // namespace pq
