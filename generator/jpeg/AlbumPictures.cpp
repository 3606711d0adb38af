/*
 * Turns one photograph into JPEG bytes for a display copy and smaller tiles, all from a single
 * decode. The header gives the stored sides and the turn, the upright sides decide the output
 * sizes, and one shared buffer is divided among those sizes before the decoder fills it. The
 * encoder then compresses the slices in the same order, display copy first. Decoder, encoder and
 * buffer stay with the coder between photos.
 */
#include "jpeg/AlbumPictures.h"

#include <unistd.h>

#include <algorithm>
#include <new>

#include <pixelquarry/Failure.h>

#include "files/PhotoFile.h"
#include "jpeg/ExifOrientation.h"
#include "jpeg/PhotoDecoder.h"
#include "jpeg/ThumbnailEncoder.h"

namespace pq {
namespace {

// Adding half the divisor before dividing rounds to nearest: 2000 * 2048 / 3000 is 1365.33 and
// gives 1365.
std::int32_t RoundedRatio(std::int64_t a, std::int64_t b, std::int64_t c) {
    // a * b / c, rounded, at least 1
    return static_cast<std::int32_t>(std::max<std::int64_t>(1, (2 * a * b + c) / (2 * c)));
}

}  // namespace

PictureSize FitInto(PictureSize photo, std::int32_t boxWidth, std::int32_t boxHeight) {
    if (photo.width <= boxWidth && photo.height <= boxHeight) return photo;
    // Wider than the box's shape: the width is the bound.
    if (std::int64_t{photo.width} * boxHeight >= std::int64_t{photo.height} * boxWidth) {
        return {boxWidth, std::min(boxHeight, RoundedRatio(photo.height, boxWidth, photo.width))};
    }
    return {std::min(boxWidth, RoundedRatio(photo.width, boxHeight, photo.height)), boxHeight};
}

PictureSize DisplaySize(PictureSize photo, std::int32_t longest) {
    return FitInto(photo, longest, longest);
}

// Reaching the display copy on either side is enough to end the list. With `maxAspect` 3, a 3000 x
// 2000 photo shown at 2048 x 1365 gives 300 x 200 for height 200, but its 2400 x 1600 for height
// 1600 is replaced by the display size.
std::vector<PictureSize> TileSizes(PictureSize photo, const std::int32_t* heights,
                                   std::size_t count, std::int32_t maxAspect, PictureSize display) {
    std::vector<PictureSize> sizes;
    for (std::size_t i = 0; i < count; ++i) {
        PictureSize size = FitInto(photo, maxAspect * heights[i], heights[i]);
        const bool asLarge = size.width >= display.width || size.height >= display.height;
        if (asLarge) size = display;
        // Only the previous entry is compared, so repeats are caught because the heights ascend.
        if (sizes.empty() || !(sizes.back() == size)) sizes.push_back(size);
        if (asLarge) break;
    }
    return sizes;
}

struct AlbumCoder::Coders {
    PhotoDecoder decoder;
    ThumbnailEncoder encoder;
    std::vector<unsigned char> pixels;  // every picture's pixels, one after the other
};

AlbumCoder::AlbumCoder() : coders_(std::make_unique<Coders>()) {}

// Defined here, where Coders is complete, because unique_ptr needs the full type to delete it.
AlbumCoder::~AlbumCoder() = default;

AlbumPictures AlbumCoder::Make(const PhotoFile& photo, std::int32_t longest,
                               std::span<const std::int32_t> tileHeights,
                               std::int32_t tileMaxAspect) {
    PhotoDecoder& decoder = coders_->decoder;
    if (photo.size() == 0) {
        decoder.ReadHeader(nullptr, 0);  // libjpeg's "Empty input file"
    }
    if (::lseek(photo.Fd(), 0, SEEK_SET) != 0) throw StreamReadError(errno);
    decoder.ReadHeader(photo.Fd(), photo.size());
    const int orientation = decoder.Orientation();
    AlbumPictures made;
    made.taken = decoder.DateTaken();
    made.photo = {decoder.StoredWidth(), decoder.StoredHeight()};
    // A quarter turn exchanges the sides, and the sizes below are worked out for the upright
    // picture.
    if (SwapsSides(orientation)) std::swap(made.photo.width, made.photo.height);

    std::vector<PictureSize> sizes{DisplaySize(made.photo, longest)};
    std::vector<PictureSize> tiles =
        TileSizes(made.photo, tileHeights.data(), tileHeights.size(), tileMaxAspect, sizes[0]);
    // TileSizes puts the display size nowhere but at the end, so checking the last entry is
    // enough.
    made.displayIsTile = !tiles.empty() && tiles.back() == sizes[0];
    if (made.displayIsTile) tiles.pop_back();
    sizes.insert(sizes.end(), tiles.begin(), tiles.end());
    std::size_t bytes = 0;
    for (const PictureSize& size : sizes) {
        bytes += static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 3;
    }
    try {
        // The buffer gets its full size before pointers into it are taken; a later resize could
        // move the pixels.
        coders_->pixels.resize(bytes);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory();
    }
    std::vector<AveragedPicture> pictures;
    std::size_t offset = 0;
    for (const PictureSize& size : sizes) {
        pictures.push_back({size.width, size.height, coders_->pixels.data() + offset});
        offset += static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 3;
    }
    decoder.DecodeAveragedPictures(pictures, orientation);

    ThumbnailEncoder& encoder = coders_->encoder;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        encoder.Encode(pictures[i].rgb, pictures[i].width, pictures[i].height, false, nullptr,
                       kAlbumQuality);
        // The bytes are copied out because the same encoder goes on to the next picture.
        EncodedPicture encoded{sizes[i], {encoder.data(), encoder.data() + encoder.size()}};
        if (i == 0) {
            made.display = std::move(encoded);
        } else {
            made.tiles.push_back(std::move(encoded));
        }
    }
    return made;
}

}  // namespace pq
