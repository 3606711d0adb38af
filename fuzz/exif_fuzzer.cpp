// Fuzzes the reading of a photo's Exif orientation: every input is an APP1 payload as a photo
// may carry it. Whatever the block holds (cut short, IFDs that point back, huge counts), the
// answer is an orientation from 1 to 8, the same every time it is asked, and nothing leaks or
// reads out of bounds (the sanitizers watch libexif's reads of our buffer).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "jpeg/ExifOrientation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A segment holds at most 65533 bytes; an exact-size copy lets AddressSanitizer see a read
    // past its end.
    if (size > pq::ExifSegment::kLargest) return -1;
    std::vector<unsigned char> block(data, data + size);
    const int orientation = pq::ExifOrientation(block.data(), block.size());
    if (orientation < 1 || orientation > 8) {
        std::fprintf(stderr, "exif_fuzzer: orientation %d\n", orientation);
        std::abort();
    }
    if (pq::ExifOrientation(block.data(), block.size()) != orientation) {
        std::fprintf(stderr, "exif_fuzzer: a second reading differs\n");
        std::abort();
    }
    return 0;
}
