#pragma once

#include <functional>
#include <string>

#include "pixelquarry/Failure.h"
#include "pixelquarry/GallerySettings.h"
#include "pixelquarry/ProgressDisplay.h"

namespace pq {

// Called when one photograph's thumbnail fails. Returning true leaves that photograph out
// of the gallery (no cell) and goes on with the next one; returning false, or having no
// handler at all, ends the run with the failure, as the window does.
using PhotoFailureHandler = std::function<bool(const std::string& photoName, const Failure&)>;

// Builds the gallery of one folder: "index.html", "thumb_info.html", a thumbnail per
// photograph, "thumbs.html" and "pixelquarry.jpg", written into the folder itself. A folder
// with fewer than two listed JPEG files is left untouched. The first failure ends the run
// (after the progress display has been set back and hidden) as a pq::Failure. The
// thumbnails are made on as many threads as DefaultJobCount() gives; see GalleryRun.
void ProcessFolder(const std::string& folderPath, const GallerySettings& settings,
                   ProgressDisplay& progress, const PhotoFailureHandler& onPhotoFailure = {});

// The same for a folder the caller has opened already (a subfolder of a request, opened
// relative to its parent): every file is named relative to `folderFd`, and `folderPath` is
// only shown in the progress caption.
void ProcessFolder(int folderFd, const std::string& folderPath, const GallerySettings& settings,
                   ProgressDisplay& progress, const PhotoFailureHandler& onPhotoFailure = {});

}  // namespace pq
