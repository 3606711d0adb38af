#include "pixelquarry/FolderRun.h"

#include "pixelquarry/GalleryRun.h"
#include "pixelquarry/Jobs.h"

namespace pq {
namespace {

RunOptions DefaultRunOptions(const PhotoFailureHandler& onPhotoFailure) {
    RunOptions options;
    options.jobs = DefaultJobCount();
    options.onPhotoFailure = onPhotoFailure;
    return options;
}

}  // namespace

void ProcessFolder(const std::string& folderPath, const GallerySettings& settings,
                   ProgressDisplay& progress, const PhotoFailureHandler& onPhotoFailure) {
    GalleryRun run(DefaultRunOptions(onPhotoFailure));
    run.ProcessFolder(folderPath, settings, progress);
}

void ProcessFolder(int folderFd, const std::string& folderPath, const GallerySettings& settings,
                   ProgressDisplay& progress, const PhotoFailureHandler& onPhotoFailure) {
    // Every file of the run is named relative to this handle, which stands for the working
    // folder without changing the process's own; the folder is never looked up by its path
    // again, so whatever happens to the path meanwhile, the run stays in this folder.
    GalleryRun run(DefaultRunOptions(onPhotoFailure));
    run.ProcessFolder(folderFd, folderPath, settings, progress);
}

}  // namespace pq
