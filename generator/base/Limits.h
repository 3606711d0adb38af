#pragma once

#include <cstdint>

namespace pq {

// Bounds on what decoding one photo may take, whatever the photo claims. A real photo is far
// inside all of them; a file made to exhaust the machine fails at once with its limit's text.

// libjpeg's own memory for one photo (max_memory_to_use, without a backing store): 1 GiB for
// the whole process, less what the rest of it may take. Only a photo coded in several scans
// needs much: its whole picture is held as DCT coefficients, 2 bytes per sample, so about
// 350 megapixels of a 4:2:0 colour photo fit, or 520 of a greyscale one.
inline constexpr std::int64_t kProcessMemoryBudget = std::int64_t{1} << 30;
inline constexpr std::int64_t kDecoderMemoryBytes = kProcessMemoryBudget - (std::int64_t{24} << 20);

// Progressive photos have about 10 scans; browsers give up after 100.
inline constexpr int kLargestScanCount = 100;

// Each scan of a photo coded in several passes over every 8 x 8 block of its components, at
// about 16 ns a block even where the scan holds no data, so the blocks that all scans pass
// over together bound the time: 100 million take about 2 s. A 10-scan progressive photo as large
// as kDecoderMemoryBytes allows passes over about 43 million.
inline constexpr std::int64_t kLargestScanBlocks = 100'000'000;

// Floyd-Steinberg dithering carries its error from each row to the next, so a dithered
// greyscale photo must be decoded in full, every row, at about 15 ns per pixel. A greyscale
// photo of more pixels than this is mapped to the nearest of its grey levels instead (at most
// one level off the dithered value) and only the rows that the thumbnail takes are decoded.
inline constexpr std::int64_t kLargestDitheredPixels = 100'000'000;

// The largest photo file that is opened at all. Without it, a file of gigabytes after a valid
// header would keep the decoder busy for minutes (entropy-coded data decodes at about 60 MB/s
// on one core). Real photos are far smaller: a 100-megapixel camera JPEG is 30 to 60 MB, and
// a progressive photo that fits kDecoderMemoryBytes holds at most about 350 megapixels.
inline constexpr std::int64_t kLargestPhotoFileBytes = std::int64_t{256} << 20;

}  // namespace pq
