#include "run/RunPlanner.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <stdexcept>
#include <utility>

#include <pixelquarry/Failure.h>
#include <pixelquarry/GalleriesPage.h>

#include "files/Listing.h"
#include "files/OutputFile.h"
#include "files/ProgramFolder.h"
#include "jpeg/PhotoCost.h"

namespace pq {
namespace {

// While the run's thread waits for a thumbnail, a window's repaint is called this often.
constexpr auto kPaintInterval = std::chrono::milliseconds(30);
// Folders opened ahead of the current one at most, whatever they hold: each keeps a handle.
constexpr std::size_t kMostFoldersAhead = 32;
// Photographs outstanding at most (handed to the workers and not yet put in place), with up to
// 192 jobs; more jobs get kOutstandingBesidesJobs besides those at work. Enough for the whole
// listing of most folders and of the folders opened ahead, so that the costliest photograph
// among them starts first. Each outstanding photograph holds one open file at most (the
// photograph while it is decoded, its thumbnail until closed; one that waits for a worker
// holds none unless its folder has no handle for the workers), so a run holds at most
// kMostJobs + kOutstandingBesidesJobs = 320 open files for them, besides two per folder opened
// ahead.
constexpr std::size_t kMostOutstanding = 256;
constexpr std::size_t kOutstandingBesidesJobs = 64;

// Photographs are ordered by the power of two of their expected cost, so those of about the
// same cost start in listing order: the costs are estimates, and among a tree of similar
// photographs the listing order lets the folders finish one after another, the run's thread
// writing each folder's pages while the workers decode, instead of most folders finishing
// together at the end, their pages and flushes left to the run's thread alone.
std::uint64_t CostClass(std::uint64_t expectedCost) { return std::bit_width(expectedCost); }

}  // namespace

RunPlanner::RunPlanner(const RunOptions& options, const FolderSet& folders,
                       const GallerySettings& settings)
    : options_(options),
      settings_(settings),
      thumbnail_(settings.width, settings.height, settings.autoOrient, settings.smooth),
      walk_(folders) {}

RunPlanner::~RunPlanner() { DropAhead(); }

ThumbnailQueue& RunPlanner::Workers() {
    if (!queue_) {
        const auto jobs = static_cast<std::size_t>(std::max(options_.jobs, 1));
        queue_ = std::make_unique<ThumbnailQueue>(
            static_cast<int>(jobs), std::max(kMostOutstanding, jobs + kOutstandingBesidesJobs),
            [] { return std::make_unique<ThumbnailCoder>(); });
    }
    return *queue_;
}

void RunPlanner::DropAhead() {
    // Dropping the workers drops what is outstanding and waits for the work in flight, so
    // that no temporary thumbnail of it is left in a folder; new ones start when needed.
    planned_.clear();
    if (queue_) queue_->Cancel();
    queue_.reset();
    ahead_.clear();
    stopLookingAhead_ = false;
}

ThumbnailJob RunPlanner::JobFor(const FolderWork& work, const std::string& name,
                                std::uint64_t serial) {
    ThumbnailJob job;
    job.serial = serial;
    job.photo = std::make_shared<PhotoInput>();
    job.photo->name = name;
    if (!work.forWorkers) job.photo->Open(work.folder);
    job.thumbnail = thumbnail_;
    job.folder = work.forWorkers;
    return job;
}

// With --update, whether the album's pictures of `name` are kept as they are.
bool RunPlanner::AlbumKept(const FolderWork& work, const std::string& name) const {
    if (!work.album) return false;
    const auto listed = work.albumManifest.find(name);
    return listed != work.albumManifest.end() &&
           AlbumUpToDate(work.folder, work.album->get(), name, listed->second,
                         AlbumRecipe(options_.albumSize));
}

void RunPlanner::PlanEntry(FolderWork& work) {
    const std::string& name = work.listing[work.plans.size()];
    EntryPlan entry;
    const bool thumbnailKept =
        options_.update && !IsSkippedName(name) &&
        checker_.Check(work.folder, name, thumbnail_) == ThumbnailState::UpToDate;
    const bool albumKept = !options_.album || (options_.update && AlbumKept(work, name));
    if (IsSkippedName(name)) {
        entry.plan = Plan::Skip;
    } else if (thumbnailKept && albumKept) {
        entry.plan = Plan::Keep;
    } else {
        entry.plan = Plan::Make;
        entry.serial = nextSerial_++;
        entry.thumbnail = !thumbnailKept;
        entry.album = !albumKept;
        ThumbnailJob job = JobFor(work, name, entry.serial);
        job.makeThumbnail = entry.thumbnail;
        job.albumSize = entry.album ? options_.albumSize : 0;
        auto task = [job = std::move(job)](ThumbnailCoder& coder,
                                           const ThumbnailQueue::CancelToken& token) {
            return MakeThumbnail(job, coder, [&token] { return token.Cancelled(); });
        };
        // One worker has no other to keep busy: it takes the photographs in listing order,
        // so each file appears as soon as it can, and no header is read twice for nothing.
        const std::uint64_t cost =
            options_.jobs > 1 ? CostClass(ExpectedDecodingCost(work.folder, name)) : 0;
        planned_.push_back({std::move(task), cost});
    }
    work.plans.push_back(entry);
}

// Hands the planned photographs to the workers, all at once so that the costliest of them
// starts first.
void RunPlanner::StartPlanned() {
    if (!planned_.empty()) Workers().Submit(std::exchange(planned_, {}));
}

// Plans one more entry: the next one of the earliest folder that has any left, opening the
// request's next folder when all of those ahead are planned. False when there is nothing
// more to plan for now.
bool RunPlanner::PlanOneMore() {
    for (FolderWork& work : ahead_) {
        if (!work.FullyPlanned()) {
            PlanEntry(work);
            return true;
        }
    }
    if (stopLookingAhead_ || ahead_.empty() || ahead_.size() > kMostFoldersAhead) return false;
    const std::size_t next = turn_ + ahead_.size();
    if (next >= walk_.Count()) return false;
    // A folder that cannot be opened or listed ahead is left to its own turn, where the
    // request enters it and a failure is reported in order; nothing past it starts early.
    stopLookingAhead_ = true;
    std::optional<FolderWork> work = ListAhead(next);
    if (!work) return false;
    // A folder met again: its listing would change with what is written before its turn.
    for (const FolderWork& earlier : ahead_) {
        if (earlier.device == work->device && earlier.inode == work->inode) return false;
    }
    stopLookingAhead_ = false;
    ahead_.push_back(std::move(*work));
    return true;
}

// Folder `index` opened and listed ahead of its turn; nothing when it cannot be, or another run
// is writing it (that one is left to its turn, where the run waits for it).
std::optional<FolderWork> RunPlanner::ListAhead(std::size_t index) {
    try {
        const std::shared_ptr<const UniqueFd> folder = walk_.OpenAhead(index);
        if (!folder) return std::nullopt;
        FolderLock lock = FolderLock::TryTake(folder->get());
        if (!lock.Held()) return std::nullopt;
        return ListFolder(std::move(lock), index, folder);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

// Lists folder `index`, whose lock the caller holds; fails as the listing does.
FolderWork RunPlanner::ListFolder(FolderLock lock, std::size_t index,
                                  std::shared_ptr<const UniqueFd> folder) {
    FolderWork work;
    work.lock = std::move(lock);
    work.path = walk_.Path(index);
    work.handle = std::move(folder);
    work.folder = work.handle->get();
    RemoveLeftTemporaryFiles(work.folder);
    struct stat st {};
    if (::fstat(work.folder, &st) == 0) {
        work.device = st.st_dev;
        work.inode = st.st_ino;
    }
    work.listing = ListJpegFiles(work.folder, work.others);
    UniqueFd copy(::fcntl(work.folder, F_DUPFD_CLOEXEC, 0));
    if (copy.get() >= 0) work.forWorkers = std::make_shared<const UniqueFd>(std::move(copy));
    if (options_.album) {
        // Only opened here, never made: nothing is written into a folder before its turn.
        UniqueFd album = OpenProgramFolder(work.folder, kAlbumFolderName, false);
        if (album.get() >= 0) {
            work.albumManifest =
                ParseManifest(ReadOwnFile(album.get(), kAlbumManifestName, std::size_t{64} << 20));
            work.album = std::make_shared<const UniqueFd>(std::move(album));
        }
    }
    if (gAfterListingHook) gAfterListingHook(ListingStep::Photos, work.path);
    return work;
}

// Keeps the workers supplied up to the queue's bound.
void RunPlanner::FillQueue() {
    while (Workers().Outstanding() + planned_.size() < Workers().Capacity() && PlanOneMore()) {
    }
    StartPlanned();
}

bool RunPlanner::Enter(std::size_t index) {
    turn_ = index;
    turnHandle_ = walk_.Enter(index);
    // What was started ahead counts only for the very folder the turn enters.
    if (!ahead_.empty() && ahead_.front().handle != turnHandle_) DropAhead();
    return turnHandle_ != nullptr;
}

FolderWork& RunPlanner::Begin() {
    std::shared_ptr<const UniqueFd> folder = std::move(turnHandle_);
    if (ahead_.empty()) {
        FolderLock lock = LockFolder(folder->get(), walk_.Path(turn_));
        ahead_.push_back(ListFolder(std::move(lock), turn_, std::move(folder)));
    }
    return ahead_.front();
}

// The lock of the folder at its turn, waited for when another run holds it. Nothing is
// started ahead at this point, so while this run waits it holds no other folder's lock.
FolderLock RunPlanner::LockFolder(int folderFd, const std::string& path) {
    bool waited = false;
    FolderLock lock = FolderLock::TakeOrWait(
        folderFd,
        [&] {
            waited = true;
            DropAhead();
            if (options_.onFolderBusy) options_.onFolderBusy(path, true);
        },
        options_.whileWaiting);
    if (waited && options_.onFolderBusy) options_.onFolderBusy(path, false);
    return lock;
}

EntryPlan RunPlanner::PlanThrough(FolderWork& work, std::size_t index) {
    while (work.plans.size() <= index) PlanOneMore();
    StartPlanned();
    const EntryPlan entry = work.plans[index];  // a copy: FillQueue may plan more of `work`
    // Its thumbnail is waited for next: the workers are kept supplied meanwhile.
    if (entry.plan == Plan::Make) FillQueue();
    return entry;
}

MadeThumbnail RunPlanner::TakeThumbnail(const EntryPlan& entry) {
    MadeThumbnail made = Workers().TakeNext(options_.whileWaiting, kPaintInterval);
    if (made.serial != entry.serial) throw std::logic_error("thumbnails came back out of order");
    return made;
}

AlbumLinks RunPlanner::AlbumLinksFor(const std::string& path) const {
    AlbumLinks links;
    const std::string& top = walk_.Path(0);
    if (options_.albumGalleriesPage) {
        std::string below;
        if (path == top) {
            links.galleriesPage = kGalleriesPageName;
        } else if (top == "/" ? path.starts_with("/") : path.starts_with(top + "/")) {
            below = path.substr(top == "/" ? 0 : top.size());
            std::string up;
            for (const char c : below) {
                if (c == '/') up += "../";
            }
            links.galleriesPage = up + kGalleriesPageName;
        }
    }
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && path != "/") {
        const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
        if (albums_.count(parent) > 0) links.parentAlbum = std::string("../") + kAlbumPageName;
    }
    return links;
}

void RunPlanner::Finish() {
    ahead_.pop_front();
    stopLookingAhead_ = false;
}

}  // namespace pq
