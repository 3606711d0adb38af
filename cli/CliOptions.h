#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <pixelquarry/FolderSet.h>
#include <pixelquarry/GallerySettings.h>

namespace pqcli {

struct CliOptions {
    pq::GallerySettings settings;
    std::string folder;      // absolute, no trailing "/" except for the root itself
    bool recursive = false;  // FOLDER and its direct subfolders, as the window's option does
    bool tree = false;       // FOLDER and every folder below it
    bool keepGoing = false;  // a photograph that fails is left out and the run goes on
    int jobs = 0;            // photographs worked on at once; 0 = one per CPU this process may use
    bool update = false;     // remake only the thumbnails that are not up to date
    bool album = false;      // album.html and its pictures beside each gallery
    int albumSize = 2048;    // the display copies' longest side
    bool albumSizeGiven = false;
    bool galleriesPage = true;  // with recursive or tree: write FOLDER/galleries.html after the run
    bool printFolders = false;  // print the folder set instead of processing it
    bool nulSeparated = false;  // with printFolders: end each path with NUL instead of newline
    // --shard K/N: only share K of N of the folders (FolderSet::Share); N = 0 for all of them.
    std::size_t shardIndex = 0;
    std::size_t shardCount = 0;
    bool quiet = false;
    bool showHelp = false;
    bool showVersion = false;
};

// Either the options, or the reason the command line cannot be used.
struct ParseResult {
    std::optional<CliOptions> options;
    std::string usageError;
};

ParseResult ParseArguments(const std::vector<std::string>& arguments);

// The folders the options select, in the order a run processes them: FOLDER alone, FOLDER
// and its direct subfolders (-r, the window's recursive request with FOLDER opened in the
// folder list), or FOLDER and every folder below it (--tree); with --shard, its share of
// those. Both printing and running the set use this one. Fails as the run would before its first
// folder (a FOLDER that is not a folder).
pq::FolderSet RequestedFolders(const CliOptions& options);

// Makes a folder argument absolute against `workingFolder`, drops "." parts, repeated and
// trailing slashes; "/" stays "/". ".." is kept, since a link may stand before it.
std::string AbsoluteFolderPath(const std::string& argument, const std::string& workingFolder);

std::string UsageText();

}  // namespace pqcli
