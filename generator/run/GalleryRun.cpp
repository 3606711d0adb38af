#include <utility>

#include <pixelquarry/GalleryRun.h>
#include <pixelquarry/Jobs.h>

#include "files/FileIo.h"
#include "run/FolderWriter.h"
#include "run/RunPlanner.h"

namespace pq {

GalleryRun::GalleryRun(RunOptions options)
    : planner_(std::make_unique<RunPlanner>(std::move(options))) {}

GalleryRun::~GalleryRun() = default;

void GalleryRun::PlanFolders(std::vector<PlannedFolder> folders) {
    planner_->PlanFolders(std::move(folders));
}

bool GalleryRun::ProcessFolder(int folderFd, const std::string& folderPath,
                               const GallerySettings& settings, ProgressDisplay& progress) {
    try {
        return WriteFolderGallery(*planner_, folderFd, folderPath, settings, progress);
    } catch (...) {
        // The first failure ends the request: nothing started for later entries or folders
        // may reach a folder now.
        planner_->DropAhead();
        throw;
    }
}

bool GalleryRun::ProcessFolder(const std::string& folderPath, const GallerySettings& settings,
                               ProgressDisplay& progress) {
    const UniqueFd folder = EnterFolder(folderPath);
    return ProcessFolder(folder.get(), folderPath, settings, progress);
}

const FolderOutcome& GalleryRun::LastOutcome() const { return planner_->lastOutcome; }

void GalleryRun::ProcessRequest(const FolderSet& folders, const GallerySettings& settings,
                                ProgressDisplay& progress) {
    // The plan goes with the request, however it ends: its functions hold the set's handles.
    struct PlanForgotten {
        RunPlanner& planner;
        ~PlanForgotten() { planner.PlanFolders({}); }
    } const forget{*planner_};
    planner_->PlanFolders(folders.Plan());
    const RunOptions& options = planner_->options();
    folders.Visit([&](std::size_t index, const std::string& path, int folderFd) {
        if (options.onFolderStart) options.onFolderStart(path, index);
        const bool written = ProcessFolder(folderFd, path, settings, progress);
        if (options.onFolderDone) options.onFolderDone(path, written);
        if (options.onFolderOutcome) options.onFolderOutcome(path, LastOutcome());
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
