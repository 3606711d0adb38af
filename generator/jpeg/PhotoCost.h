#pragma once

#include <cstdint>
#include <string>

namespace pq {

// How a photograph's bytes are laid out, as far as the decoding time goes: read from the
// frame header and the first scan header, never from the picture data.
enum class ScanLayout {
    Unknown,    // libjpeg cannot read the headers (not a JPEG, cut short, a coding it lacks)
    Colour,     // one interleaved scan of several components: the usual camera photograph
    Grey,       // one scan of one component
    MultiScan,  // progressive, or sequential with components in separate scans
};

// The layout of the JPEG open as `fd`, read by libjpeg from its start up to the first scan
// header, reading at most 256 KiB whatever the file's size. Unknown on any doubt.
ScanLayout ReadScanLayout(int fd);

// What decoding the photograph `name` of the folder `dirFd` is expected to cost, in bytes of
// a baseline colour photograph: its size weighted by its layout. Only an estimate to decide
// which photographs to start first; a file that cannot be looked at costs 0 (it fails at once
// at its turn). Opens the file without following a FIFO's wait and closes it again.
std::uint64_t ExpectedDecodingCost(int dirFd, const std::string& name);

}  // namespace pq
