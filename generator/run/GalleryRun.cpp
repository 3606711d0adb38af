#include "pixelquarry/GalleryRun.h"

#include <utility>

#include "run/FolderWriter.h"
#include "run/RunPlanner.h"

namespace pq {

GalleryRun::GalleryRun(RunOptions options) : options_(std::move(options)) {}

void GalleryRun::ProcessRequest(const FolderSet& folders, const GallerySettings& settings,
                                ProgressDisplay& progress) {
    // Whatever way the request ends, the planner's end drops what was started ahead: on a
    // failure, nothing started for later entries or folders may reach a folder any more.
    RunPlanner planner(options_, folders, settings);
    for (std::size_t index = 0; index < planner.FolderCount(); ++index) {
        if (!planner.Enter(index)) continue;  // swapped for a link: passed over
        const std::string& path = planner.FolderPath(index);
        if (options_.onFolderStart) options_.onFolderStart(path, index);
        const FolderOutcome outcome = ProcessFolder(planner, progress);
        if (options_.onFolderOutcome) options_.onFolderOutcome(path, outcome);
    }
}

}  // namespace pq
