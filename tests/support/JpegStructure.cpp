/*
 * Walks a JPEG marker by marker without decoding it, and throws at the first byte that breaks the
 * structure.
 */
#include "JpegStructure.h"

#include <stdexcept>

namespace pqtest {

std::vector<JpegSegment> ParseJpegSegments(const std::string& text) {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::vector<JpegSegment> segments;
    std::size_t pos = 0;
    auto fail = [](const char* why) { throw std::runtime_error(why); };
    while (true) {
        if (pos + 2 > n || b[pos] != 0xFF) fail("expected a marker");
        const int marker = b[pos + 1];
        pos += 2;
        // SOI and EOI carry no length field, so they are handled before one is read.
        if (marker == 0xD8 || marker == 0xD9) {
            segments.push_back({marker, {}});
            if (marker == 0xD9) {
                if (pos != n) fail("bytes after EOI");
                return segments;
            }
            continue;
        }
        if (pos + 2 > n) fail("cut short");
        // The big-endian length counts its own two bytes, hence the minimum of 2: 00 04 means two
        // payload bytes and moves pos by 4.
        const std::size_t length = (b[pos] << 8) | b[pos + 1];
        if (length < 2 || pos + length > n) fail("bad segment length");
        segments.push_back({marker, std::vector<unsigned char>(b + pos + 2, b + pos + length)});
        pos += length;
        if (marker == 0xDA) {
            // Entropy-coded data runs to the next marker that is not a stuffed zero or a restart.
            while (pos + 1 < n && !(b[pos] == 0xFF && b[pos + 1] != 0x00 &&
                                    !(b[pos + 1] >= 0xD0 && b[pos + 1] <= 0xD7))) {
                // Stops on the 0xFF of the next marker, which the outer loop then reads, so each
                // scan of a progressive file gets its own segment.
                ++pos;
            }
        }
    }
}

}  // namespace pqtest
