/*
 * Builds small photo trees of fixed shapes on disk and supplies the counting helpers to measure
 * how they are divided. ShardTrees only hands out names and function pointers; nothing is written
 * until a caller invokes make with a root. The builders put photographs in place through
 * Photographs, which also creates the folders, and their sizes are computed from loop counters, so
 * each run gets the same tree.
 */
#include "ShardTrees.h"

#include <algorithm>
#include <string>

#include "TempFolder.h"
#include "TestJpeg.h"

namespace fs = std::filesystem;

namespace pqtest {
namespace {

// `count` small photographs in `folder`, made if missing.
void Photographs(const fs::path& folder, std::size_t count) {
    // Encoded once and reused in rotation, so large trees cost little more than the file writes.
    static const std::vector<unsigned char> photos[] = {GradientJpeg(12, 9), GradientJpeg(9, 12),
                                                        GradientJpeg(10, 10)};
    fs::create_directories(folder);
    for (std::size_t k = 0; k < count; ++k) {
        WriteFile(folder / ("p" + std::to_string(k) + ".jpg"), photos[k % 3]);
    }
}

void Flat(const fs::path& root) {
    Photographs(root, 2);
    for (std::size_t k = 0; k < 30; ++k) {
        // Gives 0, 7, 3, 10, 6 and so on, so sizes range from 0 to 10 and neighbours differ.
        // Starting the names at 100 keeps their alphabetical order equal to their numeric one.
        Photographs(root / ("f" + std::to_string(100 + k)), (k * 7) % 11);
    }
}

void Deep(const fs::path& root) {
    fs::path folder = root;
    for (std::size_t level = 0; level < 40; ++level) {
        // Levels hold 0, 1, 2, 0, ... photographs; a count of 0 still creates the folder.
        Photographs(folder, level % 3);
        Photographs(folder / "leaf", 2);
        folder /= "d" + std::to_string(level);
    }
    Photographs(folder, 5);
}

void OneHugeFolder(const fs::path& root) {
    // 64 here equals the 16 times 4 of the small folders together.
    Photographs(root / "huge", 64);
    for (std::size_t k = 0; k < 16; ++k) Photographs(root / ("small" + std::to_string(k)), 4);
}

void Empty(const fs::path& root) { fs::create_directories(root); }

void EmptyFolders(const fs::path& root) {
    for (std::size_t k = 0; k < 12; ++k) fs::create_directories(root / ("e" + std::to_string(k)));
    // Adds folders that hold nothing but another folder.
    fs::create_directories(root / "e3" / "inner" / "most");
}

void HostileNames(const fs::path& root) {
    const char* names[] = {"with space",      " leading and trailing ",
                           "it's \"quoted\"", "$HOME and `id` $(id)",
                           "back\\slash\\n",  "new\nline",
                           "caf\xC3\xA9",     "\xFF\xFE not UTF-8",
                           "semi;colon&amp|", "star * and ?",
                           "{1} {}"};
    std::size_t k = 0;
    for (const char* name : names) {
        for (const fs::path& folder : {root / name, root / "year 2020" / name}) {
            // k runs on across both loops, so the first name gets 1 and 2 photographs, the second
            // 3 and 4, then 1 again.
            Photographs(folder, 1 + k++ % 4);
            // None of these is a photograph of the folder.
            WriteFile(folder / "thumb_p0.jpg", GradientJpeg(9, 9));
            WriteFile(folder / ".hidden.jpg", GradientJpeg(9, 9));
            WriteFile(folder / "other.jpeg", GradientJpeg(9, 9));
        }
    }
}

// Changes ASCII letters only, independent of the locale; std::tolower is undefined for negative
// char values, which bytes such as 0xFF can be.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const std::vector<ShardTree>& ShardTrees() {
    static const std::vector<ShardTree> trees = {{"flat", Flat},
                                                 {"deep", Deep},
                                                 {"one huge folder", OneHugeFolder},
                                                 {"empty", Empty},
                                                 {"empty folders", EmptyFolders},
                                                 {"hostile names", HostileNames}};
    return trees;
}

std::size_t PhotographsIn(const fs::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), Lower);
        const bool jpg = (name.size() > 4 && name.ends_with(".jpg")) ||
                         (name.size() > 5 && name.ends_with(".jpeg"));
        // Matches anywhere in the lowercased name, so "My_THUMB_1.jpg" is left out too.
        const bool ours = name.find("thumb_") != std::string::npos ||
                          name.find("pixelquarry") != std::string::npos;
        // is_regular_file follows links, so a link to a file counts and a dangling one does not.
        // Subfolders are not entered.
        if (jpg && !ours && name[0] != '.' && fs::is_regular_file(entry.path())) ++count;
    }
    return count;
}

std::size_t Spread(const std::vector<std::size_t>& loads) {
    // On an empty range minmax_element returns end iterators, which must not be dereferenced.
    if (loads.empty()) return 0;
    const auto [least, most] = std::minmax_element(loads.begin(), loads.end());
    // Loads 3, 9, 5 give 6; most is at least least, so the unsigned subtraction cannot wrap.
    return *most - *least;
}

}  // namespace pqtest
