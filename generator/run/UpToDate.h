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
    WrongSize,        // not the spec's width x height pixels of three colour components
    WrongKind,        // baseline where the photograph asks for progressive, or the other way
    OtherTurn,        // made unturned where the photograph is to be turned, or the other way
    OtherSampling,    // point-sampled where the run makes smooth thumbnails, or the other way
    PhotoUnreadable,  // the photograph cannot be opened or its header read: the run reports it
    SizeNotCodable,   // the spec is not codable (ThumbnailSpec::codable)
};

const char* ThumbnailStateName(ThumbnailState state);

// Decides, from the two files' times and headers only, whether a thumbnail that a run would
// make is already in the folder. Reads no picture data: the photograph up to its first scan
// header (to learn whether it has more than one scan, which makes its thumbnail progressive,
// and its Exif orientation),
// the thumbnail up to its first scan header and its last two bytes (a complete JPEG ends
// with EOI). It cannot see a photograph replaced by a different one carrying an older time.
//
// One checker serves a whole run on one thread.
class ThumbnailChecker {
  public:
    ThumbnailChecker();
    ~ThumbnailChecker();
    ThumbnailChecker(const ThumbnailChecker&) = delete;
    ThumbnailChecker& operator=(const ThumbnailChecker&) = delete;

    // `photoName` is the listed name in the folder `dirFd`; the thumbnail is
    // ThumbnailName(photoName). With the spec's autoOrient, a photograph whose Exif orientation
    // turns it needs a thumbnail that carries the comment of that turn; otherwise, and for every
    // unturned photograph, one that carries no comment. With its smooth, one whose comment says it
    // is an area average (and how it is turned); otherwise one whose comment does not.
    ThumbnailState Check(int dirFd, const std::string& photoName, const ThumbnailSpec& spec);

  private:
    std::unique_ptr<JpegHeaderReader> reader_;
};

}  // namespace pq
