#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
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

    // A photograph's pictures made now, in their temporary files in the album folder, under
    // names no other photograph of the album uses and no file we did not write has: not part
    // of the album until AddMade takes them (dropped, their files are removed).
    struct WrittenPhoto {
        AlbumEntry entry;
        std::vector<std::unique_ptr<OutputFile>> outputs;  // display copy, then tiles
    };
    WrittenPhoto WriteMade(const std::string& photoName, MadeAlbumPictures& made);
    void AddMade(WrittenPhoto photo);
    // A photograph whose pictures --update keeps: as the manifest lists it.
    void AddKept(const std::string& photoName);

    // Removes the files of photographs the album no longer shows (only what the manifest
    // listed, each only while it is the very file written), gives a made photograph other
    // names when something took one of its names since it came, then hands the manifest, the
    // pictures and "album.html"
    // (`ifSame` for the page) to `batch`, and records the album and its cover in the work.
    void Finish(OutputBatch& batch, const AlbumLinks& links, IfSame ifSame);

  private:
    // Whether `name` may take a picture of `photoName` (whatever this album gave it so far).
    bool FreeFor(const std::string& name, const std::string& photoName) const;
    std::vector<std::string> ChooseNames(const std::string& photoName, std::size_t count);
    // Gives a photograph's pictures other names when something took one of them since.
    void KeepNamesFree(AlbumEntry& entry, std::vector<std::unique_ptr<OutputFile>>& outputs);

    struct Owner {
        std::string photo;
        OwnFile file;  // as the manifest lists it
    };

    FolderWork& work_;
    std::string recipe_;
    std::vector<AlbumEntry> entries_;
    std::set<std::string> used_;           // file names of this album's photographs
    std::map<std::string, Owner> owners_;  // the manifest's files
    // The pictures of each made photograph (by its place in entries_), not yet in the batch.
    std::vector<std::pair<std::size_t, std::vector<std::unique_ptr<OutputFile>>>> pictures_;
};

}  // namespace pq
