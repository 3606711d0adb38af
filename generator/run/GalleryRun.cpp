#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <pixelquarry/Failure.h>
#include <pixelquarry/GalleryRun.h>
#include <pixelquarry/Jobs.h>

#include "files/FileIo.h"
#include "files/FolderLock.h"
#include "files/Listing.h"
#include "files/OutputFile.h"
#include "files/PhotoFile.h"
#include "jpeg/PhotoCost.h"
#include "jpeg/Thumbnail.h"
#include "pages/Banner.h"
#include "pages/Pages.h"
#include "pages/TextPage.h"
#include "run/OrderedWorkQueue.h"
#include "run/UpToDate.h"

namespace pq {
namespace {

constexpr auto kPaintInterval = std::chrono::milliseconds(30);
// Folders opened ahead of the current one at most, whatever they hold: each keeps a handle.
constexpr std::size_t kMostFoldersAhead = 32;
// Photographs outstanding at most (handed to the workers and not yet put in place), with up to
// 192 jobs; more jobs get 64 besides those at work. Enough for the whole listing of most
// folders and of the folders opened ahead, so that the costliest photograph among them starts
// first. Each outstanding photograph holds one open file at most (the photograph while it is
// decoded, its thumbnail until flushed; one that waits for a worker holds none unless its folder
// has no handle for the workers), so a run holds at most kMostJobs + 64 = 320 open files for
// them, as it did before, besides two per folder opened ahead.
constexpr std::size_t kMostOutstanding = 256;

// Shows the progress display for the run and, on every way out, sets it back and hides
// it, so a failure leaves it exactly as a normal end does.
class ProgressSession {
  public:
    ProgressSession(ProgressDisplay& display, const std::string& caption, std::int32_t maxValue)
        : display_(display), maxValue_(maxValue) {
        display_.Show(caption);
        display_.SetMaxValue(maxValue_);
    }
    ~ProgressSession() {
        if (!setBack_) display_.AddProgress(-maxValue_);
        display_.Hide();
    }
    ProgressSession(const ProgressSession&) = delete;
    ProgressSession& operator=(const ProgressSession&) = delete;

    void Step() { display_.AddProgress(1); }
    void SetBack() {
        display_.AddProgress(-maxValue_);
        setBack_ = true;
    }

