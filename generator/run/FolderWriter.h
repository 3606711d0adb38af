#pragma once

#include <string>

#include <pixelquarry/GallerySettings.h>
#include <pixelquarry/ProgressDisplay.h>

namespace pq {

class RunPlanner;

// Writes the gallery of the folder `folderFd` on the run's thread, as GalleryRun::ProcessFolder
// describes it: the two pages, each thumbnail in listing order as the planner's workers hand
// it back, "thumbs.html" and the banner, stepping the display once per entry. False when the
// folder lists fewer than two JPEG files and is left untouched.
bool WriteFolderGallery(RunPlanner& planner, int folderFd, const std::string& path,
                        const GallerySettings& settings, ProgressDisplay& progress);

}  // namespace pq
