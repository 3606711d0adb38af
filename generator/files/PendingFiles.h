#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace pq {

// The process-wide registry of temporary files, which an ending signal removes
// (SignalCleanup.cpp).

// openat(dirFd, tempName, flags, mode) and registers the file in `slot` (-1: registry full).
// -1 with errno on failure. Never returns once the process is ending on a signal.
int CreatePendingFile(int dirFd, const std::string& tempName, int flags, mode_t mode, int& slot);

// Takes the file of `slot` off the registry, after it has been renamed or removed. -1 is no slot.
void ReleasePendingFile(int slot);

// Held around a folder's renames only: an ending signal waits (a few seconds at most) for
// them, and is blocked on this thread meanwhile. The constructor never returns once ending.
class RenameScope {
  public:
    RenameScope();
    ~RenameScope();
    RenameScope(const RenameScope&) = delete;
    RenameScope& operator=(const RenameScope&) = delete;

  private:
    sigset_t previous_{};
};

// Removes every registered temporary file and any created later. Async-signal-safe; the
// caller (a SIGINT or SIGTERM handler) must then end the process.
void RemovePendingOutputs() noexcept;

}  // namespace pq
