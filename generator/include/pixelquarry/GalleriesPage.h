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
    // With an album the tile opens "album.html" and shows `albumCover`
    // (FolderOutcome::albumCover); without one, the first thumbnail.
    bool album = false;
    std::string albumCover;
    std::int32_t albumCoverWidth = 0;
    std::int32_t albumCoverHeight = 0;
    // OnePhoto: the cover WriteGalleriesPage made of it, below the page's folder; empty: none.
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

// Whether the folder holds a regular "index.html" of its own (no link); any doubt answers no.
bool HoldsGallery(const std::string& folderPath);

// What WriteGalleriesPage did.
enum class GalleriesPageWrite {
    Written,  // the page is in place with the new bytes
    Kept,     // with `update`, the page there already held exactly these bytes
    NotOurs,  // a file of that name that this program did not write: left as it is
};

// Puts the page in place under the folder's lock (`onWaiting` once before waiting); leaves a
// file of its name without the page's mark alone. Throws as the gallery's outputs do.
GalleriesPageWrite WriteGalleriesPage(const std::string& folderPath, const std::string& text,
                                      bool update, const std::function<void()>& onWaiting);

// As above, first making the one-photograph folders' covers in the hidden folder beside the
// page (a cover that fails leaves its tile bare); nothing when the name is not ours.
GalleriesPageWrite WriteGalleriesPage(const std::string& folderPath,
                                      std::vector<ArchiveFolder> folders,
                                      const GallerySettings& settings, bool update,
                                      const std::function<void()>& onWaiting,
                                      const RunStop* stop = nullptr);

}  // namespace pq
