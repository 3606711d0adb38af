#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace pqtest {

// Photo trees of the shapes an archive split over many tasks comes in, for the tests of
// --shard: each is made below `root` (which must not exist yet) and knows how many
// photographs each of its folders holds.
struct ShardTree {
    const char* name;
    void (*make)(const std::filesystem::path& root);
};

// flat (one level of folders of uneven sizes), deep (a chain of 40 levels with a leaf beside
// each), one huge folder (half of the photographs in one folder), empty (the root alone),
// empty folders (no photograph anywhere), hostile names (spaces, quotes, `$`, backslashes, a
// newline, bytes outside UTF-8, with a thumbnail, a hidden file and a .jpeg beside the
// photographs that do not count).
const std::vector<ShardTree>& ShardTrees();

// The photographs a run makes thumbnails of in `folder`, counted by the test's own reading:
// regular files (or links to them) named *.jpg in any case, not hidden, not named like the
// program's own files (thumb_, pixelquarry).
std::size_t PhotographsIn(const std::filesystem::path& folder);

// The largest minus the smallest of `loads`; 0 for none.
std::size_t Spread(const std::vector<std::size_t>& loads);

}  // namespace pqtest
