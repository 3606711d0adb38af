#include "files/PendingFiles.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace pq {
namespace {

// The temporary files being written, so that a signal handler can remove them. A slot is
// claimed before the file is created and released only after it has been renamed or removed,
// so the handler never misses a file (an unlink of a name that does not exist yet or any
// more is harmless: the names are random). Plain atomics and fixed arrays keep the handler's
// side async-signal-safe; the slots are not tied to one thread.
// Enough for the page being written and a written thumbnail per outstanding photograph of a
// run with the most jobs (kMostJobs at work and 64 waiting).
constexpr std::size_t kSlots = 1024;
constexpr std::size_t kTempNameCapacity = 48;

// kBusy: a writer fills the slot in; kCreating: it names a temporary file being created, which
// may or may not exist yet; kPending: the file exists, or has been renamed or removed;
// kHandled: the signal handler has taken it to read the name, and no writer may reuse it any
// more (the process is ending).
enum SlotState : int { kFree = 0, kBusy = 1, kCreating = 2, kPending = 3, kHandled = 4 };

struct PendingSlot {
    std::atomic<int> state{kFree};
    int dirFd = -1;
    char name[kTempNameCapacity] = {};
};

std::array<PendingSlot, kSlots> gPending;
static_assert(std::atomic<int>::is_always_lock_free);

// Set once the process is ending on a signal: a temporary file created after the handler
// looked at the slots would otherwise outlive the process.
std::atomic<bool> gTerminating{false};

int ClaimSlot(int dirFd, const std::string& tempName) {
    if (tempName.size() >= kTempNameCapacity) return -1;
    for (std::size_t i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (gPending[i].state.compare_exchange_strong(expected, kBusy)) {
            gPending[i].dirFd = dirFd;
            std::memcpy(gPending[i].name, tempName.c_str(), tempName.size() + 1);
            gPending[i].state.store(kCreating);
            return static_cast<int>(i);
        }
    }
    // Every slot taken: the file is still written safely, only a signal would leave it behind.
    return -1;
}

// The file of a kCreating slot exists now.
void MarkCreated(int slot) {
    if (slot < 0) return;
    int expected = kCreating;
    gPending[static_cast<std::size_t>(slot)].state.compare_exchange_strong(expected, kPending);
}

void ReleaseSlot(int slot) {
    if (slot < 0) return;
    // Only a slot the handler has not taken goes back: the handler may be reading its name.
    PendingSlot& pending = gPending[static_cast<std::size_t>(slot)];
    int expected = kPending;
    if (!pending.state.compare_exchange_strong(expected, kFree) && expected == kCreating) {
        pending.state.compare_exchange_strong(expected, kFree);
    }
}

// Threads between deciding to create a temporary file and having it in a slot (or removed
// again): the signal handler waits for them, since the process ends as soon as it returns
// and a file created in that moment would be left behind. tCreating is this thread's share,
// which the handler must not wait for when the signal interrupted this very thread.
std::atomic<int> gCreating{0};
thread_local std::atomic<int> tCreating{0};

// How long the handler waits for other threads to create their files: creating one takes
// microseconds; the bound only keeps a thread stuck in the system (a hung network folder)
// from holding the ending up.
constexpr long kCreationWaitNanoseconds = 200'000'000;

class CreationScope {
  public:
    CreationScope() {
        tCreating.fetch_add(1);
        gCreating.fetch_add(1);
    }
    ~CreationScope() {
        gCreating.fetch_sub(1);
        tCreating.fetch_sub(1);
    }
    CreationScope(const CreationScope&) = delete;
    CreationScope& operator=(const CreationScope&) = delete;
};

// Called once the process is ending: this thread takes no further part in the run.
[[noreturn]] void WaitForTheEnd() {
    for (;;) ::pause();
}

long NowNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

}  // namespace

int CreatePendingFile(int dirFd, const std::string& tempName, int flags, mode_t mode, int& slot) {
    slot = -1;
    int fd = -1;
    bool ending = false;
    {
        // Sequentially consistent with the signal handler: either it waits for this scope, or
        // this thread sees the flag and creates nothing or removes what it made.
        const CreationScope creating;
        ending = gTerminating.load();
        if (!ending) {
            slot = ClaimSlot(dirFd, tempName);
            fd = ::openat(dirFd, tempName.c_str(), flags, mode);
            if (fd >= 0 && gTerminating.load()) {
                // The handler may have looked at this slot already: the file goes now.
                ::unlinkat(dirFd, tempName.c_str(), 0);
                ReleaseSlot(slot);
                slot = -1;
                ending = true;
            } else if (fd >= 0) {
                MarkCreated(slot);
            }
        }
    }
    if (ending) WaitForTheEnd();
    if (fd < 0) {
        const int error = errno;
        ReleaseSlot(slot);
        slot = -1;
        errno = error;
    }
    return fd;
}

void ReleasePendingFile(int slot) { ReleaseSlot(slot); }

void RemovePendingOutputs() noexcept {
    gTerminating.store(true);
    const long deadline = NowNanoseconds() + kCreationWaitNanoseconds;
    while (gCreating.load() > tCreating.load() && NowNanoseconds() < deadline) {
        const timespec pause{0, 50'000};
        ::nanosleep(&pause, nullptr);
    }
    for (PendingSlot& slot : gPending) {
        // Taken before the name is read, so that no writer can release the slot and fill it in
        // with another name meanwhile. A slot still being created is this thread's own,
        // interrupted by the signal (or one the wait gave up on): its name is removed too.
        int state = slot.state.load();
        if ((state == kPending || state == kCreating) &&
            slot.state.compare_exchange_strong(state, kHandled)) {
            ::unlinkat(slot.dirFd, slot.name, 0);
        }
    }
}

}  // namespace pq
