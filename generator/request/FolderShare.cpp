#include "request/FolderShare.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <queue>
#include <tuple>

#include <pixelquarry/Failure.h>
#include <pixelquarry/FolderSet.h>

#include "files/Listing.h"
#include "request/FolderWalk.h"

namespace pq {

std::vector<std::size_t> AssignShares(const std::vector<std::string>& paths,
                                      const std::vector<std::size_t>& photographs,
                                      std::size_t count) {
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (photographs[a] != photographs[b]) return photographs[a] > photographs[b];
        const int byPath = paths[a].compare(paths[b]);
        return byPath != 0 ? byPath < 0 : a < b;
    });
    // The shares by their load, the least loaded on top.
    struct Load {
        std::size_t photographs = 0;
        std::size_t folders = 0;
        std::size_t share = 0;
    };
    const auto heavier = [](const Load& a, const Load& b) {
        return std::tie(a.photographs, a.folders, a.share) >
               std::tie(b.photographs, b.folders, b.share);
    };
    std::vector<Load> loads(count);
    for (std::size_t k = 0; k < count; ++k) loads[k].share = k;
    std::priority_queue<Load, std::vector<Load>, decltype(heavier)> least(heavier,
                                                                          std::move(loads));
    std::vector<std::size_t> shares(paths.size(), 0);
    for (const std::size_t folder : order) {
        Load load = least.top();
        least.pop();
        shares[folder] = load.share;
        load.photographs += photographs[folder];
        ++load.folders;
        least.push(load);
    }
    return shares;
}

// Each folder opened as a run opens it, and its photographs counted from its listing. A folder
// that cannot be entered or read counts none: its turn, in whichever share, tells why.
std::vector<std::size_t> FolderSet::PhotographCounts() const {
    FolderWalk walk(*this);
    std::vector<std::size_t> counts(walk.Count(), 0);
    for (std::size_t turn = 0; turn < walk.Count(); ++turn) {
        try {
            const std::shared_ptr<const UniqueFd> folder = walk.Enter(turn);
            if (folder) counts[turn] = CountPhotographs(folder->get());
        } catch (const Failure&) {
        }
    }
    return counts;
}

FolderSet FolderSet::Share(std::size_t index, std::size_t count) const {
    FolderSet share = *this;
    if (failure_) return share;  // every share fails as the whole request would
    const std::vector<std::size_t> shares = AssignShares(Paths(), PhotographCounts(), count);
    std::size_t turn = 0;
    for (Folder& folder : share.folders_) {
        if (folder.turn) folder.turn = shares[turn++] == index;
    }
    return share;
}

}  // namespace pq
