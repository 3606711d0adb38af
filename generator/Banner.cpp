/*
 * Writes the picture compiled into the program as a byte array into the folder behind an open
 * directory handle.
 */
#include "Banner.h"

#include "OutputFile.h"

extern const unsigned char kBannerPicture[];
extern const std::size_t kBannerPicture_size;

namespace pq {

std::span<const unsigned char> BannerPicture() { return {kBannerPicture, kBannerPicture_size}; }

void WriteBannerPicture(int dirFd) {
    std::span<const unsigned char> bytes = BannerPicture();
    WriteOutputFile(dirFd, kBannerFileName, bytes.data(), bytes.size());
}

}  // namespace pq
