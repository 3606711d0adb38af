#pragma once

#include <string>
#include <vector>

namespace pqtest {

// One marker segment of a JPEG file. For SOI and EOI the payload is empty; for SOS it is the
// scan header only (the entropy-coded data after it is skipped).
struct JpegSegment {
    int marker = 0;  // the second marker byte, e.g. 0xC0 for SOF0
    std::vector<unsigned char> payload;
};

// Splits a JPEG file into its segments in file order. Throws std::runtime_error when the
// bytes are not a well-formed sequence of segments ending with EOI and nothing after it.
std::vector<JpegSegment> ParseJpegSegments(const std::string& jpeg);

}  // namespace pqtest
