#pragma once

#include <functional>

#include <pixelquarry/UniqueFd.h>

namespace pq {

// A flock(2) a run holds on a folder while it writes into it, on a handle opened anew for it
// (why: "How files are written" in docs/ARCHITECTURE.md).
class FolderLock {
  public:
    FolderLock() = default;
    FolderLock(FolderLock&&) noexcept = default;
    FolderLock& operator=(FolderLock&&) noexcept = default;

    // Takes the lock of the folder `folderFd` if nobody holds it; otherwise gives a lock that
    // is not held. Fails with the input/output message when the folder cannot be opened again.
    static FolderLock TryTake(int folderFd);

    // Waits for the lock; `whileWaiting`, when set, is called about every 30 ms meanwhile.
    static FolderLock Take(int folderFd, const std::function<void()>& whileWaiting);

    // As Take, calling `beforeWaiting` (when set) once if it must wait.
    static FolderLock TakeOrWait(int folderFd, const std::function<void()>& beforeWaiting,
                                 const std::function<void()>& whileWaiting);

    bool Held() const { return held_; }

  private:
    UniqueFd handle_;
    bool held_ = false;
};

}  // namespace pq
