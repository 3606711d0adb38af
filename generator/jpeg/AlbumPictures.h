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

// The JPEG quality of the album's pictures.
inline constexpr int kAlbumQuality = 85;

// `photo` fitted into the box, aspect kept, at least 1 x 1; never made larger.
PictureSize FitInto(PictureSize photo, std::int32_t boxWidth, std::int32_t boxHeight);

// The display copy of an upright photo: its longest side `longest`, or the photo's size.
PictureSize DisplaySize(PictureSize photo, std::int32_t longest);

// The photo fitted into each tile height x `maxAspect` times it, smallest first, equal sizes
// once; a tile as large as `display` is the display copy and ends the list.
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

// Makes album pictures (upright, sRGB, no metadata); one coder per thread.
class AlbumCoder {
  public:
    AlbumCoder();
    ~AlbumCoder();
    AlbumCoder(const AlbumCoder&) = delete;
    AlbumCoder& operator=(const AlbumCoder&) = delete;

    // Reads the photo from its start. Throws as the thumbnail's decode does.
    AlbumPictures Make(const PhotoFile& photo, std::int32_t longest,
                       std::span<const std::int32_t> tileHeights, std::int32_t tileMaxAspect);

  private:
    struct Coders;
    std::unique_ptr<Coders> coders_;
};

}  // namespace pq
