#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <pixelquarry/UniqueFd.h>

namespace pqtest {

// Records the order in which visible names appear in one folder (created there or renamed
// into it), as the kernel reports it: a run puts its files in place by renames, often many in
// a row, which a look at the folder between two steps cannot order.
class Appearances {
  public:
    explicit Appearances(const std::filesystem::path& folder);

    // Every visible name that appeared since the recorder was made, in order, each time it
    // appeared.
    std::vector<std::string> Names();

  private:
    pq::UniqueFd watch_;
    std::vector<std::string> names_;
};

// How many names of `order` a look at a folder (`visible`) found, when they are exactly the
// first ones of `order`; -1 when a name of `order` is there while an earlier one is not.
int VisiblePrefix(const std::vector<std::string>& visible, const std::vector<std::string>& order);

// The outputs of a folder, named in the order the run writes them, in the order they are put in
// place at the folder's end: the pictures, then the pages but "index.html", then "index.html".
std::vector<std::string> InRenameOrder(const std::vector<std::string>& written);

// Holds the looks at a folder taken at a run's successive steps to `order`: each finds the
// first names of `order`, no fewer than the look before it and at most that step's
// `mostAtStep`.
void ExpectSeenInTurn(const std::vector<std::vector<std::string>>& seenAtStep,
                      const std::vector<std::string>& order, const std::vector<int>& mostAtStep);

}  // namespace pqtest
