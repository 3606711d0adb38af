#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "jpeg/ThumbnailSpec.h"

namespace pq {

class JpegHeaderReader;

// What a run with --update finds about a photograph's thumbnail. Only UpToDate lets the run
// keep the thumbnail that is in the folder; every other answer makes it again.
enum class ThumbnailState {
    UpToDate,
    Missing,          // no file of the thumbnail's name (or not a regular file)
    NotNewer,         // last modified at or before the photograph
    NotAJpeg,         // its header cannot be read, or the file is cut short
    WrongSize,        // not the format's width x height pixels of three colour components
    WrongKind,        // baseline where the photograph asks for progressive, or the other way
    OtherTurn,        // made unturned where the photograph is to be turned, or the other way
    OtherSampling,    // point-sampled where the run makes smooth thumbnails, or the other way
    PhotoUnreadable,  // the photograph cannot be opened or its header read: the run reports it
    SizeNotCodable,   // the format is not codable (ThumbnailSpec::codable)
};

const char* ThumbnailStateName(ThumbnailState state);

// Decides from times and headers alone (no picture data) whether a thumbnail is up to date; a
// photo replaced by one with an older time goes unseen. One checker per run, on one thread.
class ThumbnailChecker {
  public:
    ThumbnailChecker();
    ~ThumbnailChecker();
    ThumbnailChecker(const ThumbnailChecker&) = delete;
    ThumbnailChecker& operator=(const ThumbnailChecker&) = delete;

    // Checks ThumbnailName(photoName) in `dirFd`, its comment included (ThumbnailComment).
    ThumbnailState Check(int dirFd, const std::string& photoName, const ThumbnailSpec& format);

  private:
    std::unique_ptr<JpegHeaderReader> reader_;
};

}  // namespace pq
