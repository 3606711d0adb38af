// album_once PHOTO [SIZE [OUTFOLDER]]
//     Makes one photograph's album pictures as a run's worker does (the display copy of SIZE,
//     default 2048, and the grid tiles, from one decode), and writes them into OUTFOLDER when
//     one is given; for counting the album's own instructions per photo apart from the
//     gallery's thumbnail (bench/album.sh).

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <pixelquarry/Failure.h>

#include "files/PhotoFile.h"
#include "jpeg/AlbumPictures.h"
#include "pages/AlbumPage.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: album_once PHOTO [SIZE [OUTFOLDER]]\n");
        return 2;
    }
    const int size = argc > 2 ? std::atoi(argv[2]) : pq::kDefaultAlbumSize;
    try {
        const pq::PhotoFile photo = pq::PhotoFile::Open(AT_FDCWD, argv[1]);
        pq::AlbumCoder coder;
        const pq::AlbumPictures made =
            coder.Make(photo, size, pq::kAlbumTileHeights, pq::kAlbumTileMaxAspect);
        if (argc > 3) {
            const auto write = [&](const std::string& name, const pq::EncodedPicture& picture) {
                const std::string path = std::string(argv[3]) + "/" + name;
                std::FILE* out = std::fopen(path.c_str(), "wb");
                if (!out) return;
                std::fwrite(picture.jpeg.data(), 1, picture.jpeg.size(), out);
                std::fclose(out);
            };
            write("display.jpg", made.display);
            for (std::size_t i = 0; i < made.tiles.size(); ++i)
                write("tile" + std::to_string(i + 1) + ".jpg", made.tiles[i]);
        }
        std::printf("%dx%d display %dx%d, %zu tiles\n", made.photo.width, made.photo.height,
                    made.display.size.width, made.display.size.height, made.tiles.size());
    } catch (const pq::Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
