// thumbnail_once FOLDER NAME [WIDTH HEIGHT]
//     Writes FOLDER/thumb_NAME exactly as a folder run does (default 90 x 90).
// thumbnail_once --ppm PHOTO WIDTH HEIGHT OUT.ppm
//     Writes the point-sampled pixels before encoding, to compare the pixel choice with
//     other tools.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Failure.h"
#include "FileIo.h"
#include "PhotoDecoder.h"
#include "Thumbnail.h"

namespace {

int WritePpm(const std::string& photo, int width, int height, const std::string& out) {
    std::ifstream in(photo, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    pq::PhotoDecoder decoder;
    decoder.ReadHeader(bytes.data(), bytes.size());
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    decoder.DecodeSampled(width, height, rgb.data());
    std::ofstream file(out, std::ios::binary);
    file << "P6\n" << width << " " << height << "\n255\n";
    file.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    return file ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 5 && args[0] == "--ppm") {
            return WritePpm(args[1], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()),
                            args[4]);
        }
        if (args.size() != 2 && args.size() != 4) {
            std::fprintf(stderr,
                         "usage: thumbnail_once FOLDER NAME [WIDTH HEIGHT]\n"
                         "       thumbnail_once --ppm PHOTO WIDTH HEIGHT OUT.ppm\n");
            return 2;
        }
        const int width = args.size() == 4 ? std::atoi(args[2].c_str()) : 90;
        const int height = args.size() == 4 ? std::atoi(args[3].c_str()) : 90;
        pq::UniqueFd folder = pq::EnterFolder(args[0]);
        pq::ThumbnailMaker maker;
        maker.MakeThumbnail(folder.get(), args[1], width, height);
        return 0;
    } catch (const pq::Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
