#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <pixelquarry/FolderSet.h>
#include <pixelquarry/UniqueFd.h>

namespace pq {

// Opens a set's folders each once, ahead or at their turn ("The folders and how each is
// opened" in docs/ARCHITECTURE.md). The set must outlive the walk; one thread uses it.
class FolderWalk {
  public:
    // Fails with the set's own failure (no entry selected), before any folder.
    explicit FolderWalk(const FolderSet& folders);

    std::size_t Count() const { return turns_.size(); }
    const std::string& Path(std::size_t index) const { return set_.folders_[turns_[index]].path; }

    // Folder `index` ahead of its turn, every folder before it opened or entered already. Empty
    // when it cannot be opened now, for whatever reason: its turn tries again and tells.
    std::shared_ptr<const UniqueFd> OpenAhead(std::size_t index);

    // Folder `index` at its turn, turns in order; empty when passed over. Throws the
    // input/output message (or the listing's failure), placed at the folder.
    std::shared_ptr<const UniqueFd> Enter(std::size_t index);

  private:
    // In these, `folder` is an index in the set's folders, not a turn.
    std::shared_ptr<const UniqueFd> Open(std::size_t folder);
    const UniqueFd* ParentHandle(std::size_t folder);
    void OpenWayPoints(std::size_t folder);
    bool StillNamed(std::size_t folder, const UniqueFd& handle) const;
    void Keep(std::size_t folder, std::shared_ptr<const UniqueFd> handle);

    const FolderSet& set_;
    std::vector<std::size_t> turns_;  // the folder of each turn
    std::shared_ptr<const UniqueFd> anchor_;
    // The handles of folders opened and still needed: for their own turn, or for a subfolder's.
    std::vector<std::shared_ptr<const UniqueFd>> handles_;
    std::vector<std::size_t> lastNeed_;  // the last turn that needs each folder's handle
    std::vector<std::size_t> open_;      // the folders in handles_ that hold one
    std::vector<bool> tried_;            // the way points opened once already, found or not
    std::vector<std::exception_ptr> wayPointFailures_;  // of the way points that failed
};

}  // namespace pq
