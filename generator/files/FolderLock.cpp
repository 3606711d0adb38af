/*
 * Takes an exclusive flock on a folder, at once, by polling or by blocking. TryTake and Take each
 * open their own handle, and the returned object carries it, so the lock lasts while that handle
 * stays open. TakeOrWait tries once first and waits only when that fails.
 */
#include "files/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <pixelquarry/Failure.h>

namespace pq {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(30);

UniqueFd OpenForLock(int folderFd) {
    // flock belongs to the open file description, so a fresh open, unlike a dup, competes with
    // other locks even within this process.
    UniqueFd handle(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.get() < 0) throw FolderError(errno);
    return handle;
}

// Whether the system keeps no locks on this file system: the run goes on unlocked there.
bool LocksUnsupported(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS;
}

enum class Attempt { Taken, Busy };

Attempt Lock(int fd, bool wait) {
    for (;;) {
        if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return Attempt::Taken;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return Attempt::Busy;
        // Counts as taken, so Held() is true here although no lock exists.
        if (LocksUnsupported(errno)) return Attempt::Taken;
        throw FolderError(errno);
    }
}

}  // namespace

FolderLock FolderLock::TryTake(int folderFd) {
    FolderLock lock;
    lock.handle_ = OpenForLock(folderFd);
    lock.held_ = Lock(lock.handle_.get(), false) == Attempt::Taken;
    if (!lock.held_) lock.handle_ = UniqueFd();
    return lock;
}

FolderLock FolderLock::Take(int folderFd, const std::function<void()>& whileWaiting) {
    FolderLock lock;
    lock.handle_ = OpenForLock(folderFd);
    if (whileWaiting) {
        // Non-blocking tries leave room to call whileWaiting between them; a blocking flock would
        // not.
        while (Lock(lock.handle_.get(), false) == Attempt::Busy) {
            whileWaiting();
            std::this_thread::sleep_for(kPollInterval);
        }
    } else {
        Lock(lock.handle_.get(), true);
    }
    lock.held_ = true;
    return lock;
}

FolderLock FolderLock::TakeOrWait(int folderFd, const std::function<void()>& beforeWaiting,
                                  const std::function<void()>& whileWaiting) {
    FolderLock lock = TryTake(folderFd);
    if (lock.Held()) return lock;
    if (beforeWaiting) beforeWaiting();
    return Take(folderFd, whileWaiting);
}

}  // namespace pq
