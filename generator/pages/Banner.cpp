/*
 * Writes the picture linked into the program to a folder, through a span that owns nothing.
 */
#include "pages/Banner.h"

extern const unsigned char kBannerPicture[];
// The array's bound is unknown here, so sizeof cannot give its length.
extern const std::size_t kBannerPicture_size;

namespace pq {

std::span<const unsigned char> BannerPicture() { return {kBannerPicture, kBannerPicture_size}; }

void WriteBannerPicture(int dirFd, IfSame ifSame, OutputBatch* batch) {
    std::span<const unsigned char> bytes = BannerPicture();
    WriteOutputFile(dirFd, kBannerFileName, bytes.data(), bytes.size(), ifSame, batch);
}

}  // namespace pq
