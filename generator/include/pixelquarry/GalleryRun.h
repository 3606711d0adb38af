#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pixelquarry/Failure.h>
#include <pixelquarry/FolderSet.h>
#include <pixelquarry/GallerySettings.h>
#include <pixelquarry/ProgressDisplay.h>

namespace pq {

class RunPlanner;

// Called when one photograph's thumbnail fails. Returning true leaves that photograph out
// of the gallery (no cell) and goes on with the next one; returning false, or having no
// handler at all, ends the run with the failure, as the window does.
using PhotoFailureHandler = std::function<bool(const std::string& photoName, const Failure&)>;

// What a run did in one folder, for the front ends' account of the run.
struct FolderOutcome {
    bool written = false;  // false: fewer than two JPEG files, the folder left alone
    // Its JPEG files as the run listed them, thumbnails and the run's own files aside: for a
    // gallery, its cells (and the photographs onPhotoFailure left out).
    std::vector<std::string> photos;
    std::size_t made = 0;           // thumbnails made and put in place by this run
    std::size_t upToDate = 0;       // thumbnails kept as they were (RunOptions::update)
    std::size_t otherPictures = 0;  // files of picture kinds a gallery leaves out (HEIC, PNG...)
    std::vector<std::string> otherKinds;  // their extensions, lower case, each once, sorted
};

struct RunOptions {
    // Photographs decoded and encoded at once, each on a worker thread of its own; at least 1.
    int jobs = 1;
    // Keep every thumbnail that ThumbnailChecker finds up to date instead of making it again.
    bool update = false;
    // See PhotoFailureHandler; empty ends the run at the first failing photograph.
    PhotoFailureHandler onPhotoFailure;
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
    // Called when ProcessRequest is done with a folder: `written` is false when the folder
    // lists fewer than two JPEG files and was left untouched.
    std::function<void(const std::string& folderPath, bool written)> onFolderDone;
    // Called right after onFolderDone with what the run did in that folder.
    std::function<void(const std::string& folderPath, const FolderOutcome& outcome)>
        onFolderOutcome;
};

// Builds the galleries of one request, folder by folder, with the photographs' thumbnails made
// on worker threads.
//
// What a person or a browser can observe is what a one-by-one run gives: the calling thread
// writes every file, in the same order (pages, thumbnails in listing order, "thumbs.html",
// banner), steps the progress display once per entry in listing order, and ends at the first
// failure in listing order with that failure's own message; a thumbnail of a later entry is
// never put in place after it, and the work still in flight is dropped. The bytes of every
// file are those of a run with one job. Worker threads open a photograph (relative to the
// folder's handle, when they start it) and turn it into a thumbnail in a hidden temporary file;
// at most `jobs` photographs are being decoded at once, with several jobs the costliest waiting
// one first.
//
// Across folders: when the request's folders are known (ProcessRequest, or PlanFolders), the
// photographs of the next folders are started while the last ones of the current folder are
// still being made. Their folders are opened (by the plan's own way, relative to their
// parents) and listed early, but nothing is written into them, nor shown, before their own
// turn. What was started for a folder is used only when the handle the request gives at that
// turn is the very folder that was opened early; otherwise it is dropped and the folder is run
// from its handle alone.
//
// Each folder is locked (see FolderLock) from the moment the run opens it, at its turn or
// early, until its last file is in place or dropped. A folder that another run holds is not
// started early; at its turn the run lets go of everything started ahead and waits for it, so
// a run that waits holds no other folder and two runs can never wait for each other.

class GalleryRun {
  public:
    explicit GalleryRun(RunOptions options);
    ~GalleryRun();
    GalleryRun(const GalleryRun&) = delete;
    GalleryRun& operator=(const GalleryRun&) = delete;

    // The galleries of a whole request: every folder of the set in turn, with these settings
    // and this display, the next folders planned ahead. The first failure ends the request
    // (after the display has been set back and hidden) as a pq::Failure, leaving what was
    // already written.
    void ProcessRequest(const FolderSet& folders, const GallerySettings& settings,
                        ProgressDisplay& progress);

    // The folders the request will pass to ProcessFolder, in that order (ProcessRequest plans
    // its set itself). Only a hint: a folder not found here is simply processed without
    // anything started ahead.
    void PlanFolders(std::vector<PlannedFolder> folders);

    // The gallery of one folder: "index.html", "thumb_info.html", a thumbnail per
    // photograph, "thumbs.html" and "pixelquarry.jpg", written into the folder itself. The
    // folder is the one opened by the request (`folderFd`, valid during the call; every file is
    // named relative to it and `folderPath` is only shown in the progress caption), or the one
    // at `folderPath`. A folder with fewer than two listed JPEG files is left untouched. The
    // first failure ends the run (after the progress display has been set back and hidden) as
    // a pq::Failure. False when the folder was left untouched.
    bool ProcessFolder(int folderFd, const std::string& folderPath, const GallerySettings& settings,
                       ProgressDisplay& progress);
    bool ProcessFolder(const std::string& folderPath, const GallerySettings& settings,
                       ProgressDisplay& progress);

    // What the last ProcessFolder that returned did.
    const FolderOutcome& LastOutcome() const;

  private:
    std::unique_ptr<RunPlanner> planner_;
};

// A convenience for one folder alone, for tests and benchmarks: GalleryRun::ProcessFolder with
// as many jobs as DefaultJobCount() gives.
void ProcessFolder(const std::string& folderPath, const GallerySettings& settings,
                   ProgressDisplay& progress, const PhotoFailureHandler& onPhotoFailure = {});

}  // namespace pq
