#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pq {

// The album: a page of our own beside a folder's gallery, for phones and large screens alike.
inline constexpr const char kAlbumPageName[] = "album.html";
// The hidden folder inside a photo folder that holds the album's pictures (display copies and
// grid tiles) and the covers of the galleries page; the leading "." keeps it out of every
// listing, folder list and tree walk.
inline constexpr const char kAlbumFolderName[] = ".pixelquarry-album";

// The heights of a photograph's grid tiles, for screens of 1, 2 and 3 device pixels per CSS
// pixel at the page's tallest row. A tile keeps the photograph's aspect within a box of
// kAlbumTileMaxAspect times its height wide: a panorama is narrower than its row, a strip thin.
inline constexpr std::int32_t kAlbumTileHeights[] = {180, 360, 540};
inline constexpr std::int32_t kAlbumTileMaxAspect = 3;

// One picture of the album, a file inside kAlbumFolderName.
struct AlbumPicture {
    std::string file;  // its name inside kAlbumFolderName, as written there
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// One photograph of the album as its page shows it.
struct AlbumPhoto {
    std::string name;        // the photograph's file name in the folder
    std::int32_t width = 0;  // of the original, upright (after the Exif turn)
    std::int32_t height = 0;
    std::uint64_t bytes = 0;          // size of the original file
    std::string taken;                // Exif date taken as "YYYY-MM-DD HH:MM", empty without one
    AlbumPicture display;             // the display copy
    std::vector<AlbumPicture> tiles;  // the grid tiles, smallest first
};

// Where the album's links lead; an empty href means no such link.
struct AlbumLinks {
    std::string gallery = "index.html";  // the folder's frame gallery
    std::string galleriesPage;           // relative href of the run's galleries page
    std::string parentAlbum;             // relative href of the parent folder's album
};

// The text of "album.html" for a folder named `title` (shown as is, escaped by the page), its
// photographs in the order the page shows them (natural order: AlbumOrder).
std::string AlbumPageText(const std::string& title, const std::vector<AlbumPhoto>& photos,
                          const AlbumLinks& links);

// Natural order of names: letter case ignored, runs of digits compared as numbers
// ("IMG_2" before "IMG_10"), byte order breaking ties.
bool AlbumOrder(const std::string& a, const std::string& b);

}  // namespace pq
