#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <pixelquarry/GallerySettings.h>

namespace pq {

// The page a run over a tree writes into its top folder, opening every gallery it made.
inline constexpr const char kGalleriesPageName[] = "galleries.html";

// One folder of the run, as the galleries page shows it.
struct ArchiveFolder {
    enum class Kind {
        Gallery,   // its gallery was written; `photos` are its cells, in order
        OnePhoto,  // left without a gallery, holding one photograph: `photos` names it
        Failed,    // the run failed in it; `failure` is the message the run reported
        Nothing,   // left without a gallery, no photograph of its own
    };
    std::string path;  // as the run spells it: the page's folder, or a folder below it
    Kind kind = Kind::Nothing;
    std::vector<std::string> photos;
    std::string failure;
    // A gallery with an album (pixelquarry-cli --album): the tile opens "album.html" (its
    // frame gallery is one link from there) and shows `albumCover`, the path below the folder
    // of one of the album's grid tiles (FolderOutcome::albumCover), of that size; without one,
    // the first thumbnail.
    bool album = false;
    std::string albumCover;
    std::int32_t albumCoverWidth = 0;
    std::int32_t albumCoverHeight = 0;
    // One photograph: the path below the page's folder of the cover the program made of it
    // (WriteGalleriesPage makes it); empty: none, the tile shows no picture. The photograph
    // itself is never the cover.
    std::string ownCover;
};

// Where a run that a failure ended stopped, for the top of the page: the folder, why, and the
// folders of the set after it, which the run did not reach.
struct RunStop {
    struct NotReached {
        std::string path;      // as the run spells it
        bool gallery = false;  // it holds a gallery an earlier run made, which is linked
    };
    std::string folder;  // as the run spells it
    std::string reason;  // the failure's message and reason, as the command line tells them
    std::vector<NotReached> notReached;
};

// The page's text for `top` and the folders of its run, in the run's order (each before those
// below it); what it shows of each is in docs/ARCHITECTURE.md, "The galleries page". With
// `stop`, the page says at its top where the run stopped and lists the folders it did not reach.
std::string GalleriesPageText(const std::string& top, const std::vector<ArchiveFolder>& folders,
                              const GallerySettings& settings, const RunStop* stop = nullptr);

// Whether the folder holds a gallery an earlier run made (a regular file "index.html" of its
// own, not a link), for the list of folders a stopped run did not reach. Any doubt answers no.
bool HoldsGallery(const std::string& folderPath);

// What WriteGalleriesPage did.
enum class GalleriesPageWrite {
    Written,  // the page is in place with the new bytes
    Kept,     // with `update`, the page there already held exactly these bytes
    NotOurs,  // a file of that name that this program did not write: left as it is
};

// Puts the page into `folderPath` as every output is put, under the folder's lock (`onWaiting`
// once before waiting for it); leaves alone anything of its name without the page's mark.
// Fails as the gallery's outputs do.
GalleriesPageWrite WriteGalleriesPage(const std::string& folderPath, const std::string& text,
                                      bool update, const std::function<void()>& onWaiting);

// The page of `folders` in `folderPath`, as above, with the covers of its one-photograph
// folders: under the folder's lock, each is made from its photograph (small, upright, smooth)
// into the program's hidden folder beside the page, then the page is made and put in place.
// A cover that cannot be made leaves its tile without one. Nothing is made when the name is
// not free for our page.
GalleriesPageWrite WriteGalleriesPage(const std::string& folderPath,
                                      std::vector<ArchiveFolder> folders,
                                      const GallerySettings& settings, bool update,
                                      const std::function<void()>& onWaiting,
                                      const RunStop* stop = nullptr);

}  // namespace pq
