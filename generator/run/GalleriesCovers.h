#pragma once

#include <string>
#include <vector>

#include <pixelquarry/GalleriesPage.h>

namespace pq {

// The covers the galleries page shows for folders of one photograph: never the photograph
// itself (a camera's original weighs megabytes, the page shows it at a hundred pixels), but a
// small smooth picture of it, upright, its aspect kept, about 180 pixels high, made here. It
// is kept in the program's own hidden folder beside the page (kAlbumFolderName), never in the
// photograph's folder, which a folder of fewer than two photographs keeps as it is.
//
// For each one-photograph folder of `folders` at or below the page's folder `pageFolder`
// (open as `pageFolderFd`, under its lock), writes the cover as every output is written and
// sets the folder's `ownCover`. A photograph that cannot be read or decoded, a hidden folder
// that is a link or a file, a cover that cannot be written: that folder's tile goes without a
// cover, and the page is written all the same. With `update`, a cover that comes out byte for
// byte as the file there is left as it is.
void MakeOnePhotoCovers(int pageFolderFd, const std::string& pageFolder,
                        std::vector<ArchiveFolder>& folders, bool update);

}  // namespace pq
