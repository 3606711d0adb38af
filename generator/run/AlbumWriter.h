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

// One folder's album being written, on the run's thread at the folder's turn ("The album's
// pictures" in docs/ARCHITECTURE.md).
class AlbumWriter {
  public:
    // Makes the album folder if needed and removes a killed run's temporary files. Throws
    // "Cannot create file .pixelquarry-album" when its name is a link, a file or not ours.
    AlbumWriter(FolderWork& work, std::int32_t longest);

    // A photograph's pictures in temporary files, not in the album until AddMade takes them.
    struct WrittenPhoto {
        AlbumEntry entry;
        std::vector<std::unique_ptr<OutputFile>> outputs;  // display copy, then tiles
    };
    WrittenPhoto WriteMade(const std::string& photoName, MadeAlbumPictures& made);
    void AddMade(WrittenPhoto photo);
    // A photograph whose pictures --update keeps: as the manifest lists it.
    void AddKept(const std::string& photoName);

    // Removes gone photographs' files, renames clashing ones, then hands the manifest, the
    // pictures and "album.html" to `batch` in that order.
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
