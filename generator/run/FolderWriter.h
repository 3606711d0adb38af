#pragma once

#include <pixelquarry/GalleryRun.h>
#include <pixelquarry/ProgressDisplay.h>

namespace pq {

class RunPlanner;

// Writes the gallery of the folder the planner entered last, on the run's thread: the two
// pages, each thumbnail in listing order as the planner's workers hand it back, "thumbs.html"
// and the banner, stepping the display once per entry. A folder that lists fewer than two JPEG
// files is left untouched (`written` false).
FolderOutcome ProcessFolder(RunPlanner& planner, ProgressDisplay& progress);

}  // namespace pq
