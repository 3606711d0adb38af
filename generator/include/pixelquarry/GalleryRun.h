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

// Called when one photograph's thumbnail fails. Returning true leaves that photograph out
// of the gallery (no cell) and goes on with the next one; returning false, or having no
// handler at all, ends the run with the failure, as the window does. The failure's Place() is
// the photograph's path.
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
    // Its JPEG files as the run listed them, thumbnails and the run's own files aside: for a
    // gallery, its cells (and the photographs onPhotoFailure left out).
    std::vector<std::string> photos;
    std::vector<LeftOutPhoto> leftOut;  // of `photos`, those onPhotoFailure left out, in order
    std::size_t made = 0;               // thumbnails made and put in place by this run
    std::size_t upToDate = 0;           // thumbnails kept as they were (RunOptions::update)
    std::size_t damaged = 0;            // of `made`, photographs onPhotoDamage was called for
    std::size_t otherPictures = 0;  // files of picture kinds a gallery leaves out (HEIC, PNG...)
    std::vector<std::string> otherKinds;  // their extensions, lower case, each once, sorted
    // With RunOptions::album: "album.html" written for this folder, and the href (relative to
    // the folder) of the smallest grid tile of the album's first photograph, with its size.
    bool album = false;
    std::string albumCover;
    std::int32_t albumCoverWidth = 0, albumCoverHeight = 0;
};

// What one request did, as the run went: whole when ProcessRequest returns, and up to where it
// stopped when a failure ended it. The front ends tell it; they work nothing out of their own.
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
    // A failure ended the request: in folder `failedFolder` of `paths` (paths.size(): before
    // any), at photograph `failedPhoto` if one's failure it was; `failure` is its message and
    // reason, each with its closing period.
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
    // Every folder that gets a gallery also gets "album.html" beside it, and per photograph a
    // display copy whose longest side is albumSize (320 to 8192) and grid tiles, in a hidden
    // folder of the program's own there.
    bool album = false;
    std::int32_t albumSize = 2048;
    // Albums link to "galleries.html" in the request's first folder, which the front end
    // writes after the run.
    bool albumGalleriesPage = false;
    // See PhotoFailureHandler; empty ends the run at the first failing photograph.
    PhotoFailureHandler onPhotoFailure;
    // Called on the run's own thread at a photograph's turn, once its thumbnail is put in
    // place, when libjpeg read the photograph with a warning that its picture is damaged: it
    // ends early or parts of its data do not decode. The thumbnail shows what could be read,
    // as browsers show the photograph; `damage` says what libjpeg found, as a sentence to put
    // after the photograph's name ("ends early: Premature end of JPEG file; its thumbnail shows
    // the part that is there"). Not a failure: the run goes on either way. Empty: nothing said.
    std::function<void(const std::string& photoPath, const std::string& damage)> onPhotoDamage;
    // Called on the run's own thread about every 30 ms while it waits for a thumbnail, so that
    // a window can keep painting itself. Empty: the thread just waits.
    std::function<void()> whileWaiting;
    // Called on the run's own thread when another run (another process, or another request
    // of this one) is writing into the folder the run comes to: with `waiting` true once
    // before the run waits for it, with false once the run has the folder to itself. Empty:
    // the run waits without telling.
    std::function<void(const std::string& folderPath, bool waiting)> onFolderBusy;
    // Called on the run's own thread as ProcessRequest comes to each folder of its set, once
    // the folder is opened and before anything is shown or written for it: its path and its
    // place in FolderSet::Paths(). A folder passed over (swapped for a link) is not named.
    std::function<void(const std::string& folderPath, std::size_t index)> onFolderStart;
    // Called when ProcessRequest is done with a folder, with what the run did in it.
    std::function<void(const std::string& folderPath, const FolderOutcome& outcome)>
        onFolderOutcome;
};

// Builds the galleries of one request, folder by folder, with the photographs' thumbnails made
// on worker threads; what a person or a browser sees is what a run of one job gives. Threads
// and lifetimes: docs/ARCHITECTURE.md.
class GalleryRun {
  public:
    explicit GalleryRun(RunOptions options);

    // The galleries of a whole request: every folder of the set in turn, with these settings
    // and this display. A folder's gallery is "index.html", "thumb_info.html", a thumbnail per
    // photograph, "thumbs.html" and "pixelquarry.jpg"; a folder with fewer than two JPEG files
    // is left untouched. The first failure ends the request (after the display has been set
    // back and hidden) as a pq::Failure: the galleries of the folders before it stay, and the
    // folder it happened in holds what it held before (its files go in place only together).
    // Its Place() is the photograph's or folder's path (empty only when the set has none).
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
