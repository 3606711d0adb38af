#include "run/FolderWriter.h"

#include <cstdint>
#include <optional>
#include <string>

#include <pixelquarry/Failure.h>
#include <pixelquarry/FolderList.h>

#include "files/Listing.h"
#include "files/OutputFile.h"
#include "pages/Banner.h"
#include "pages/Pages.h"
#include "pages/TextPage.h"
#include "run/AlbumWriter.h"
#include "run/RunPlanner.h"
#include "run/ThumbnailStep.h"

namespace pq {
namespace {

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

// One folder's gallery being written; every file is named relative to `work.folder`.
class FolderWriter {
  public:
    FolderWriter(RunPlanner& planner, FolderWork& work, const GallerySettings& settings)
        : planner_(planner),
          work_(work),
          settings_(settings),
          // A re-run leaves a page that comes out as it already is alone: writing the same
          // bytes again would change nothing but cost a wait for the disk per page.
          ifSame_(planner.Options().update ? IfSame::Keep : IfSame::Rewrite) {}

    // Every file of the gallery waits in its temporary file until the last one is written,
    // and only then do they go in place together: a failure or an interrupt before that
    // leaves the folder exactly as it was (the batch removes what waits).
    void Write(ProgressDisplay& progress) {
        const auto lastIndex = static_cast<std::int32_t>(work_.listing.size() - 1);
        ProgressSession session(progress, "Processing " + work_.path, lastIndex);
        if (planner_.Options().album) album_.emplace(work_, planner_.Options().albumSize);
        TextPage page;

        AddFramePage(page, settings_.layout, settings_.width, settings_.height);
        SaveTextPage(work_.folder, "index.html", page, ifSame_, &batch_);
        page.clear();

        AddViewerPage(page, settings_);
        SaveTextPage(work_.folder, "thumb_info.html", page, ifSame_, &batch_);
        page.clear();

        AddThumbsOpening(page, settings_);
        for (std::size_t i = 0; i < work_.listing.size(); ++i) {
            session.Step();
            const std::string& name = work_.listing[i];
            if (PutEntryInPlace(i)) AddThumbsCell(page, settings_.layout, name);
        }
        AddThumbsClosing(page, settings_.layout);
        SaveTextPage(work_.folder, "thumbs.html", page, ifSame_, &batch_);
        page.clear();

        session.SetBack();
        WriteBannerPicture(work_.folder, ifSame_, &batch_);
        if (album_) album_->Finish(batch_, planner_.AlbumLinksFor(work_.path), ifSame_);
        // While the progress is still shown: the files go in place now. A re-run that puts
        // nothing new in place does not wait for the disk: the folder is flushed only when a
        // file was renamed into it.
        batch_.FinishFolder();
    }

    // Entry `index` at its turn: its thumbnail made, kept or put in place. True when the entry
    // gets a cell in "thumbs.html"; false for a name a run skips, and for a photograph that
    // failed and that the run's failure handler leaves out.
    bool PutEntryInPlace(std::size_t index) {
        const EntryPlan entry = planner_.PlanThrough(work_, index);
        if (entry.plan == Plan::Skip) return false;
        const std::string& name = work_.listing[index];
        if (entry.plan == Plan::Keep) {
            ++work_.upToDate;
            if (album_) album_->AddKept(name);
            return true;
        }
        std::string damage;
        try {
            MadeThumbnail made = planner_.TakeThumbnail(entry);
            // The album's pictures are written first and join the album only after the
            // thumbnail: a photograph that fails in either gets neither, nor a cell.
            std::optional<AlbumWriter::WrittenPhoto> pictures;
            if (album_ && made.album) pictures = album_->WriteMade(name, *made.album);
            if (entry.thumbnail) {
                PutThumbnailInPlace(work_.folder, name, made, batch_);
                ++work_.made;
                damage = std::move(made.damage);
            } else {
                ++work_.upToDate;
            }
            if (pictures) {
                album_->AddMade(std::move(*pictures));
            } else if (album_) {
                album_->AddKept(name);
            }
        } catch (Failure& failure) {
            failure.SetPlace(PathInFolder(work_.path, name));
            const PhotoFailureHandler& leaveOut = planner_.Options().onPhotoFailure;
            if (leaveOut && leaveOut(name, failure)) return false;
            throw;
        }
        if (!damage.empty()) SayDamage(name, damage);
        return true;
    }

    void SayDamage(const std::string& name, const std::string& damage) {
        ++work_.damaged;
        const auto& say = planner_.Options().onPhotoDamage;
        if (say) say(PathInFolder(work_.path, name), damage);
    }

    RunPlanner& planner_;
    FolderWork& work_;
    const GallerySettings& settings_;
    const IfSame ifSame_;
    // Every file of the folder goes in place through it, sharing one flush of the disk.
    OutputBatch batch_{work_.folder};
    // After the batch: its pictures not yet handed to the batch are removed first.
    std::optional<AlbumWriter> album_;
};

FolderOutcome OutcomeOf(const FolderWork& work, bool written) {
    FolderOutcome outcome;
    outcome.written = written;
    for (const std::string& name : work.listing) {
        if (!IsSkippedName(name)) outcome.photos.push_back(name);
    }
    outcome.made = work.made;
    outcome.upToDate = work.upToDate;
    outcome.damaged = work.damaged;
    outcome.otherPictures = work.others.count;
    outcome.otherKinds = work.others.kinds;
    outcome.album = work.albumWritten;
    outcome.albumCover = work.albumCover;
    outcome.albumCoverWidth = work.albumCoverWidth;
    outcome.albumCoverHeight = work.albumCoverHeight;
    return outcome;
}

}  // namespace

FolderOutcome ProcessFolder(RunPlanner& planner, ProgressDisplay& progress) {
    FolderWork& work = planner.Begin();
    const bool write = work.listing.size() >= 2;
    if (write) FolderWriter(planner, work, planner.Settings()).Write(progress);
    FolderOutcome outcome = OutcomeOf(work, write);
    if (outcome.album) planner.AlbumWritten(work.path);
    planner.Finish();
    return outcome;
}

}  // namespace pq
