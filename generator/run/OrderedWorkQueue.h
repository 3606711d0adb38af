#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <pixelquarry/Failure.h>

namespace pq {

// Runs tasks on a fixed number of worker threads and gives their results back to the one
// thread that submits them (the coordinator), in the order they were submitted, whatever
// order they start and finish in.
//
// - At most `jobs` tasks run at once; each worker thread has a `Context` of its own (its
//   decoder and encoder, say), made on that thread before its first task and never shared.
// - A free worker starts the outstanding task of the greatest expected cost, the oldest of
//   equal ones: the longest work starts first, so that the workers end together instead of
//   one of them finishing a long task alone while the others have nothing left. Submitting
//   a batch at once lets a costly task of the batch start before the cheaper ones ahead.
// - The coordinator submits while fewer than Capacity() are Outstanding() and takes results with
// TakeNext(), which waits for
//   the oldest outstanding task. A task that throws hands its exception to TakeNext, which
//   rethrows it at that task's turn: a later task that failed earlier in time is never seen
//   before the results ahead of it.
// - While TakeNext waits, it calls the coordinator's `whileWaiting` every `every`, so that a
//   window can keep painting itself on the coordinator's thread.
// - Cancel() drops every outstanding task: those not started never run, the results of those
//   running are thrown away when they end, and Cancelled() tells running tasks to stop early.
//
// All member functions are for the coordinator's thread only.
template <typename Context, typename Result>
class OrderedWorkQueue {
  public:
    // A task may watch its token and return early once it is cancelled.
    class CancelToken {
      public:
        bool Cancelled() const { return generation_ != queue_->generationSeen_.load(); }

      private:
        friend class OrderedWorkQueue;
        CancelToken(const OrderedWorkQueue* queue, std::uint64_t generation)
            : queue_(queue), generation_(generation) {}
        const OrderedWorkQueue* queue_;
        std::uint64_t generation_;
    };

    using Task = std::function<Result(Context&, const CancelToken&)>;
    using ContextFactory = std::function<std::unique_ptr<Context>()>;

    // A task with its expected cost, in any unit as long as the coordinator keeps to one.
    struct Job {
        Task task;
        std::uint64_t cost = 0;
    };

    // `capacity` is the most tasks outstanding (submitted and not yet taken) at once, at least
    // `jobs`: results that wait their turn are held in memory, so this bounds what they hold.
    OrderedWorkQueue(int jobs, std::size_t capacity, ContextFactory makeContext)
        : capacity_(std::max(capacity, static_cast<std::size_t>(std::max(jobs, 1)))),
          makeContext_(std::move(makeContext)) {
        const int threads = std::max(jobs, 1);
        workers_.reserve(static_cast<std::size_t>(threads));
        for (int i = 0; i < threads; ++i) {
            try {
                workers_.emplace_back([this] { WorkerLoop(); });
            } catch (const std::system_error&) {
                // The system gives no more threads: work with those it gave.
                if (workers_.empty()) throw Failure("Out of system resources");
                break;
            } catch (...) {
                // No memory for one more thread: the same, so that no thread already started
                // is left running when the failure leaves the constructor.
                if (workers_.empty()) throw;
                break;
            }
        }
    }

    ~OrderedWorkQueue() {
        Slots dropped;
        {
            std::lock_guard lock(mutex_);
            dropped = DropOutstandingLocked();
            stopping_ = true;
        }
        workAvailable_.notify_all();
        dropped.clear();
        for (std::thread& worker : workers_) worker.join();
    }

    OrderedWorkQueue(const OrderedWorkQueue&) = delete;
    OrderedWorkQueue& operator=(const OrderedWorkQueue&) = delete;

    std::size_t Outstanding() const {
        std::lock_guard lock(mutex_);
        return slots_.size();
    }
    std::size_t Capacity() const { return capacity_; }
    int Jobs() const { return static_cast<int>(workers_.size()); }

    // Queues tasks behind the ones submitted before: their results come in this order. The
    // whole batch is there before a worker looks, so its costliest task starts first.
    // Submitting beyond the capacity is allowed but defeats the bound; callers check
    // Outstanding() against Capacity().
    void Submit(std::vector<Job> jobs) {
        if (jobs.empty()) return;
        {
            std::lock_guard lock(mutex_);
            for (Job& job : jobs) {
                slots_.push_back(
                    std::make_shared<Slot>(std::move(job.task), job.cost, generation_));
            }
        }
        workAvailable_.notify_all();
    }
    void Submit(Task task, std::uint64_t cost = 0) {
        std::vector<Job> one;
        one.push_back({std::move(task), cost});
        Submit(std::move(one));
    }

