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

void ThumbnailCoder::SizeWorkPicture(const ThumbnailSpec& format) {
    const std::size_t size =
        static_cast<std::size_t>(format.width()) * static_cast<std::size_t>(format.height()) * 3;
    if (picture_ && size == pictureSize_) return;
    picture_.reset();
    pictureSize_ = 0;
    picture_.reset(new (std::nothrow) unsigned char[size]);
    if (!picture_) throw OutOfMemory();
    pictureSize_ = size;
}

void ThumbnailCoder::Decode(const unsigned char* data, std::size_t size,
                            const ThumbnailSpec& format) {
    DecodeWith(
        size == 0, [&] { coders_->decoder.ReadHeader(data, size); }, format);
}

void ThumbnailCoder::Decode(const PhotoFile& photo, const ThumbnailSpec& format) {
    DecodeWith(
        photo.size() == 0, [&] { coders_->decoder.ReadHeader(photo.Fd(), photo.size()); }, format);
}

void ThumbnailCoder::DecodeWith(bool emptyPhoto, const std::function<void()>& readHeader,
                                const ThumbnailSpec& format) {
    decoded_ = false;
    orientation_ = 1;
    PhotoDecoder& decoder = coders_->decoder;

    // An empty photo has no header to read and leaves the progressive flag alone; it fails
    // when it is decoded, after the work picture has been sized.
    if (!emptyPhoto) {
        readHeader();
        progressive_ = decoder.HasMultipleScans();
    }

    // An empty format draws nothing. A side that libjpeg cannot code gets no work picture; the
    // encoder refuses it.
    if (format.codable()) SizeWorkPicture(format);

    if (emptyPhoto) decoder.ReadHeader(nullptr, 0);  // libjpeg's "Empty input file"
    const int orientation = format.autoOrient() ? decoder.Orientation() : 1;
    if (format.codable() && format.smooth()) {
        decoder.DecodeAveraged(format.width(), format.height(), picture_.get(), orientation);
    } else if (format.codable()) {
        decoder.DecodeSampled(format.width(), format.height(), picture_.get(), orientation);
    } else {
        decoder.DecodeSampled(0, 0, nullptr);  // decoded all the same, for its failures
    }
    format_ = format;
    orientation_ = orientation;
    decoded_ = true;
}

const std::string& ThumbnailCoder::Damage() const { return coders_->decoder.Damage(); }

std::span<const unsigned char> ThumbnailCoder::Encode() {
    if (!decoded_) throw std::logic_error("ThumbnailCoder: Encode without a decoded photo");
    decoded_ = false;  // the work picture is encoded once; the next photo must be decoded
    if (format_.empty()) return {};
    ThumbnailEncoder& encoder = coders_->encoder;
    const std::string comment = ThumbnailComment(orientation_, format_.smooth());
    encoder.Encode(format_.codable() ? picture_.get() : nullptr, format_.width(), format_.height(),
                   progressive_, comment.empty() ? nullptr : comment.c_str());
    return {encoder.data(), encoder.size()};
}

std::span<const unsigned char> ThumbnailCoder::MakeThumbnailBytes(const unsigned char* data,
                                                                  std::size_t size,
                                                                  const ThumbnailSpec& format) {
    Decode(data, size, format);
    return Encode();
}

}  // namespace pq
