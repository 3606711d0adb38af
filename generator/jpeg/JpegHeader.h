#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "jpeg/ExifOrientation.h"
#include "jpeg/JpegErrorTrap.h"

namespace pq {

// Reads JPEG files' headers up to their first scan header, never their picture data: a few
// kilobytes for a photograph of any size (the segments it does not keep are passed over with a
// seek), and no more than the caller allows for a file that is not one. Each file gets a libjpeg
// object of its own: libjpeg-turbo carries some state from one image to the next that jpeg_abort
// does not reset, and a fresh object costs microseconds. What a JpegHeaderReader keeps of the
// segments ahead of the first scan besides the frame and scan headers.
struct KeptSegments {
    bool exif = false;          // the first Exif segment, in Exif()
    unsigned commentBytes = 0;  // of each comment segment, in Header().marker_list
};

class JpegHeaderReader {
  public:
    explicit JpegHeaderReader(KeptSegments keep = {});
    ~JpegHeaderReader();
    JpegHeaderReader(const JpegHeaderReader&) = delete;
    JpegHeaderReader& operator=(const JpegHeaderReader&) = delete;

    // Reads the header of the open file `fd` from its start; false when it cannot be read, or
    // when reaching the first scan header would take reading more than `mostBytesRead` bytes
    // (the segments passed over by a seek do not count). What was read stays until the next
    // call.
    bool Read(int fd, std::int64_t mostBytesRead = std::numeric_limits<std::int64_t>::max());

    const jpeg_decompress_struct& Header() const;
    // Whether the picture is coded in more than one scan (progressive, or sequential with its
    // components in separate scans).
    bool MultipleScans() const;
    const ExifSegment& Exif() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pq
