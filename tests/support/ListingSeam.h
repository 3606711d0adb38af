#pragma once

#include <functional>
#include <string>
#include <utility>

#include "files/Listing.h"

namespace pqtest {

// Calls `onListing` right after a run has listed a folder (its photos, its subfolders or the
// whole tree), for as long as the guard lives: the seam that makes a race with another process
// exact. One at a time; the hook is cleared again however the test ends.
class SeamGuard {
  public:
    using OnListing = std::function<void(pq::ListingStep, const std::string& folderPath)>;

    explicit SeamGuard(OnListing onListing) {
        Current() = std::move(onListing);
        pq::gAfterListingHook = Call;
    }
    ~SeamGuard() {
        pq::gAfterListingHook = nullptr;
        Current() = nullptr;
    }
    SeamGuard(const SeamGuard&) = delete;
    SeamGuard& operator=(const SeamGuard&) = delete;

  private:
    static OnListing& Current() {
        static OnListing onListing;
        return onListing;
    }
    static void Call(pq::ListingStep step, const std::string& folderPath) {
        if (Current()) Current()(step, folderPath);
    }
};

}  // namespace pqtest
