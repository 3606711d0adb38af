#include "Thumbnail.h"

#include <new>

#include "Failure.h"
#include "FileIo.h"
#include "PhotoDecoder.h"
#include "ThumbnailEncoder.h"

namespace pq {
namespace {

// libjpeg cannot code a side longer than this (JPEG_MAX_DIMENSION).
constexpr std::int32_t kLargestSide = 65500;

}  // namespace

struct ThumbnailMaker::Coders {
    PhotoDecoder decoder;
    ThumbnailEncoder encoder;
};

ThumbnailMaker::ThumbnailMaker() : coders_(std::make_unique<Coders>()) {}

ThumbnailMaker::~ThumbnailMaker() = default;

void ThumbnailMaker::SizeWorkPicture(std::int32_t width, std::int32_t height) {
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    if (picture_ && size == pictureSize_) return;
    picture_.reset();
    pictureSize_ = 0;
    picture_.reset(new (std::nothrow) unsigned char[size]);
    if (!picture_) throw Failure("Out of system resources");
    pictureSize_ = size;
}

void ThumbnailMaker::MakeThumbnail(int dirFd, const std::string& name, std::int32_t width,
                                   std::int32_t height) {
    PhotoDecoder& decoder = coders_->decoder;

    // Read: the whole file in one go, then the header from memory. An empty file is taken
    // without a header and leaves the progressive flag alone; it fails when it is decoded.
    const FileBytes photo = ReadWholeFile(dirFd, name);
    if (photo.size > 0) {
        decoder.ReadHeader(photo.data.get(), photo.size);
        progressive_ = decoder.HasMultipleScans();
    }

    // A negative side is taken as 0: nothing to draw, an empty thumbnail file. A side that
    // libjpeg cannot code gets no work picture; the encoder refuses it after the file exists.
    const bool empty = width <= 0 || height <= 0;
    const bool codable = !empty && width <= kLargestSide && height <= kLargestSide;
    if (codable) SizeWorkPicture(width, height);

    if (photo.size == 0) decoder.ReadHeader(photo.data.get(), 0);  // libjpeg's "Empty input file"
    if (codable) {
        decoder.DecodeSampled(width, height, picture_.get());
    } else {
        decoder.DecodeSampled(0, 0, nullptr);  // decoded all the same, for its failures
    }

    UniqueFd file = CreateOutputFile(dirFd, "thumb_" + name);
    if (empty) {
        WriteOnceAndClose(file, nullptr, 0);
        return;
    }
    ThumbnailEncoder& encoder = coders_->encoder;
    encoder.Encode(codable ? picture_.get() : nullptr, width, height, progressive_);
    WriteOnceAndClose(file, encoder.data(), encoder.size());
}

}  // namespace pq
