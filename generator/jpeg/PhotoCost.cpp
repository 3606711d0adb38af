#include "jpeg/PhotoCost.h"

#include "files/FileIo.h"
#include "jpeg/JpegHeader.h"

namespace pq {
namespace {

// CPU time per byte against a baseline colour photograph, measured with bench/thumbnail_once
// on the bench corpus (12 and 24 MP, quality 92): a progressive photograph needs all its
// coefficients decoded and stored scan after scan, about 6 times the time per byte (72 against
// 12 ns); a greyscale one has every row read and dithered, about 3 times (33 ns). A
// sequential photograph with separate scans per component is stored whole like a
// progressive one.
constexpr std::uint64_t kMultiScanWeight = 6;
constexpr std::uint64_t kGreyWeight = 3;

// A photograph's headers take a piece or two of 4 KiB to read, its Exif and profile passed
// over by a seek. A file that needs more than this before its first scan header (a header
// followed by gigabytes of filler, say) is costed by its size alone rather than read through
// on the thread that keeps the workers supplied.
constexpr std::int64_t kMostHeaderBytesRead = 256 * 1024;

}  // namespace

ScanLayout ReadScanLayout(int fd) {
    JpegHeaderReader reader;
    if (!reader.Read(fd, kMostHeaderBytesRead)) return ScanLayout::Unknown;
    if (reader.MultipleScans()) return ScanLayout::MultiScan;
    return reader.Header().num_components == 1 ? ScanLayout::Grey : ScanLayout::Colour;
}

std::uint64_t ExpectedDecodingCost(int dirFd, const std::string& name) {
    // A photograph may be a link to a file.
    const RegularFile file = OpenRegularFile(dirFd, name, Links::Follow);
    if (file.fd.get() < 0) return 0;
    const auto size = static_cast<std::uint64_t>(file.status.st_size);
    switch (ReadScanLayout(file.fd.get())) {
        case ScanLayout::MultiScan:
            return size * kMultiScanWeight;
        case ScanLayout::Grey:
            return size * kGreyWeight;
        case ScanLayout::Colour:
        case ScanLayout::Unknown:
            break;
    }
    return size;
}

}  // namespace pq
