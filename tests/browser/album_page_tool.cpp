// Prints the album page for photographs described on standard input, for the browser tests
// to open beside pictures they made themselves: the page's text alone, without a run.
// The input is fields each ended by a NUL byte, so that names may hold any other byte:
//
//   TITLE GALLERIES PARENT [NAME WIDTH HEIGHT BYTES TAKEN DISPLAY DW DH TILES (FILE W H)...]...

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "pages/AlbumPage.h"

int main() {
    const std::string input{std::istreambuf_iterator<char>(std::cin),
                            std::istreambuf_iterator<char>()};
    std::vector<std::string> args;
    for (std::size_t start = 0; start < input.size();) {
        const std::size_t end = input.find('\0', start);
        if (end == std::string::npos) break;
        args.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    if (args.size() < 3) {
        std::fputs("album_page_tool: TITLE GALLERIES PARENT [PHOTO...] on stdin\n", stderr);
        return 2;
    }
    pq::AlbumLinks links;
    links.galleriesPage = args[1];
    links.parentAlbum = args[2];
    std::vector<pq::AlbumPhoto> photos;
    const auto number = [](const std::string& text) { return std::atoll(text.c_str()); };
    for (std::size_t at = 3; at < args.size();) {
        if (at + 9 > args.size()) return 2;
        pq::AlbumPhoto photo;
        photo.name = args[at];
        photo.width = static_cast<std::int32_t>(number(args[at + 1]));
        photo.height = static_cast<std::int32_t>(number(args[at + 2]));
        photo.bytes = static_cast<std::uint64_t>(number(args[at + 3]));
        photo.taken = args[at + 4];
        photo.display = {args[at + 5], static_cast<std::int32_t>(number(args[at + 6])),
                         static_cast<std::int32_t>(number(args[at + 7]))};
        const auto tiles = static_cast<std::size_t>(number(args[at + 8]));
        at += 9;
        if (at + 3 * tiles > args.size()) return 2;
        for (std::size_t k = 0; k < tiles; ++k, at += 3) {
            photo.tiles.push_back({args[at], static_cast<std::int32_t>(number(args[at + 1])),
                                   static_cast<std::int32_t>(number(args[at + 2]))});
        }
        photos.push_back(std::move(photo));
    }
    // In the order a run gives them.
    std::sort(photos.begin(), photos.end(), [](const pq::AlbumPhoto& x, const pq::AlbumPhoto& y) {
        return pq::AlbumOrder(x.name, y.name);
    });
    const std::string page = pq::AlbumPageText(args[0], photos, links);
    std::fwrite(page.data(), 1, page.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
