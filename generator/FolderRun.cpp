#include "FolderRun.h"

#include <cstdint>

#include "Banner.h"
#include "FileIo.h"
#include "Listing.h"
#include "Pages.h"
#include "TextPage.h"
#include "Thumbnail.h"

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

}  // namespace

void ProcessFolder(const std::string& folderPath, const GallerySettings& settings,
                   ProgressDisplay& progress, const PhotoFailureHandler& onPhotoFailure) {
    const UniqueFd folder = EnterFolder(folderPath);
    ProcessFolder(folder.get(), folderPath, settings, progress, onPhotoFailure);
}

void ProcessFolder(int folderFd, const std::string& folderPath, const GallerySettings& settings,
                   ProgressDisplay& progress, const PhotoFailureHandler& onPhotoFailure) {
    // Every file of the run is named relative to this handle, which stands for the working
    // folder without changing the process's own; the folder is never looked up by its path
    // again, so whatever happens to the path meanwhile, the run stays in this folder.
    const std::vector<std::string> listing = ListJpegFiles(folderFd);
    if (gAfterListingHook) gAfterListingHook(ListingStep::Photos, folderPath);
    if (listing.size() < 2) return;

    const auto lastIndex = static_cast<std::int32_t>(listing.size() - 1);
    ProgressSession session(progress, "Processing " + folderPath, lastIndex);
    ThumbnailMaker thumbnails;
    TextPage page;

    AddFramePage(page, settings.layout, settings.width, settings.height);
    SaveTextPage(folderFd, "index.html", page);
    page.clear();

    AddViewerPage(page, settings);
    SaveTextPage(folderFd, "thumb_info.html", page);
    page.clear();

    AddThumbsOpening(page, settings);
    for (const std::string& name : listing) {
        session.Step();
        if (IsSkippedName(name)) continue;
        try {
            thumbnails.MakeThumbnail(folderFd, name, settings.width, settings.height);
        } catch (const Failure& failure) {
            if (onPhotoFailure && onPhotoFailure(name, failure)) continue;
            throw;
        }
        AddThumbsCell(page, settings.layout, name);
    }
    AddThumbsClosing(page, settings.layout);
    SaveTextPage(folderFd, "thumbs.html", page);
    page.clear();

    session.SetBack();
    WriteBannerPicture(folderFd);
}

}  // namespace pq
