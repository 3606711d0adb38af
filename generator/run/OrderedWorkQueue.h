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

// Runs tasks on `jobs` worker threads, costliest first, and hands results back in submission
// order ("The order of work" in docs/ARCHITECTURE.md). Every member function is for the
// coordinator's thread only; each worker's Context is made on and used by that worker alone.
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

    // `capacity` (at least `jobs`) bounds the tasks submitted and not yet taken.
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
                // The same, so no started thread outlives a throwing constructor.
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

    // Queues a batch behind earlier tasks. Callers keep Outstanding() below Capacity().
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

    // Waits for the oldest outstanding task; rethrows its exception. Needs one outstanding.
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

    // Drops every outstanding task; the queue is usable again at once.
    void Cancel() {
        Slots dropped;
        {
            std::lock_guard lock(mutex_);
            dropped = DropOutstandingLocked();
        }
        // Destroyed without the lock: a result may wait for a flush (see ARCHITECTURE.md).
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

    // Takes every outstanding slot out, for the caller to drop after the lock; allocates nothing.
    Slots DropOutstandingLocked() noexcept {
        Slots dropped;
        dropped.splice(dropped.end(), slots_);
        ++generation_;
        generationSeen_.store(generation_);
        return dropped;
    }

    // The costliest task not yet started, the oldest of equal ones; null if none.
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
                // Hand the failure and this thread's share over under the lock (why: "The
                // order of work" in docs/ARCHITECTURE.md).
                slot->result = std::move(result);
                slot->failure = std::move(failure);
                slot->done = true;
                slot->task = nullptr;
                // A dropped slot is this thread's alone; it goes after the lock.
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
