#pragma once

#include <functional>
#include <string>
#include <vector>

#include <pixelquarry/GallerySettings.h>

namespace pq {

// The page a run over a tree writes into its top folder: one tile for every gallery it made,
// so that a whole archive is browsed from one place.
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
};

// The page's text for the folder `top` and the folders of its run, in the run's order (each
// folder before the folders below it). Every folder shown appears once: a gallery as a tile
// with its first thumbnail, name, path below `top` and number of photographs, linked to its
// "index.html"; a one-photograph folder linked to that photograph; a failed folder with its
// message and no link. A folder that appears only through the folders below it is a heading
// above them; folders with nothing shown below them, and folders outside `top`, are left out.
// Links go through NameForUrlAttribute, name by name, as the thumbnail list's cells do.
std::string GalleriesPageText(const std::string& top, const std::vector<ArchiveFolder>& folders,
                              const GallerySettings& settings);

// What WriteGalleriesPage did.
enum class GalleriesPageWrite {
    Written,  // the page is in place with the new bytes
    Kept,     // with `update`, the page there already held exactly these bytes
    NotOurs,  // a file of that name that this program did not write: left as it is
};

// Puts the page into the folder at `folderPath` under the folder's lock, as every output of a
// run is put in place (temporary file and rename, never through a link). `onWaiting` is called
// once before the lock is waited for, when another run holds it. Anything of that name other
// than a regular file that carries the page's mark is left alone. Fails like the gallery's own
// outputs ("Cannot create file galleries.html", "Stream write error", the folder's message).
GalleriesPageWrite WriteGalleriesPage(const std::string& folderPath, const std::string& text,
                                      bool update, const std::function<void()>& onWaiting);

}  // namespace pq
