// thumbnail_once FOLDER NAME [WIDTH HEIGHT]
//     Writes FOLDER/thumb_NAME exactly as a folder run does (default 90 x 90).
// thumbnail_once --smooth FOLDER NAME [WIDTH HEIGHT]
//     The area-averaged thumbnail of pixelquarry-cli --smooth.
// thumbnail_once --ppm PHOTO WIDTH HEIGHT OUT.ppm
//     Writes the point-sampled pixels before encoding, to compare the pixel choice with
//     other tools.
// thumbnail_once --smooth-ppm PHOTO WIDTH HEIGHT OUT.ppm
//     The same for the area-averaged pixels.
// thumbnail_once --whole-blocks FOLDER NAME [WIDTH HEIGHT]
//     The same thumbnail with every block of a read row decoded, as before the decoder learnt
//     to skip the blocks that sampling does not read, to measure what that saves.
// thumbnail_once --no-store PHOTO
//     Only the entropy decoding of every block, storing nothing: the floor of any exact
//     decoder of a single-scan photo (a progressive photo's scans are decoded into their
//     coefficients, which it needs).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jpegint.h>  // the entropy decoder's decode_mcu, for the no-store pass
// clang-format on

#include <pixelquarry/Failure.h>

#include "ReadPhoto.h"
#include "ThumbnailMaker.h"
#include "files/FileIo.h"
#include "jpeg/BlockSkipping.h"
#include "jpeg/PhotoDecoder.h"
#include "jpeg/Thumbnail.h"

namespace {

int WritePpm(const std::string& photo, int width, int height, const std::string& out, bool smooth) {
    const std::vector<unsigned char> bytes = ReadPhoto(photo);
    pq::PhotoDecoder decoder;
    decoder.ReadHeader(bytes.data(), bytes.size());
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    if (smooth) {
        decoder.DecodeAveraged(width, height, rgb.data());
    } else {
        decoder.DecodeSampled(width, height, rgb.data());
    }
    std::ofstream file(out, std::ios::binary);
    file << "P6\n" << width << " " << height << "\n255\n";
    file.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    return file ? 0 : 1;
}

int GuardedNoStore(jpeg_decompress_struct* cinfo, pq::JpegErrorTrap* trap,
                   const unsigned char* data, std::size_t size) {
    if (setjmp(trap->jump) != 0) return trap->code;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    if (jpeg_has_multiple_scans(cinfo)) {
        // Every scan's entropy decoding, into the coefficient arrays it needs anyway.
        jpeg_read_coefficients(cinfo);
        return pq::kJpegOk;
    }
    jpeg_start_decompress(cinfo);
    // The entropy decoder's own loop over the scan's MCUs, with nowhere to store them: what
    // libjpeg does when it skips whole rows, without the rest of its row machinery.
    for (JDIMENSION row = 0; row < cinfo->MCU_rows_in_scan; ++row) {
        for (JDIMENSION column = 0; column < cinfo->MCUs_per_row; ++column) {
            (*cinfo->entropy->decode_mcu)(cinfo, nullptr);
        }
    }
    return pq::kJpegOk;
}

int NoStore(const std::string& photo) {
    const std::vector<unsigned char> bytes = ReadPhoto(photo);
    pq::JpegErrorTrap trap;
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = pq::InstallErrorTrap(trap);
    jpeg_create_decompress(&cinfo);
    const int code = GuardedNoStore(&cinfo, &trap, bytes.data(), bytes.size());
    jpeg_destroy_decompress(&cinfo);
    return code == pq::kJpegOk ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 2 && args[0] == "--no-store") return NoStore(args[1]);
        if (!args.empty() && args[0] == "--whole-blocks") {
            // The decoder's own fallback: a self-test that fails turns skipping off.
            pq::BlockSkipping::SpoilForTesting(true);
            pq::BlockSkipping::ResetSelfTestForTesting();
            pq::BlockSkipping::SpoilForTesting(false);
            args.erase(args.begin());
        }
        if (args.size() == 5 && (args[0] == "--ppm" || args[0] == "--smooth-ppm")) {
            return WritePpm(args[1], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()),
                            args[4], args[0] == "--smooth-ppm");
        }
        bool smooth = false;
        if (!args.empty() && args[0] == "--smooth") {
            smooth = true;
            args.erase(args.begin());
        }
        if (args.size() != 2 && args.size() != 4) {
            std::fprintf(
                stderr,
                "usage: thumbnail_once [--whole-blocks|--smooth] FOLDER NAME [WIDTH HEIGHT]\n"
                "       thumbnail_once --ppm|--smooth-ppm PHOTO WIDTH HEIGHT OUT.ppm\n"
                "       thumbnail_once --no-store PHOTO\n");
            return 2;
        }
        const int width = args.size() == 4 ? std::atoi(args[2].c_str()) : 90;
        const int height = args.size() == 4 ? std::atoi(args[3].c_str()) : 90;
        pq::UniqueFd folder = pq::EnterFolder(args[0]);
        pqtest::ThumbnailMaker maker;
        maker.MakeThumbnail(folder.get(), args[1], width, height, smooth);
        return 0;
    } catch (const pq::Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
