#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "run/OrderedWorkQueue.h"

namespace {

using namespace std::chrono_literals;

// What a worker owns: its thread, to show that no two threads share one.
struct Context {
    std::thread::id owner = std::this_thread::get_id();
};
using Queue = pq::OrderedWorkQueue<Context, int>;

Queue::ContextFactory Contexts(std::atomic<int>* made = nullptr) {
    return [made] {
        if (made) ++*made;
        return std::make_unique<Context>();
    };
}

TEST(OrderedWorkQueueTest, ResultsComeInSubmissionOrderWithAtMostJobsRunning) {
    constexpr int kTasks = 120;
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    std::atomic<int> contexts{0};
    std::mt19937 random(7);
    std::vector<int> pauses(kTasks);
    for (int& pause : pauses) pause = static_cast<int>(random() % 4000);
    {
        Queue queue(3, 8, Contexts(&contexts));
        EXPECT_EQ(queue.Jobs(), 3);
        std::vector<int> taken;
        int submitted = 0;
        while (static_cast<int>(taken.size()) < kTasks) {
            while (submitted < kTasks && queue.Outstanding() < queue.Capacity()) {
                const int pause = pauses[static_cast<std::size_t>(submitted)];
                queue.Submit([&, pause, n = submitted](Context& context, const auto&) {
                    EXPECT_EQ(context.owner, std::this_thread::get_id());
                    const int now = ++running;
                    for (int seen = mostRunning; now > seen;) {
                        mostRunning.compare_exchange_weak(seen, now);
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(pause));
                    --running;
                    return n * n;
                });
                ++submitted;
            }
            EXPECT_LE(queue.Outstanding(), 8u);
            taken.push_back(queue.TakeNext());
        }
        for (int n = 0; n < kTasks; ++n) ASSERT_EQ(taken[static_cast<std::size_t>(n)], n * n);
    }
    EXPECT_LE(mostRunning.load(), 3);
    EXPECT_GE(mostRunning.load(), 2) << "the tasks ran one after another";
    EXPECT_LE(contexts.load(), 3);
}

// One worker, held busy while a batch arrives: it starts the batch's tasks by decreasing cost,
// the oldest first among equal ones, and the results still come back in submission order.
TEST(OrderedWorkQueueTest, CostliestWaitingTaskStartsFirst) {
    const std::vector<std::uint64_t> costs = {1, 5, 0, 9, 5, 1};
    Queue queue(1, 16, Contexts());
    std::mutex mutex;
    std::vector<int> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    queue.Submit([&, released](Context&, const auto&) {
        released.wait();
        return -1;
    });
    std::vector<Queue::Job> batch;
    for (std::size_t n = 0; n < costs.size(); ++n) {
        batch.push_back({[&, n = static_cast<int>(n)](Context&, const auto&) {
                             std::lock_guard lock(mutex);
                             started.push_back(n);
                             return n * 10;
                         },
                         costs[n]});
    }
    queue.Submit(std::move(batch));
    // A task submitted alone after the batch, costlier than all: it starts next although
    // the batch came first.
    queue.Submit(
        [&](Context&, const auto&) {
            std::lock_guard lock(mutex);
            started.push_back(99);
            return 990;
        },
        100);
    release.set_value();
    EXPECT_EQ(queue.TakeNext(), -1);
    for (int n = 0; n < static_cast<int>(costs.size()); ++n) EXPECT_EQ(queue.TakeNext(), n * 10);
    EXPECT_EQ(queue.TakeNext(), 990);
    std::lock_guard lock(mutex);
    EXPECT_EQ(started, (std::vector<int>{99, 3, 1, 4, 0, 5, 2}));
}

TEST(OrderedWorkQueueTest, FirstFailureInSubmissionOrderWinsOverAnEarlierOneInTime) {
    Queue queue(4, 8, Contexts());
    std::atomic<bool> laterFailed{false};
    for (int n = 0; n < 8; ++n) {
        queue.Submit([&, n](Context&, const auto&) -> int {
            if (n == 3) {
                // Fails only after task 5 has failed.
                while (!laterFailed) std::this_thread::sleep_for(1ms);
                throw std::runtime_error("task 3");
            }
            if (n == 5) {
                laterFailed = true;
                throw std::runtime_error("task 5");
            }
            return n;
        });
    }
    EXPECT_EQ(queue.TakeNext(), 0);
    EXPECT_EQ(queue.TakeNext(), 1);
    EXPECT_EQ(queue.TakeNext(), 2);
    try {
        queue.TakeNext();
        ADD_FAILURE() << "task 3 did not fail";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "task 3");
    }
    // Going on past a failure, as --keep-going does, gives every later result in its turn.
    EXPECT_EQ(queue.TakeNext(), 4);
    EXPECT_THROW(queue.TakeNext(), std::runtime_error);
    EXPECT_EQ(queue.TakeNext(), 6);
    EXPECT_EQ(queue.TakeNext(), 7);
    EXPECT_EQ(queue.Outstanding(), 0u);
}

