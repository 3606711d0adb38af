// write_bombs FOLDER
//
// Writes photos made to exhaust a decoder into FOLDER, each in a subfolder of its own next to
// a skipped name (so that a run goes ahead with it alone): files of a few hundred bytes whose
// headers claim huge pictures, baseline and progressive, colour and greyscale, progressive
// photos with many scans, and two large files: one just over the size bound (sparse) and one
// just under it, a 65500 x 65500 header followed by noise that decodes as entropy-coded data.
// bench/bombs.sh times pixelquarry-cli on each.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "TestJpeg.h"
#include "base/Limits.h"

namespace {

using pqtest::TestJpegOptions;

struct Bomb {
    std::string name;
    int width, height, components;
    bool progressive;
    int scans = 0;
    std::int64_t fileSize = 0;  // > 0: grown to this size, with noise or (negative) sparse
};

// The file up to the end of its first scan header.
std::vector<unsigned char> HeadersOnly(const std::vector<unsigned char>& jpeg) {
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        const int marker = jpeg[pos + 1];
        pos += 2 + ((jpeg[pos + 2] << 8) | jpeg[pos + 3]);
        if (marker == 0xDA) break;
    }
    return std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + static_cast<long>(pos));
}

void AppendNoise(const std::filesystem::path& file, std::int64_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    std::vector<char> piece(1 << 20);
    std::uint64_t state = 88172645463325252ull;
    for (std::int64_t written = static_cast<std::int64_t>(std::filesystem::file_size(file));
         written < size - 2; written += static_cast<std::int64_t>(piece.size())) {
        for (char& c : piece) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            c = static_cast<char>((state >> 24) & 0x7F);  // never 0xFF: no marker
        }
        out.write(piece.data(), static_cast<std::streamsize>(std::min<std::int64_t>(
                                    static_cast<std::int64_t>(piece.size()), size - 2 - written)));
    }
    out.write("\xFF\xD9", 2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_bombs FOLDER\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const std::vector<Bomb> bombs = {
        {"progressive-20000", 20000, 20000, 3, true},
        {"progressive-16000", 16000, 16000, 3, true},
        {"progressive-65500", 65500, 65500, 3, true},
        {"baseline-65500", 65500, 65500, 3, false},
        {"grey-baseline-65500", 65500, 65500, 1, false},
        {"grey-baseline-16000", 16000, 16000, 1, false},
        {"grey-progressive-65500", 65500, 65500, 1, true},
        {"grey-progressive-22000", 22000, 22000, 1, true},
        {"progressive-18500", 18500, 18500, 3, true},
        {"scans-100-at-22000", 22000, 22000, 1, true, 100},
        {"scans-101", 16, 16, 1, true, 101},
        {"scans-694", 16, 16, 1, true, 694},
        {"file-over-bound", 64, 64, 3, false, 0, -(pq::kLargestPhotoFileBytes + 1)},
        {"noise-under-bound", 65500, 65500, 3, false, 0, pq::kLargestPhotoFileBytes},
    };
    for (const Bomb& bomb : bombs) {
        TestJpegOptions options;
        options.progressive = bomb.progressive && bomb.scans == 0;
        options.progressiveScans = bomb.scans;
        const std::vector<unsigned char> small = pqtest::EncodeTestJpeg(
            pqtest::PhotoLikePixels(16, 16, bomb.components), 16, 16, bomb.components, options);
        const std::filesystem::path folder = root / bomb.name;
        std::filesystem::create_directories(folder);
        const std::vector<unsigned char> claiming =
            pqtest::WithClaimedSize(small, bomb.width, bomb.height);
        const std::filesystem::path photo = folder / "photo.jpg";
        if (bomb.fileSize > 0) {
            pqtest::WriteFile(photo, HeadersOnly(claiming));
            AppendNoise(photo, bomb.fileSize);
        } else {
            pqtest::WriteFile(photo, claiming);
            if (bomb.fileSize < 0) std::filesystem::resize_file(photo, -bomb.fileSize);
        }
        pqtest::WriteFile(folder / "thumb_skipped.jpg", std::string("never read"));
        std::printf("%s\t%zu bytes\n", bomb.name.c_str(),
                    static_cast<std::size_t>(std::filesystem::file_size(photo)));
    }
    return 0;
}
