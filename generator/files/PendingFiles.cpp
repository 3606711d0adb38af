#include "files/PendingFiles.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace pq {
namespace {

// The temporary files being written, so that a signal handler can remove them. A slot is
// claimed before the file is created and released only after it has been renamed or removed,
// so the handler never misses a file (an unlink of a name that does not exist yet or any
// more is harmless: the names are random). The slots are not tied to one thread.
//
// A folder's files wait in their temporary files until the whole gallery is written, so a
// folder of thousands of photographs holds thousands of slots at once. The slots come in
// chunks: the first is static, further ones are allocated by a writer that finds every slot
// taken, under gChunkMutex, and published through an atomic pointer; a chunk is never freed
// nor moved. The handler only loads those pointers and the slots' atomics, so its side stays
// async-signal-safe; it never takes the mutex.
constexpr std::size_t kChunkSlots = 1024;
// 4 million files pending at once; past that a file is still written safely, only a signal
// would leave it behind.
constexpr std::size_t kMostChunks = 4096;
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
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<PendingSlot*>::is_always_lock_free);

std::array<PendingSlot, kChunkSlots> gFirstChunk;
std::array<std::atomic<PendingSlot*>, kMostChunks> gChunks{};

// The writers' side: which slots are free (their numbers), and how many chunks there are.
// Never destroyed: a thread may still release a slot while the process ends.
std::mutex gChunkMutex;
std::vector<int>& gFreeSlots = *new std::vector<int>;
std::size_t gChunkCount = 0;

PendingSlot& SlotAt(int slot) {
    const auto number = static_cast<std::size_t>(slot);
    return gChunks[number / kChunkSlots].load(std::memory_order_acquire)[number % kChunkSlots];
}

// Another chunk's slots into the free list; false when there can be no more (or no memory).
bool AddChunk() {
    if (gChunkCount == kMostChunks) return false;
    PendingSlot* chunk =
        gChunkCount == 0 ? gFirstChunk.data() : new (std::nothrow) PendingSlot[kChunkSlots];
    if (chunk == nullptr) return false;
    try {
        // Room for every slot at once, so that a release never allocates.
        gFreeSlots.reserve((gChunkCount + 1) * kChunkSlots);
    } catch (const std::bad_alloc&) {
        if (gChunkCount != 0) delete[] chunk;
        return false;
    }
    gChunks[gChunkCount].store(chunk, std::memory_order_release);
    // Handed out lowest first.
    const auto first = static_cast<int>(gChunkCount * kChunkSlots);
    for (int k = static_cast<int>(kChunkSlots) - 1; k >= 0; --k) gFreeSlots.push_back(first + k);
    ++gChunkCount;
    return true;
}

// Set once the process is ending on a signal: a temporary file created after the handler
// looked at the slots would otherwise outlive the process.
std::atomic<bool> gTerminating{false};

int ClaimSlot(int dirFd, const std::string& tempName) {
    if (tempName.size() >= kTempNameCapacity) return -1;
    int slot = -1;
    {
        const std::lock_guard<std::mutex> lock(gChunkMutex);
        if (gFreeSlots.empty() && !AddChunk()) return -1;
        slot = gFreeSlots.back();
        gFreeSlots.pop_back();
    }
    PendingSlot& pending = SlotAt(slot);
    pending.state.store(kBusy);
    pending.dirFd = dirFd;
    std::memcpy(pending.name, tempName.c_str(), tempName.size() + 1);
    pending.state.store(kCreating);
    return slot;
}

// The file of a kCreating slot exists now.
void MarkCreated(int slot) {
    if (slot < 0) return;
    int expected = kCreating;
    SlotAt(slot).state.compare_exchange_strong(expected, kPending);
}

void ReleaseSlot(int slot) {
    if (slot < 0) return;
    // Only a slot the handler has not taken goes back: the handler may be reading its name.
    PendingSlot& pending = SlotAt(slot);
    int expected = kPending;
    bool freed = pending.state.compare_exchange_strong(expected, kFree);
    if (!freed && expected == kCreating)
        freed = pending.state.compare_exchange_strong(expected, kFree);
    if (!freed) return;
    const std::lock_guard<std::mutex> lock(gChunkMutex);
    // Room for every slot was reserved when its chunk was added: this cannot allocate.
    gFreeSlots.push_back(slot);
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

// Threads renaming a folder's files into place (RenameScope), which the handler waits for.
std::atomic<int> gRenaming{0};
constexpr long kRenameWaitNanoseconds = 5'000'000'000L;

void WaitWhile(const std::atomic<int>& busy, const std::atomic<int>& own, long nanoseconds) {
    const long deadline = NowNanoseconds() + nanoseconds;
    while (busy.load() > own.load() && NowNanoseconds() < deadline) {
        const timespec pause{0, 50'000};
        ::nanosleep(&pause, nullptr);
    }
}

// Nothing of this thread's own is ever counted in gRenaming while the handler runs on it: the
// signals are blocked for as long as the thread is counted.
const std::atomic<int> kNoneOwn{0};

}  // namespace

RenameScope::RenameScope() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signalNumber);
    ::pthread_sigmask(SIG_BLOCK, &ending, &previous_);
    // Sequentially consistent with the handler: either it waits for these renames, or this
    // thread sees that the process is ending and renames nothing.
    gRenaming.fetch_add(1);
    if (gTerminating.load()) {
        gRenaming.fetch_sub(1);
        WaitForTheEnd();
    }
}

RenameScope::~RenameScope() {
    gRenaming.fetch_sub(1);
    // A signal held back meanwhile is delivered now.
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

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
    WaitWhile(gCreating, tCreating, kCreationWaitNanoseconds);
    WaitWhile(gRenaming, kNoneOwn, kRenameWaitNanoseconds);
    for (const std::atomic<PendingSlot*>& published : gChunks) {
        PendingSlot* const chunk = published.load(std::memory_order_acquire);
        if (chunk == nullptr) break;  // chunks are published in order
        for (std::size_t k = 0; k < kChunkSlots; ++k) {
            PendingSlot& slot = chunk[k];
            // Taken before the name is read, so that no writer can release the slot and fill
            // it in with another name meanwhile. A slot still being created is this thread's
            // own, interrupted by the signal (or one the wait gave up on): its name is removed
            // too.
            int state = slot.state.load();
            if ((state == kPending || state == kCreating) &&
                slot.state.compare_exchange_strong(state, kHandled)) {
                ::unlinkat(slot.dirFd, slot.name, 0);
            }
        }
    }
}

}  // namespace pq
