#pragma once

#include <cstddef>
#include <span>

#include "files/OutputFile.h"

namespace pq {

// The banner picture built into the program: a 357 x 66 baseline JPEG that the viewer
// page shows until a thumbnail is chosen. The bytes are never decoded, only copied.
std::span<const unsigned char> BannerPicture();

inline constexpr const char* kBannerFileName = "pixelquarry.jpg";

// Writes the built-in bytes as "pixelquarry.jpg" into the folder, replacing it whole, with
// `batch`'s other files when one is given.
void WriteBannerPicture(int dirFd, IfSame ifSame = IfSame::Rewrite, OutputBatch* batch = nullptr);

}  // namespace pq
