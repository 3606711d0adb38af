#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <pixelquarry/UniqueFd.h>

#include "files/OutputFile.h"
#include "pages/AlbumPage.h"
#include "run/AlbumStore.h"
#include "run/ThumbnailStep.h"

namespace pq {

struct FolderWork;

// The album of one folder being written, on the run's thread, at the folder's turn: its
// pictures as each photograph comes (written to temporary files in the album folder at once,
// so that only the photographs in flight are held in memory), then at the end the manifest,
// the pictures and "album.html", into the folder's batch in that order: after a crash the
// manifest names every picture of ours that can be in the album folder.
class AlbumWriter {
  public:
    // Makes the album folder when it is not there yet ("Cannot create file
    // .pixelquarry-album" when its name is a link, a file or not ours) and removes the
    // temporary files a killed run left in it.
    AlbumWriter(FolderWork& work, std::int32_t longest);

    // A photograph whose pictures were made now; its files get names no other photograph of
    // the album uses and no file we did not write has.
    void AddMade(const std::string& photoName, MadeAlbumPictures& made);
    // A photograph whose pictures --update keeps: as the manifest lists it.
    void AddKept(const std::string& photoName);

    // Removes the files of photographs the album no longer shows (only what the manifest
    // listed, only regular files), then hands the manifest, the pictures and "album.html"
    // (`ifSame` for the page) to `batch`, and records the album and its cover in the work.
    void Finish(OutputBatch& batch, const AlbumLinks& links, IfSame ifSame);

  private:
    std::vector<std::string> ChooseNames(const std::string& photoName, std::size_t count);

    FolderWork& work_;
    std::string recipe_;
    std::vector<AlbumEntry> entries_;
    std::set<std::string> used_;                 // file names of this album's photographs
    std::map<std::string, std::string> owners_;  // the manifest's files and their photographs
    std::vector<std::unique_ptr<OutputFile>> pictures_;
};

}  // namespace pq