  private:
    ProgressDisplay& display_;
    std::int32_t maxValue_;
    bool setBack_ = false;
};

// What a worker hands back for one photograph. A failure of the encoding is kept apart: the
// run reports it only after it has checked that the thumbnail's name may be replaced, as a
// run that makes one thumbnail after another does.
//
// The worker also writes the thumbnail to its hidden temporary file and has it flushed to the
// disk on a thread of its own, so the run's thread only renames it at its turn: a wait for the
// disk per photograph, on the worker or on the one thread that puts files in place, would
// hold the decoding up. When the worker cannot write it, the bytes come back and the run writes
// them itself, failing at the thumbnail's turn with the message a run of one job gives.
struct MadeThumbnail {
    std::uint64_t serial = 0;  // the entry it belongs to, counted over the whole request
    std::vector<unsigned char> bytes;
    std::exception_ptr encodeFailure;
    std::shared_ptr<const UniqueFd> folder;  // outlives `written`, which names a file in it
    std::unique_ptr<OutputFile> written;
    std::future<void> flushed;  // of `written`; waited for before `written` goes
};

// Flushes the output on a thread of its own; on this thread when the system gives no thread.
std::future<void> FlushInBackground(OutputFile& output) {
    try {
        return std::async(std::launch::async, [&output] { output.Flush(); });
    } catch (const std::system_error&) {
        std::promise<void> done;
        try {
            output.Flush();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
        return done.get_future();
    }
}

using Queue = OrderedWorkQueue<ThumbnailCoder, MadeThumbnail>;

// Photographs are ordered by the power of two of their expected cost, so those of about the
// same cost start in listing order: the costs are estimates, and among a tree of similar
// photographs the listing order lets the folders finish one after another, the run's thread
// writing each folder's pages while the workers decode, instead of most folders finishing
// together at the end, their pages and flushes left to the run's thread alone.
std::uint64_t CostClass(std::uint64_t expectedCost) { return std::bit_width(expectedCost); }

// A photograph for a worker: opened by the worker when it starts it, relative to the workers'
// handle of the folder, so that the photographs that wait for a worker hold no open file. When
// the folder has no such handle, the run's thread opens it as it hands it over.
struct PhotoInput {
    std::string name;
    std::optional<PhotoFile> file;
    std::exception_ptr openFailure;

    void Open(int dirFd) {
        try {
            file.emplace(PhotoFile::Open(dirFd, name));
        } catch (...) {
            openFailure = std::current_exception();
        }
    }
};

enum class Plan { Skip, Keep, Make };

struct EntryPlan {
    Plan plan = Plan::Skip;
    std::uint64_t serial = 0;  // for Make
};

// One folder of the request, from the moment it is opened until its gallery is written.
struct FolderWork {
    // Held from before the listing until the folder is done or dropped; released last, after
    // the workers' handle and everything written into the folder is put in place or removed.
    FolderLock lock;
    std::string path;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool autoOrient = true;
    UniqueFd owned;  // the handle of a folder opened ahead; empty for the request's own
    int folder = -1;
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<std::string> listing;
    std::vector<EntryPlan> plans;  // for the first entries of the listing, in order
    // A handle of the folder's own for the workers, who may still finish a thumbnail after
    // the run has closed `folder` (a failure, a request cancelled); empty if none was given.
    std::shared_ptr<const UniqueFd> forWorkers;

    bool FullyPlanned() const { return listing.size() < 2 || plans.size() == listing.size(); }
};

// Lists the folder, whose lock the caller holds; fails as the listing does.
FolderWork ListFolder(FolderLock lock, int folderFd, UniqueFd owned, const std::string& path,
                      std::int32_t width, std::int32_t height, bool autoOrient) {
    FolderWork work;
    work.lock = std::move(lock);
    work.path = path;
    work.width = width;
    work.height = height;
    work.autoOrient = autoOrient;
    work.owned = std::move(owned);
    work.folder = folderFd;
    RemoveLeftTemporaryFiles(folderFd);
    struct stat st {};
    if (::fstat(folderFd, &st) == 0) {
        work.device = st.st_dev;
        work.inode = st.st_ino;
    }
    work.listing = ListJpegFiles(folderFd);
    UniqueFd copy(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    if (copy.get() >= 0) work.forWorkers = std::make_shared<const UniqueFd>(std::move(copy));
    if (gAfterListingHook) gAfterListingHook(ListingStep::Photos, path);
    return work;
}

bool SameFolder(int folderFd, const FolderWork& work) {
    struct stat st {};
    return ::fstat(folderFd, &st) == 0 && st.st_dev == work.device && st.st_ino == work.inode;
}

}  // namespace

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
// and reports failures at that entry's turn, exactly as a run of one job does.
struct GalleryRun::State {
    RunOptions options;
    std::unique_ptr<Queue> queue;
    std::vector<Queue::Job> planned;  // planned photographs not yet handed to the workers
    ThumbnailChecker checker;
    std::vector<PlannedFolder> plannedFolders;
    // The index in plannedFolders of the folder being processed (or, between folders, of the
    // one expected next); empty when the request's folders are not known.
    std::optional<std::size_t> frontIndex;
    bool stopLookingAhead = false;
    std::deque<FolderWork> ahead;  // the folder being processed first, then those opened early
    std::uint64_t nextSerial = 0;

    Queue& Workers() {
        if (!queue) {
            const auto jobs = static_cast<std::size_t>(std::max(options.jobs, 1));
            queue = std::make_unique<Queue>(static_cast<int>(jobs),
                                            std::max(kMostOutstanding, jobs + 64),
                                            [] { return std::make_unique<ThumbnailCoder>(); });
        }
        return *queue;
    }

    // Forgets everything started ahead: the request ends, or goes elsewhere than planned.
    void DropAhead() {
        // Dropping the workers drops what is outstanding and waits for the work in flight, so
        // that no temporary thumbnail of it is left in a folder; new ones start when needed.
        planned.clear();
        if (queue) queue->Cancel();
        queue.reset();
        ahead.clear();
        stopLookingAhead = false;
    }

    void PlanEntry(FolderWork& work) {
        const std::string& name = work.listing[work.plans.size()];
        EntryPlan entry;
        if (IsSkippedName(name)) {
            entry.plan = Plan::Skip;
        } else if (options.update && checker.Check(work.folder, name, work.width, work.height,
                                                   work.autoOrient) == ThumbnailState::UpToDate) {
            entry.plan = Plan::Keep;
        } else {
            entry.plan = Plan::Make;
            entry.serial = nextSerial++;
            auto input = std::make_shared<PhotoInput>();
            input->name = name;
            if (!work.forWorkers) input->Open(work.folder);
            auto task = [input, width = work.width, height = work.height,
                         autoOrient = work.autoOrient, serial = entry.serial,
                         folder = work.forWorkers, thumbnailName = "thumb_" + name](
                            ThumbnailCoder& coder, const Queue::CancelToken& token) {
                MadeThumbnail made;
                made.serial = serial;
                if (token.Cancelled()) return made;  // nobody takes it any more
                if (folder) input->Open(folder->get());
                if (input->openFailure) std::rethrow_exception(input->openFailure);
                coder.Decode(*input->file, width, height, autoOrient);
                input->file.reset();
                if (token.Cancelled()) return made;
                std::span<const unsigned char> bytes;
                try {
                    bytes = coder.Encode();
                } catch (...) {
                    made.encodeFailure = std::current_exception();
                    return made;
                }
                if (folder && !token.Cancelled()) {
                    try {
                        made.folder = folder;
                        made.written = StartOutputFile(folder->get(), thumbnailName, bytes.data(),
                                                       bytes.size());
                        made.flushed = FlushInBackground(*made.written);
                        return made;
                    } catch (const Failure&) {
                        made.written.reset();  // the run tries again and reports it in order
                    }
                }
                made.bytes.assign(bytes.begin(), bytes.end());
                return made;
            };
            // One worker has no other to keep busy: it takes the photographs in listing order,
            // so each file appears as soon as it can, and no header is read twice for nothing.
            const std::uint64_t cost =
                options.jobs > 1 ? CostClass(ExpectedDecodingCost(work.folder, name)) : 0;
            planned.push_back({std::move(task), cost});
        }
        work.plans.push_back(entry);
    }

    // Hands the planned photographs to the workers, all at once so that the costliest of
    // them starts first.
    void StartPlanned() {
        if (!planned.empty()) Workers().Submit(std::exchange(planned, {}));
    }

    // Plans one more entry: the next one of the earliest folder that has any left, opening the
    // request's next folder when all of those ahead are planned. False when there is nothing
    // more to plan for now.
    bool PlanOneMore() {
        for (FolderWork& work : ahead) {
            if (!work.FullyPlanned()) {
                PlanEntry(work);
                return true;
            }
        }
        if (!frontIndex || stopLookingAhead || ahead.empty() || ahead.size() > kMostFoldersAhead) {
            return false;
        }
        const std::size_t next = *frontIndex + ahead.size();
        if (next >= plannedFolders.size()) return false;
        // A folder that cannot be opened or listed ahead is left to its own turn, where the
        // request opens it and a failure is reported in order; nothing past it starts early.
        stopLookingAhead = true;
        const PlannedFolder& planned = plannedFolders[next];
        if (!planned.open) return false;
        std::optional<FolderWork> work;
        try {
            UniqueFd folder = planned.open();
            if (folder.get() < 0) return false;
            const int fd = folder.get();
            // A folder another run is writing is left to its turn, where the run waits for it.
            FolderLock lock = FolderLock::TryTake(fd);
            if (!lock.held()) return false;
            work.emplace(ListFolder(std::move(lock), fd, std::move(folder), planned.path,
                                    ahead.front().width, ahead.front().height,
                                    ahead.front().autoOrient));
        } catch (const Failure&) {
            return false;
        }
        // A folder met again: its listing would change with what is written before its turn.
        for (const FolderWork& earlier : ahead) {
            if (earlier.device == work->device && earlier.inode == work->inode) return false;
        }
        stopLookingAhead = false;
        ahead.push_back(std::move(*work));
        return true;
    }

    // Keeps the workers supplied up to the queue's bound.
    void FillQueue() {
        while (Workers().Outstanding() + planned.size() < Workers().Capacity() && PlanOneMore()) {
        }
        StartPlanned();
    }

    // Makes the work of the folder `folderFd` the front of `ahead`, reusing what was started
    // for it when it is the very folder that was opened ahead.
    FolderWork& Begin(int folderFd, const std::string& path, const GallerySettings& settings) {
        if (!ahead.empty() &&
            (ahead.front().path != path || ahead.front().width != settings.width ||
             ahead.front().height != settings.height ||
             ahead.front().autoOrient != settings.autoOrient ||
             !SameFolder(folderFd, ahead.front()))) {
            DropAhead();
        }
        if (ahead.empty()) {
            const std::size_t from = frontIndex.value_or(0);
            frontIndex.reset();
            for (std::size_t k = from; k < plannedFolders.size(); ++k) {
                if (plannedFolders[k].path == path) {
                    frontIndex = k;
                    break;
                }
            }
            ahead.push_back(ListFolder(LockFolder(folderFd, path), folderFd, UniqueFd(), path,
                                       settings.width, settings.height, settings.autoOrient));
        }
        return ahead.front();
    }

    // The lock of the folder at its turn, waited for when another run holds it. Nothing is
    // started ahead at this point, so while this run waits it holds no other folder's lock.
    FolderLock LockFolder(int folderFd, const std::string& path) {
        FolderLock lock = FolderLock::TryTake(folderFd);
        if (lock.held()) return lock;
        DropAhead();
        if (options.onFolderBusy) options.onFolderBusy(path, true);
        lock = FolderLock::Take(folderFd, options.whileWaiting);
        if (options.onFolderBusy) options.onFolderBusy(path, false);
        return lock;
    }

    void Finish() {
        ahead.pop_front();
        stopLookingAhead = false;
        if (frontIndex) ++*frontIndex;
    }

    bool Run(int folderFd, const std::string& path, const GallerySettings& settings,
             ProgressDisplay& progress);
};

bool GalleryRun::State::Run(int folderFd, const std::string& path, const GallerySettings& settings,
                            ProgressDisplay& progress) {
    FolderWork& work = Begin(folderFd, path, settings);
    if (work.listing.size() < 2) {
        Finish();
        return false;
    }
    const int folder = work.folder;

    const auto lastIndex = static_cast<std::int32_t>(work.listing.size() - 1);
    ProgressSession session(progress, "Processing " + path, lastIndex);
    // A re-run leaves a page that comes out as it already is alone: writing the same bytes
    // again would change nothing but cost a wait for the disk per page.
    const IfSame ifSame = options.update ? IfSame::Keep : IfSame::Rewrite;
    // A re-run that puts nothing new in place does not wait for the disk either: the folder
    // is flushed only when a file was renamed into it.
    const std::uint64_t committedBefore = CommittedOutputs();
    TextPage page;

    AddFramePage(page, settings.layout, settings.width, settings.height);
    SaveTextPage(folder, "index.html", page, ifSame);
    page.clear();

    AddViewerPage(page, settings);
    SaveTextPage(folder, "thumb_info.html", page, ifSame);
    page.clear();

    AddThumbsOpening(page, settings);
    for (std::size_t i = 0; i < work.listing.size(); ++i) {
        session.Step();
        while (work.plans.size() <= i) PlanOneMore();
        StartPlanned();
        const std::string& name = work.listing[i];
        const EntryPlan entry = work.plans[i];
        if (entry.plan == Plan::Skip) continue;
        if (entry.plan == Plan::Make) {
            FillQueue();
            try {
                MadeThumbnail made = Workers().TakeNext(options.whileWaiting, kPaintInterval);
                if (made.serial != entry.serial) {
                    throw std::logic_error("thumbnails came back out of order");
                }
                const std::string thumbnailName = "thumb_" + name;
                CheckOutputReplaceable(folder, thumbnailName);
                if (made.encodeFailure) std::rethrow_exception(made.encodeFailure);
                if (made.written) {
                    made.flushed.get();
                    made.written->Commit();
                } else {
                    WriteOutputFile(folder, thumbnailName, made.bytes.data(), made.bytes.size());
                }
            } catch (const Failure& failure) {
                if (options.onPhotoFailure && options.onPhotoFailure(name, failure)) continue;
                throw;
            }
        }
        AddThumbsCell(page, settings.layout, name);
    }
    AddThumbsClosing(page, settings.layout);
    SaveTextPage(folder, "thumbs.html", page, ifSame);
    page.clear();

    session.SetBack();
    WriteBannerPicture(folder, ifSame);
    if (CommittedOutputs() != committedBefore) FlushFolder(folder);
    Finish();
    return true;
}

GalleryRun::GalleryRun(RunOptions options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
}

GalleryRun::~GalleryRun() = default;

void GalleryRun::PlanFolders(std::vector<PlannedFolder> folders) {
    state_->DropAhead();
    state_->plannedFolders = std::move(folders);
    state_->frontIndex.reset();
}

bool GalleryRun::ProcessFolder(int folderFd, const std::string& folderPath,
                               const GallerySettings& settings, ProgressDisplay& progress) {
    try {
        return state_->Run(folderFd, folderPath, settings, progress);
    } catch (...) {
        // The first failure ends the request: nothing started for later entries or folders
        // may reach a folder now.
        state_->DropAhead();
        throw;
    }
}

bool GalleryRun::ProcessFolder(const std::string& folderPath, const GallerySettings& settings,
                               ProgressDisplay& progress) {
    const UniqueFd folder = EnterFolder(folderPath);
    return ProcessFolder(folder.get(), folderPath, settings, progress);
}

void GalleryRun::ProcessRequest(const FolderSet& folders, const GallerySettings& settings,
                                ProgressDisplay& progress) {
    // The plan goes with the request, however it ends: its functions hold the set's handles.
    struct PlanForgotten {
        GalleryRun& run;
        ~PlanForgotten() { run.PlanFolders({}); }
    } const forget{*this};
    PlanFolders(folders.Plan());
    const RunOptions& options = state_->options;
    folders.Visit([&](std::size_t index, const std::string& path, int folderFd) {
        if (options.onFolderStart) options.onFolderStart(path, index);
        const bool written = ProcessFolder(folderFd, path, settings, progress);
        if (options.onFolderDone) options.onFolderDone(path, written);
    });
}

void ProcessFolder(const std::string& folderPath, const GallerySettings& settings,
                   ProgressDisplay& progress, const PhotoFailureHandler& onPhotoFailure) {
    RunOptions options;
    options.jobs = DefaultJobCount();
    options.onPhotoFailure = onPhotoFailure;
    GalleryRun(std::move(options)).ProcessFolder(folderPath, settings, progress);
}

}  // namespace pq
