#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pq {

class PhotoFile;

// The sides of a picture.
struct PictureSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The longest side of an album's display copies, unless the command line says otherwise, and
// the range it may say.
inline constexpr std::int32_t kDefaultAlbumSize = 2048;
inline constexpr std::int32_t kSmallestAlbumSize = 320;
inline constexpr std::int32_t kLargestAlbumSize = 8192;

// The JPEG quality of the album's pictures: a display copy of a 24-megapixel photograph is
// about a twentieth of the original's bytes with no loss a screen shows.
inline constexpr int kAlbumQuality = 85;

// The picture `photo` fits into a box of boxWidth x boxHeight, aspect kept (rounded, at
// least 1 x 1); the photo's own size when it fits already: nothing is ever made larger.
PictureSize FitInto(PictureSize photo, std::int32_t boxWidth, std::int32_t boxHeight);

// The display copy of an upright photo: its longest side `longest`, or the photo's size.
PictureSize DisplaySize(PictureSize photo, std::int32_t longest);

// The grid tiles of an upright photo: for each of the tile heights (smallest first), the photo
// fitted into a box of that height and `maxAspect` times it wide; sizes that come out equal
// (a photo smaller than a tile) are made once. A tile as large as `display` (the display
// copy's size) or larger is the display copy itself: it ends the list, and no larger tile
// follows. Smallest first.
std::vector<PictureSize> TileSizes(PictureSize photo, const std::int32_t* heights,
                                   std::size_t count, std::int32_t maxAspect, PictureSize display);

// One encoded picture of the album.
struct EncodedPicture {
    PictureSize size;
    std::vector<unsigned char> jpeg;
};

// What the album shows of one photograph, all from one decode.
struct AlbumPictures {
    PictureSize photo;  // upright, after the Exif turn
    std::string taken;  // "YYYY-MM-DD HH:MM", empty without an Exif date
    EncodedPicture display;
    std::vector<EncodedPicture> tiles;  // smallest first, each smaller than the display copy
    // Whether the display copy is the largest tile as well (shown as one, not made twice).
    bool displayIsTile = false;
};

// Makes album pictures, one photograph after another; meant for one thread, like
// ThumbnailCoder. Every picture is upright (the Exif turn), in sRGB (the thumbnails'
// conversions: colour profiles, CMYK, greys), area-averaged from one DCT-scaled decode
// (PhotoDecoder::DecodeAveragedPictures), and baseline JPEG of kAlbumQuality with a JFIF
// header and nothing else: no Exif, GPS, maker notes, comments or profile (its pixels are
// sRGB, which is what a picture without a profile means to a browser).
class AlbumCoder {
  public:
    AlbumCoder();
    ~AlbumCoder();
    AlbumCoder(const AlbumCoder&) = delete;
    AlbumCoder& operator=(const AlbumCoder&) = delete;

    // Reads the photo from the start of its file: a display copy of `longest` (DisplaySize)
    // and the tiles of TileSizes. Fails as the thumbnail's decode does, and with "Cannot
    // allocate memory" for pictures that do not fit.
    AlbumPictures Make(const PhotoFile& photo, std::int32_t longest,
                       std::span<const std::int32_t> tileHeights, std::int32_t tileMaxAspect);

  private:
    struct Coders;
    std::unique_ptr<Coders> coders_;
};

}  // namespace pq
