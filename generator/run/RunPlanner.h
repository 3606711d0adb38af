#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <pixelquarry/FolderSet.h>
#include <pixelquarry/GalleryRun.h>
#include <pixelquarry/GallerySettings.h>
#include <pixelquarry/UniqueFd.h>

#include "files/FolderLock.h"
#include "files/Listing.h"
#include "jpeg/Thumbnail.h"
#include "pages/AlbumPage.h"
#include "request/FolderWalk.h"
#include "run/AlbumStore.h"
#include "run/OrderedWorkQueue.h"
#include "run/ThumbnailStep.h"
#include "run/UpToDate.h"

namespace pq {

// Threads and lifetimes: docs/ARCHITECTURE.md.

using ThumbnailQueue = OrderedWorkQueue<ThumbnailCoder, MadeThumbnail>;

enum class Plan { Skip, Keep, Make };

struct EntryPlan {
    Plan plan = Plan::Skip;
    std::uint64_t serial = 0;  // for Make
    bool thumbnail = true;     // for Make: false when only the album's pictures are made
    bool album = false;        // for Make: the album's pictures are made
};

// One folder of the request, from the moment it is listed until its gallery is written.
struct FolderWork {
    FolderLock lock;  // first, so that it is released last
    std::string path;
    std::shared_ptr<const UniqueFd> handle;  // the walk's, shared: every file is named from it
    int folder = -1;                         // handle's descriptor
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<std::string> listing;
    OtherPictures others;                        // beside the listing's JPEG files
    std::size_t made = 0;                        // thumbnails put in place so far
    std::size_t upToDate = 0;                    // thumbnails kept so far
    std::size_t damaged = 0;                     // of those made, photos decoded with damage
    std::vector<EntryPlan> plans;                // for the first entries of the listing, in order
    std::shared_ptr<const UniqueFd> forWorkers;  // empty if the system gave no duplicate
    // With an album: its folder (opened at the listing when it is there already, made at the
    // turn otherwise) and what its manifest listed then.
    std::shared_ptr<const UniqueFd> album;
    std::map<std::string, AlbumEntry> albumManifest;
    bool albumWritten = false;
    std::string albumCover;
    std::int32_t albumCoverWidth = 0, albumCoverHeight = 0;

    bool FullyPlanned() const { return listing.size() < 2 || plans.size() == listing.size(); }
};

// The run of one request: opens its folders (through a FolderWalk, ahead of their turn or at
// it), plans their entries and keeps the workers supplied; the order of work is described in
// docs/ARCHITECTURE.md. Used by the run's own thread only.
class RunPlanner {
  public:
    // `options`, `folders` and `settings` must outlive the planner. Fails as FolderWalk does.
    RunPlanner(const RunOptions& options, const FolderSet& folders,
               const GallerySettings& settings);
    // Drops what is still started ahead (DropAhead).
    ~RunPlanner();
    RunPlanner(const RunPlanner&) = delete;
    RunPlanner& operator=(const RunPlanner&) = delete;

    const RunOptions& Options() const { return options_; }
    const GallerySettings& Settings() const { return settings_; }
    // Where the album of the folder at `path` links to; the folders whose album this run
    // wrote are recorded with AlbumWritten.
    AlbumLinks AlbumLinksFor(const std::string& path) const;
    void AlbumWritten(const std::string& path) { albums_.insert(path); }
    std::size_t FolderCount() const { return walk_.Count(); }
    const std::string& FolderPath(std::size_t index) const { return walk_.Path(index); }

    // Folder `index` at its turn, the turns in order (FolderWalk::Enter): false when it is
    // passed over.
    bool Enter(std::size_t index);
    // The work of the folder entered last: the one listed ahead, else listed now with its lock
    // taken, waiting for another run that holds it.
    FolderWork& Begin();
    // The plan of entry `index` of the front folder, planned now if it was not yet, with every
    // photograph planned so far handed to the workers; for a thumbnail to make, the workers are
    // kept supplied up to the queue's bound while the run waits for it.
    EntryPlan PlanThrough(FolderWork& work, std::size_t index);
    // The thumbnail of an entry planned to be made, waited for; rethrows the worker's failure.
    MadeThumbnail TakeThumbnail(const EntryPlan& entry);
    // The front folder is done: the next one listed ahead becomes the front.
    void Finish();
    // Forgets everything started ahead, before waiting for a folder or when the request ends.
    void DropAhead();

  private:
    ThumbnailQueue& Workers();
    void PlanEntry(FolderWork& work);
    bool AlbumKept(const FolderWork& work, const std::string& name) const;
    ThumbnailJob JobFor(const FolderWork& work, const std::string& name, std::uint64_t serial);
    void StartPlanned();
    bool PlanOneMore();
    std::optional<FolderWork> ListAhead(std::size_t index);
    FolderWork ListFolder(FolderLock lock, std::size_t index,
                          std::shared_ptr<const UniqueFd> folder);
    void FillQueue();
    FolderLock LockFolder(int folderFd, const std::string& path);

    const RunOptions& options_;
    const GallerySettings& settings_;
    const ThumbnailSpec thumbnail_;  // of every thumbnail of the run
    FolderWalk walk_;
    std::unique_ptr<ThumbnailQueue> queue_;
    std::vector<ThumbnailQueue::Job> planned_;  // planned photographs not yet handed over
    ThumbnailChecker checker_;
    std::size_t turn_ = 0;                        // the folder entered last
    std::shared_ptr<const UniqueFd> turnHandle_;  // its handle, until Begin
    bool stopLookingAhead_ = false;
    // The folder being processed first, then those listed ahead. A deque: a FolderWriter holds
    // a reference to the front while PlanOneMore appends.
    std::deque<FolderWork> ahead_;
    std::uint64_t nextSerial_ = 0;
    std::set<std::string> albums_;
};

}  // namespace pq
