#pragma once

#include <cstdint>
#include <span>

#include "jpeg/JpegErrorTrap.h"

namespace pq {

// libjpeg's source for an open file, read piece by piece, skipped segments passed over by seek
// ("Decoding a photograph" in docs/ARCHITECTURE.md). Reads at most `limit` bytes; a failing
// read leaves through the trap with kJpegReadFailed.
struct DescriptorSource {
    jpeg_source_mgr manager;  // first member: libjpeg hands back a pointer to it
    int fd;
    std::span<unsigned char> buffer;  // at least two bytes, for the end of image marker
    std::int64_t left;                // bytes that may still be read or passed over
    // Bytes left to read (seeks aside); unbounded unless set after UseDescriptorSource.
    std::int64_t readBudget;
    bool sawData;
};

// Points the decompress object at `source`, reading `fd` from its current offset.
void UseDescriptorSource(j_decompress_ptr cinfo, DescriptorSource& source, int fd,
                         std::span<unsigned char> buffer, std::int64_t limit);

}  // namespace pq