    // The result of the oldest outstanding task, waiting for it as long as needed; rethrows
    // that task's exception. Must not be called with nothing outstanding.
    Result TakeNext(const std::function<void()>& whileWaiting = {},
                    std::chrono::milliseconds every = std::chrono::milliseconds(30)) {
        std::unique_lock lock(mutex_);
        std::shared_ptr<Slot> head = slots_.front();
        auto nextCall = std::chrono::steady_clock::now() + every;
        while (!head->done) {
            if (!whileWaiting) {
                resultReady_.wait(lock);
                continue;
            }
            resultReady_.wait_until(lock, nextCall);
            if (head->done || std::chrono::steady_clock::now() < nextCall) continue;
            lock.unlock();
            whileWaiting();
            lock.lock();
            nextCall = std::chrono::steady_clock::now() + every;
        }
        slots_.pop_front();
        lock.unlock();
        if (head->failure) std::rethrow_exception(head->failure);
        return std::move(*head->result);
    }

    // Drops every outstanding task; the queue can be used again at once. Tasks still running
    // finish on their own (sooner when they watch Cancelled()) and their results are dropped.
    void Cancel() {
        Slots dropped;
        {
            std::lock_guard lock(mutex_);
            dropped = DropOutstandingLocked();
        }
        // Destroyed here, without the lock: a finished result may wait for its flush and
        // remove a temporary file, which must not hold up the workers that take the lock.
    }

  private:
    struct Slot;
    using Slots = std::list<std::shared_ptr<Slot>>;

    struct Slot {
        Slot(Task t, std::uint64_t c, std::uint64_t g)
            : task(std::move(t)), cost(c), generation(g) {}
        Task task;
        std::uint64_t cost;
        std::uint64_t generation;
        bool started = false;
        bool done = false;
        std::optional<Result> result;
        std::exception_ptr failure;
    };

    // Takes every outstanding slot out of the queue for the caller to drop after it has let
    // go of the lock. A list, so that this allocates nothing (it runs in the destructor too).
    Slots DropOutstandingLocked() noexcept {
        Slots dropped;
        dropped.splice(dropped.end(), slots_);
        ++generation_;
        generationSeen_.store(generation_);
        return dropped;
    }

    // The costliest task not yet started, the oldest of equal ones; null if none. A walk
    // over the outstanding tasks, which the capacity keeps to a few hundred.
    std::shared_ptr<Slot> NextUnstartedLocked() {
        std::shared_ptr<Slot> next;
        for (const std::shared_ptr<Slot>& slot : slots_) {
            if (!slot->started && (!next || slot->cost > next->cost)) next = slot;
        }
        return next;
    }

    void WorkerLoop() {
        std::unique_ptr<Context> context;
        std::exception_ptr contextFailure;
        for (;;) {
            std::shared_ptr<Slot> slot;
            {
                std::unique_lock lock(mutex_);
                workAvailable_.wait(
                    lock, [&] { return stopping_ || (slot = NextUnstartedLocked()) != nullptr; });
                if (stopping_) return;
                slot->started = true;
            }
            const CancelToken token(this, slot->generation);
            std::optional<Result> result;
            std::exception_ptr failure;
            try {
                if (!context && !contextFailure) {
                    try {
                        context = makeContext_();
                    } catch (...) {
                        contextFailure = std::current_exception();
                    }
                }
                if (contextFailure) std::rethrow_exception(contextFailure);
                result.emplace(slot->task(*context, token));
            } catch (...) {
                failure = std::current_exception();
            }
            std::shared_ptr<Slot> dropped;
            {
                std::lock_guard lock(mutex_);
                // The failure is moved, not copied, and the task and this thread's share of a
                // slot the run may take go here, under the lock: the worker keeps no share of
                // an exception the run's thread reads after it has taken the lock, so the
                // thread that destroys it has always seen the lock after that reading
                // (ThreadSanitizer cannot see the C++ library's own reference counts).
                slot->result = std::move(result);
                slot->failure = std::move(failure);
                slot->done = true;
                slot->task = nullptr;
                // A dropped slot is owned by this thread alone now; its result goes with it,
                // without the lock, since it may wait for a flush.
                if (slot->generation != generation_) dropped = std::move(slot);
                slot.reset();
            }
            resultReady_.notify_all();
            dropped.reset();
        }
    }

    const std::size_t capacity_;
    ContextFactory makeContext_;

    mutable std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable resultReady_;
    Slots slots_;                   // outstanding tasks, oldest first
    std::uint64_t generation_ = 0;  // counts the cancellations
    std::atomic<std::uint64_t> generationSeen_{0};
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace pq
