#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <pixelquarry/Failure.h>
#include <pixelquarry/FolderSet.h>
#include <pixelquarry/GalleriesPage.h>
#include <pixelquarry/GallerySettings.h>
#include <pixelquarry/ProgressDisplay.h>

namespace pq {

// Called when one photograph fails (Place() is its path): true leaves it out of the gallery and
// goes on, false ends the run with the failure.
using PhotoFailureHandler = std::function<bool(const std::string& photoName, const Failure&)>;

// A photograph onPhotoFailure left out, and why: the failure, whose Place() is its path.
struct LeftOutPhoto {
    std::string name;
    Failure failure;
};

// What a run did in one folder, for the front ends' account of the run.
struct FolderOutcome {
    std::string path;       // as FolderSet::Paths() spells it
    std::size_t index = 0;  // its place there
    bool written = false;   // false: fewer than two JPEG files, the folder left alone
    // Its JPEG files as listed, the run's own aside: a gallery's cells and those left out.
    std::vector<std::string> photos;
    std::vector<LeftOutPhoto> leftOut;  // of `photos`, those onPhotoFailure left out, in order
    std::size_t made = 0;               // thumbnails made and put in place by this run
    std::size_t upToDate = 0;           // thumbnails kept as they were (RunOptions::update)
    std::size_t damaged = 0;            // of `made`, photographs onPhotoDamage was called for
    std::size_t otherPictures = 0;  // files of picture kinds a gallery leaves out (HEIC, PNG...)
    std::vector<std::string> otherKinds;  // their extensions, lower case, each once, sorted
    // With RunOptions::album: whether "album.html" was written, and the href (relative to the
    // folder) and size of the album's first smallest tile.
    bool album = false;
    std::string albumCover;
    std::int32_t albumCoverWidth = 0, albumCoverHeight = 0;
};

// What one request did, up to where a failure stopped it; the front ends only tell it.
struct RequestAccount {
    std::vector<std::string> paths;      // the set's folders, FolderSet::Paths()
    std::vector<FolderOutcome> folders;  // those the run was done with, in order
    std::size_t galleries = 0;           // of `folders`, those whose gallery was written
    std::size_t leftOut = 0;  // photographs onPhotoFailure left out, the failed folder's too
    std::size_t damaged = 0;  // photographs onPhotoDamage was called for, likewise
    std::size_t made = 0;     // thumbnails made in `folders`
    std::size_t upToDate = 0;
    std::size_t otherPictures = 0;  // in `folders`, with the folders holding some
    std::size_t foldersWithOtherPictures = 0;
    std::string otherPicturesFolder;      // the last of those
    std::vector<std::string> otherKinds;  // their extensions, each once, sorted
    // Where a failure ended it: `failedFolder` of `paths` (paths.size(): before any), the
    // photograph if one failed, and message and reason, each with its closing period.
    bool failed = false;
    std::size_t failedFolder = 0;
    std::string failedPhoto;
    std::string failure;
};

// What the galleries page shows of the request's folders, and where a failure stopped a run
// over a set with the folders it did not reach (nullopt: none did).
std::vector<ArchiveFolder> GalleriesPageFolders(const RequestAccount& account);
std::optional<RunStop> StopOf(const RequestAccount& account);

struct RunOptions {
    // Photographs decoded and encoded at once, each on a worker thread of its own; at least 1.
    int jobs = 1;
    // Keep every thumbnail that ThumbnailChecker finds up to date instead of making it again.
    bool update = false;
    // Also "album.html" per gallery, with display copies of longest side albumSize (320 to
    // 8192) and tiles in a hidden folder of the program's own.
    bool album = false;
    std::int32_t albumSize = 2048;
    // Albums link to the first folder's "galleries.html", which the front end writes after.
    bool albumGalleriesPage = false;
    // See PhotoFailureHandler; empty ends the run at the first failing photograph.
    PhotoFailureHandler onPhotoFailure;
    // Called on the run's own thread once a damaged photograph's thumbnail is in place, with
    // the photograph's path; `damage` is a sentence to put after it ("ends early: ..."). Not a
    // failure.
    std::function<void(const std::string& photoPath, const std::string& damage)> onPhotoDamage;
    // Called on the run's own thread about every 30 ms while it waits for a thumbnail.
    std::function<void()> whileWaiting;
    // Called on the run's own thread when another run holds the folder's lock: true once
    // before waiting, false once the folder is free.
    std::function<void(const std::string& folderPath, bool waiting)> onFolderBusy;
    // Called on the run's own thread as each folder is opened, before anything is shown or
    // written for it, with its path and place in FolderSet::Paths(); not for one passed over.
    std::function<void(const std::string& folderPath, std::size_t index)> onFolderStart;
    // Called when ProcessRequest is done with a folder, with what the run did in it.
    std::function<void(const std::string& folderPath, const FolderOutcome& outcome)>
        onFolderOutcome;
};

// Builds the galleries of one request; what it shows is what a run of one job gives. Threads
// and lifetimes: "A request's run" in docs/ARCHITECTURE.md.
class GalleryRun {
  public:
    explicit GalleryRun(RunOptions options);

    // Every folder of the set in turn; a folder with fewer than two JPEG files is left alone.
    // Throws the first failure as a pq::Failure (Place(): the photograph's or folder's path),
    // after hiding the display; that folder keeps what it held.
    const RequestAccount& ProcessRequest(const FolderSet& folders, const GallerySettings& settings,
                                         ProgressDisplay& progress);
    // What the last request did, also after a failure ended it.
    const RequestAccount& Account() const { return account_; }

  private:
    RunOptions CountingOptions();
    void RunFolders(const RunOptions& options, const FolderSet& folders,
                    const GallerySettings& settings, ProgressDisplay& progress);
    void Stopped(Failure& failure);

    RunOptions options_;
    RequestAccount account_;
    std::size_t turn_ = 0;                   // the folder of the set the run came to last
    std::vector<LeftOutPhoto> leftOutHere_;  // the photographs it left out there
};

}  // namespace pq
