#pragma once

#include <functional>

#include <pixelquarry/UniqueFd.h>

namespace pq {

// The lock a run holds on a folder for as long as it writes into it, so that two runs (the
// window and a cron job, two job runners whose folder sets overlap) never interleave their
// files in one gallery: the later run waits, and the folder ends as that run wrote it, whole.
//
// It is a flock(2) on a handle of the folder itself, opened anew for the lock. A lock of the
// folder's own handle needs no file of ours in the gallery, no write permission to take it,
// and cannot go stale: the system lets go of it when the process ends however it ends, a
// SIGKILL included, whereas a lock file would be left behind or, removed, let a third run in
// beside a waiting one. The handle is opened anew because flock belongs to the open file
// description: the run's own handle of the folder is shared by copies (the workers' one among
// them) that live on after the folder is done. On NFS a folder's flock is kept by the client
// machine: it excludes runs on the same machine, which is what the use cases above are.
// A file system that keeps no locks at all (ENOLCK, EOPNOTSUPP, ENOSYS) lets the run go on without
// one.
class FolderLock {
  public:
    FolderLock() = default;
    FolderLock(FolderLock&&) noexcept = default;
    FolderLock& operator=(FolderLock&&) noexcept = default;

    // Takes the lock of the folder `folderFd` if nobody holds it; otherwise gives a lock that
    // is not held. Fails with the input/output message when the folder cannot be opened again.
    static FolderLock TryTake(int folderFd);

    // Takes the lock, waiting as long as another holds it. With `whileWaiting` the wait is
    // made of short sleeps with a call of it after each (about every 30 ms), so a window can
    // paint itself meanwhile; without it the thread simply sleeps until the lock is free.
    static FolderLock Take(int folderFd, const std::function<void()>& whileWaiting);

    // Takes the lock at once when it is free; otherwise calls `beforeWaiting` (when set) once,
    // then waits as Take does.
    static FolderLock TakeOrWait(int folderFd, const std::function<void()>& beforeWaiting,
                                 const std::function<void()>& whileWaiting);

    bool Held() const { return held_; }

  private:
    UniqueFd handle_;
    bool held_ = false;
};

}  // namespace pq
