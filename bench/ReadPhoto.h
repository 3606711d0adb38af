#pragma once

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

// The whole file, read in one piece (reading it character by character would cost more
// instructions than decoding it).
inline std::vector<unsigned char> ReadPhoto(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<unsigned char> bytes(
        static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}
