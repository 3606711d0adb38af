#pragma once

#include <cstdint>
#include <span>

#include "jpeg/JpegErrorTrap.h"

namespace pq {

// libjpeg's data source for an open file: reads it piece by piece into the caller's buffer, so
// that a photograph is never held whole, and passes over the segments libjpeg skips (Exif data
// it does not keep, foreign application data) with a seek, so that reading a photograph's header
// costs a few kilobytes whatever its size; `readBudget` bounds what a file of filler can cost.
//
// At most `limit` bytes are read: a file that grows while it is read is taken at the size it
// had when it was opened. A file cut short ends as libjpeg's own sources end it, with a warning
// and an end of image marker, so that what was there is decoded; an empty one fails with
// libjpeg's "empty input" code, and a failing read leaves through the trap with
// kJpegReadFailed.
struct DescriptorSource {
    jpeg_source_mgr manager;  // first member: libjpeg hands back a pointer to it
    int fd;
    std::span<unsigned char> buffer;  // at least two bytes, for the end of image marker
    std::int64_t left;                // bytes that may still be read or passed over
    // Bytes that may still be read, seeks aside; past it the read fails with kJpegReadFailed.
    // No bound unless the caller sets one after UseDescriptorSource.
    std::int64_t readBudget;
    bool sawData;
};

// Points the decompress object at `source`, reading `fd` from its current offset.
void UseDescriptorSource(j_decompress_ptr cinfo, DescriptorSource& source, int fd,
                         std::span<unsigned char> buffer, std::int64_t limit);

}  // namespace pq
