#include "jpeg/PhotoCost.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/FileIo.h"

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

// Segments looked at before the first scan; camera photographs have about ten (APPn, DQT,
// SOF, DHT). A file with more is costed by its size alone.
constexpr int kMostSegments = 64;

bool ReadAt(int fd, std::uint64_t offset, unsigned char* bytes, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool IsFrameHeader(unsigned char marker) {
    // SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsProgressive(unsigned char marker) {
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

}  // namespace

ScanLayout ReadScanLayout(int fd) {
    unsigned char head[10];
    if (!ReadAt(fd, 0, head, 2) || head[0] != 0xFF || head[1] != 0xD8) return ScanLayout::Unknown;
    std::uint64_t at = 2;
    int frameComponents = 0;
    bool progressive = false;
    for (int segment = 0; segment < kMostSegments; ++segment) {
        // A marker, its segment's length and the first bytes of the segment: enough for the
        // component count of a frame header (at 7) and of a scan header (at 2).
        if (!ReadAt(fd, at, head, sizeof head) || head[0] != 0xFF) return ScanLayout::Unknown;
        const unsigned char marker = head[1];
        if (marker == 0xFF) {  // a fill byte before the marker
            ++at;
            continue;
        }
        const unsigned length = (head[2] << 8) | head[3];
        if (length < 2) return ScanLayout::Unknown;
        if (IsFrameHeader(marker)) {
            if (length < 8) return ScanLayout::Unknown;
            frameComponents = head[4 + 5];
            progressive = IsProgressive(marker);
        } else if (marker == 0xDA) {
            if (frameComponents == 0 || length < 3) return ScanLayout::Unknown;
            const int scanComponents = head[4];
            if (progressive || scanComponents < frameComponents) return ScanLayout::MultiScan;
            return frameComponents == 1 ? ScanLayout::Grey : ScanLayout::Colour;
        }
        at += 2 + length;
    }
    return ScanLayout::Unknown;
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
