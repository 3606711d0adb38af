#pragma once

#include <string>
#include <utility>

#include <pixelquarry/FolderSet.h>
#include <pixelquarry/GalleryRun.h>
#include <pixelquarry/GallerySettings.h>
#include <pixelquarry/Jobs.h>
#include <pixelquarry/ProgressDisplay.h>

namespace pqtest {

// The gallery of one folder alone, as the command line's FOLDER makes it, with as many jobs as
// DefaultJobCount() gives.
inline void RunOneFolder(const std::string& folderPath, const pq::GallerySettings& settings,
                         pq::ProgressDisplay& progress,
                         pq::PhotoFailureHandler onPhotoFailure = {}) {
    pq::RunOptions options;
    options.jobs = pq::DefaultJobCount();
    options.onPhotoFailure = std::move(onPhotoFailure);
    pq::GalleryRun(std::move(options))
        .ProcessRequest(pq::FolderSet::OneFolder(folderPath), settings, progress);
}

}  // namespace pqtest