TEST(OrderedWorkQueueTest, CancelDropsQueuedTasksAndTellsRunningOnes) {
    std::atomic<int> started{0};
    std::atomic<int> stoppedEarly{0};
    Queue queue(2, 50, Contexts());
    for (int n = 0; n < 50; ++n) {
        queue.Submit([&, n](Context&, const Queue::CancelToken& token) {
            ++started;
            if (n == 0) return 0;
            // A long task that watches its token.
            for (int i = 0; i < 2000; ++i) {
                if (token.Cancelled()) {
                    ++stoppedEarly;
                    return -1;
                }
                std::this_thread::sleep_for(1ms);
            }
            return n;
        });
    }
    EXPECT_EQ(queue.TakeNext(), 0);
    // Wait until the workers are in their long tasks, then drop everything.
    while (started < 3) std::this_thread::sleep_for(1ms);
    const auto cancelled = std::chrono::steady_clock::now();
    queue.Cancel();
    EXPECT_EQ(queue.Outstanding(), 0u);

    // The queue works again at once, and no dropped result comes back.
    queue.Submit([](Context&, const auto&) { return 99; });
    EXPECT_EQ(queue.TakeNext(), 99);
    // Both running tasks see the cancellation long before their 2 seconds are up.
    while (stoppedEarly < 2 && std::chrono::steady_clock::now() - cancelled < 1500ms) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(stoppedEarly.load(), 2);
    EXPECT_EQ(started.load(), 3) << "a dropped task that had not started ran";
}

// The task ends only once the coordinator has been called back three times while it waits
// (or, if it never is, after ten seconds, and the test fails), so no clock decides the result.
TEST(OrderedWorkQueueTest, WaitingCallsBackOnTheCoordinatorsThread) {
    Queue queue(2, 4, Contexts());
    std::atomic<int> calls{0};
    queue.Submit([&calls](Context&, const auto&) {
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (calls.load() < 3 && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(1ms);
        }
        return 1;
    });
    const std::thread::id coordinator = std::this_thread::get_id();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.TakeNext(
                  [&] {
                      EXPECT_EQ(std::this_thread::get_id(), coordinator);
                      ++calls;
                  },
                  30ms),
              1);
    EXPECT_GE(calls.load(), 3);
    // Not more often than once per 30 ms of waiting: the coordinator does not spin.
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LE(calls.load(), waited / 30ms + 1);
}

TEST(OrderedWorkQueueTest, AContextThatCannotBeMadeFailsTheTasksOfItsWorker) {
    Queue queue(1, 2, []() -> std::unique_ptr<Context> { throw std::runtime_error("no decoder"); });
    queue.Submit([](Context&, const auto&) { return 1; });
    queue.Submit([](Context&, const auto&) { return 2; });
    for (int n = 0; n < 2; ++n) {
        try {
            queue.TakeNext();
            ADD_FAILURE() << "the task ran without a context";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "no decoder");
        }
    }
}

}  // namespace

namespace {

// A result whose destruction takes the queue's lock, as a finished thumbnail that is dropped
// waits for its flush and removes its temporary file while a worker wants the lock: dropped
// results must go after the queue has let go of it, on Cancel as in the destructor.
struct TouchesQueueWhenDropped {
    std::function<void()> onDrop;
    TouchesQueueWhenDropped() = default;
    TouchesQueueWhenDropped(TouchesQueueWhenDropped&& other) noexcept
        : onDrop(std::exchange(other.onDrop, nullptr)) {}
    TouchesQueueWhenDropped& operator=(TouchesQueueWhenDropped&& other) noexcept {
        onDrop = std::exchange(other.onDrop, nullptr);
        return *this;
    }
    ~TouchesQueueWhenDropped() {
        if (onDrop) onDrop();
    }
};

TEST(OrderedWorkQueueTest, DroppedResultsAreDestroyedWithoutTheQueuesLock) {
    const std::optional<std::string> outcome = pqtest::RunInChildWithin(10s, [] {
        using DropQueue = pq::OrderedWorkQueue<Context, TouchesQueueWhenDropped>;
        std::atomic<int> dropped{0};
        for (const bool byCancel : {true, false}) {
            auto queue = std::make_unique<DropQueue>(2, 4, Contexts());
            DropQueue* raw = queue.get();
            std::atomic<int> finished{0};
            for (int i = 0; i < 3; ++i) {
                queue->Submit([&, raw](Context&, const auto&) {
                    TouchesQueueWhenDropped result;
                    result.onDrop = [&, raw] {
                        (void)raw->Outstanding();  // takes the queue's lock
                        ++dropped;
                    };
                    ++finished;
                    return result;
                });
            }
            while (finished < 3) std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(10ms);  // the last result is stored in its slot
            if (byCancel) {
                queue->Cancel();
                EXPECT_EQ(queue->Outstanding(), 0u);
            } else {
                queue.reset();
            }
        }
        return std::to_string(dropped.load());
    });
    EXPECT_EQ(outcome, std::optional<std::string>("6"));
}

}  // namespace
