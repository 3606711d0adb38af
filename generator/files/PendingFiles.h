#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace pq {

// The process-wide registry of the temporary files being written, so that a handler of an
// ending signal (SignalCleanup.cpp) can remove them before the process ends. Every output's
// temporary file is created through here and taken off once it is renamed or removed.

// Creates the file `tempName` in the folder `dirFd` with openat's `flags` and `mode`, and
// registers it in a slot of its own, whose number goes to `slot` (-1 when every slot is taken:
// the file is still written safely, only a signal would leave it behind). Gives the handle, or
// -1 with errno set and `slot` -1 when the file cannot be created. Once the process is ending
// on a signal it creates nothing, or removes what it just made, and never returns: the thread
// waits for the end.
int CreatePendingFile(int dirFd, const std::string& tempName, int flags, mode_t mode, int& slot);

// Takes the file of `slot` off the registry, after it has been renamed or removed. -1 is no slot.
void ReleasePendingFile(int slot);

// Held by the thread that renames the files of a folder into place, for the renames alone: an
// ending signal that arrives meanwhile lets them finish (up to a bound of a few seconds, for a
// file system that hangs) before it removes the temporary files, so that a signal never leaves
// a folder with part of its new files in place. The ending signals are blocked on this thread
// while it is held. When the process is ending already the constructor does not return.
class RenameScope {
  public:
    RenameScope();
    ~RenameScope();
    RenameScope(const RenameScope&) = delete;
    RenameScope& operator=(const RenameScope&) = delete;

  private:
    sigset_t previous_{};
};

// Removes every temporary output file that is being written at this moment, in any folder,
// and makes sure none created afterwards survives: a thread that creates one from now on
// removes it and waits for the process to end. Only async-signal-safe calls: made for a
// handler of SIGINT or SIGTERM, which must then end the process.
void RemovePendingOutputs() noexcept;

}  // namespace pq
