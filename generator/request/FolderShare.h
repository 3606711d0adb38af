#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pq {

// The share, 0 to `count` - 1, of each folder of a set given by its path and its number of
// photographs (the two vectors side by side), as FolderSet::Share splits a set: the folders by
// photographs, largest first, equal ones in the byte order of their paths (then by their place
// in the set), each to the share with the fewest photographs so far, then the fewest folders,
// then the lowest index. The order of the set does not change the result, so the split is the
// same wherever the folder list's collation orders the folders otherwise.
std::vector<std::size_t> AssignShares(const std::vector<std::string>& paths,
                                      const std::vector<std::size_t>& photographs,
                                      std::size_t count);

}  // namespace pq
