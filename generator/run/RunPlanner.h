#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pixelquarry/GalleryRun.h>
#include <pixelquarry/UniqueFd.h>

#include "files/FolderLock.h"
#include "files/Listing.h"
#include "jpeg/Thumbnail.h"
#include "run/OrderedWorkQueue.h"
#include "run/ThumbnailStep.h"
#include "run/UpToDate.h"

namespace pq {

// Threads and lifetimes. The rules a change to the run must keep:
//
// - One thread, the run's own, lists the folders, plans, writes and renames every file and
//   steps the progress. Worker threads only run MakeThumbnail on ThumbnailJobs; each close of a
//   thumbnail runs on a thread of its own. A worker names files only relative to the workers'
//   handle.
// - A folder has three handles. The request's, valid during ProcessFolder only (for a folder
//   opened ahead of its turn the planner's own, `owned`, instead); every file the run's thread
//   writes is named relative to it. The workers' (`forWorkers`), a duplicate shared by every
//   job and MadeThumbnail of the folder (and by the folder's OutputBatch while it holds a
//   thumbnail a worker created), because a worker may still finish a thumbnail after
//   the run has let go of the folder (a failure, a request cancelled). The lock's (FolderLock),
//   opened anew, held from before the listing until the folder's last file is in place or
//   dropped, and released last: FolderWork declares it first.
// - `ahead` must be a std::deque: the folder writer holds a reference to its front FolderWork
//   while PlanOneMore appends the folders it opens early; a deque keeps references to its
//   elements across push_back, where a vector would move them.
// - MadeThumbnail's members are in the order they must go: the close is waited for before
//   the temporary file is removed, and that before the folder's handle is closed.
// - DropAhead cancels and destroys the queue, which waits for the jobs in flight and removes
//   their temporary files, before it clears `ahead` with its handles and locks; the planner's
//   destructor drops the same way.

using ThumbnailQueue = OrderedWorkQueue<ThumbnailCoder, MadeThumbnail>;

enum class Plan { Skip, Keep, Make };

struct EntryPlan {
    Plan plan = Plan::Skip;
    std::uint64_t serial = 0;  // for Make
};

// One folder of the request, from the moment it is opened until its gallery is written.
struct FolderWork {
    FolderLock lock;  // first, so that it is released last
    std::string path;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool autoOrient = true;
    bool smooth = false;
    UniqueFd owned;  // the handle of a folder opened ahead; empty for the request's own
    int folder = -1;
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<std::string> listing;
    OtherPictures others;                        // beside the listing's JPEG files
    std::size_t made = 0;                        // thumbnails put in place so far
    std::size_t upToDate = 0;                    // thumbnails kept so far
    std::vector<EntryPlan> plans;                // for the first entries of the listing, in order
    std::shared_ptr<const UniqueFd> forWorkers;  // empty if the system gave no duplicate

    bool FullyPlanned() const { return listing.size() < 2 || plans.size() == listing.size(); }
};

// The order of work. The run's thread plans the entries in listing order, folder after folder
// (the current one, then those opened ahead), as far as the queue's capacity allows. Each
// photograph to make goes to the workers with its expected decoding cost (its size, weighted
// for progressive and greyscale photographs, see PhotoCost.h, in classes of powers of two), the
// entries planned together in one batch, and a free worker always starts the costliest
// photograph waiting, the first listed of equal ones: a large progressive photograph listed
// last starts first instead of being decoded alone at the end. With one job every cost is 0,
// so its worker keeps the listing order.
// Whatever order the workers finish in, the run's thread takes the thumbnails in listing order
// (a finished one waits in its hidden temporary file), puts each in place, steps the progress
// and reports failures at that entry's turn, exactly as a run of one job does (FolderWriter.h).
class RunPlanner {
  public:
    explicit RunPlanner(RunOptions options);
    // Drops what is still started ahead, in the order the rules above ask for.
    ~RunPlanner();
    RunPlanner(const RunPlanner&) = delete;
    RunPlanner& operator=(const RunPlanner&) = delete;

    const RunOptions& options() const { return options_; }

    // What the last folder finished did, for GalleryRun::LastOutcome.
    FolderOutcome lastOutcome;

    // The request's folders from now on (see GalleryRun::PlanFolders); drops what was started.
    void PlanFolders(std::vector<PlannedFolder> folders);

    // Makes the work of the folder `folderFd` the front of the folders ahead, reusing what was
    // started for it when it is the very folder that was opened ahead, and returns it. Takes
    // the folder's lock, waiting for another run that holds it.
    FolderWork& Begin(int folderFd, const std::string& path, const GallerySettings& settings);
    // The plan of entry `index` of the front folder, planned now if it was not yet, with every
    // photograph planned so far handed to the workers; for a thumbnail to make, the workers are
    // kept supplied up to the queue's bound while the run waits for it.
    EntryPlan PlanThrough(FolderWork& work, std::size_t index);
    // The thumbnail of an entry planned to be made, waited for; rethrows the worker's failure.
    MadeThumbnail TakeThumbnail(const EntryPlan& entry);
    // The front folder is done: the next one planned becomes the front.
    void Finish();
    // Forgets everything started ahead: the request ends, or goes elsewhere than planned.
    void DropAhead();

  private:
    ThumbnailQueue& Workers();
    void PlanEntry(FolderWork& work);
    ThumbnailJob JobFor(const FolderWork& work, const std::string& name, std::uint64_t serial);
    void StartPlanned();
    bool PlanOneMore();
    std::optional<FolderWork> OpenAhead(const PlannedFolder& planned);
    void FillQueue();
    void FindInPlan(const std::string& path);
    FolderLock LockFolder(int folderFd, const std::string& path);

    RunOptions options_;
    std::unique_ptr<ThumbnailQueue> queue_;
    std::vector<ThumbnailQueue::Job> planned_;  // planned photographs not yet handed over
    ThumbnailChecker checker_;
    std::vector<PlannedFolder> plannedFolders_;
    // The index in plannedFolders_ of the folder being processed (or, between folders, of the
    // one expected next); empty when the request's folders are not known.
    std::optional<std::size_t> frontIndex_;
    bool stopLookingAhead_ = false;
    // The folder being processed first, then those opened early. A deque: see above.
    std::deque<FolderWork> ahead_;
    std::uint64_t nextSerial_ = 0;
};

}  // namespace pq
