#include "platform/foundation/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <new>
#include <thread>
#include <vector>

using fm::SerialQueue;

TEST(SerialQueue, OperationsFromFourProducersRunInOrderPerProducerWithoutOverlap)
{
    SerialQueue queue("test");
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 2000;
    std::vector<std::pair<int, int>> seen; // touched only by the queue's thread
    std::atomic<int> running {0};
    std::atomic<bool> overlapped {false};

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                queue.addOperation([&, p, i] {
                    if (running.fetch_add(1) != 0) {
                        overlapped = true;
                    }
                    seen.emplace_back(p, i);
                    running.fetch_sub(1);
                });
            }
        });
    }
    for (auto& t : producers) {
        t.join();
    }
    std::thread waiter([&] { EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished()); });
    waiter.join();

    ASSERT_EQ(seen.size(), size_t(kProducers * kPerProducer));
    EXPECT_FALSE(overlapped);
    std::map<int, int> next;
    for (const auto& [p, i] : seen) {
        EXPECT_EQ(next[p], i) << "producer " << p;
        next[p] = i + 1;
    }
}

TEST(SerialQueue, WaitReturnsOnlyAfterTheRunningAndEarlierOperations)
{
    SerialQueue queue("test");
    std::atomic<bool> release {false};
    std::atomic<int> done {0};
    queue.addOperation([&] {
        while (!release) {
            std::this_thread::yield();
        }
        ++done;
    });
    queue.addOperation([&] { ++done; });

    std::atomic<bool> waited {false};
    std::thread waiter([&] {
        queue.waitUntilAllOperationsAreFinished();
        waited = true;
        EXPECT_EQ(done.load(), 2);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(waited.load());
    release = true;
    waiter.join();
    EXPECT_TRUE(waited.load());

    // Cancelling does not drop queued work.
    queue.addOperation([&] { ++done; });
    queue.cancelAllOperations();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done.load(), 3);
}

TEST(SerialQueue, WaitFromItsOwnThreadIsRefusedInsteadOfHanging)
{
    SerialQueue queue("test");
    std::atomic<int> result {-1};
    queue.addOperation([&] { result = queue.waitUntilAllOperationsAreFinished() ? 1 : 0; });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(result.load(), 0);
}

TEST(SerialQueue, ReentryInlineRunsAtOnceAndQueueRunsLater)
{
    for (auto mode : {SerialQueue::Reentry::Inline, SerialQueue::Reentry::Queue}) {
        SerialQueue queue("test", mode);
        std::vector<int> order;
        queue.addOperation([&] {
            order.push_back(1);
            queue.addOperation([&] { order.push_back(2); });
            order.push_back(3);
        });
        queue.waitUntilAllOperationsAreFinished();
        // A queued reentrant operation came after the first wait's barrier.
        queue.waitUntilAllOperationsAreFinished();
        const std::vector<int> expected
            = mode == SerialQueue::Reentry::Inline ? std::vector<int> {1, 2, 3} : std::vector<int> {1, 3, 2};
        EXPECT_EQ(order, expected);
    }
}

TEST(SerialQueue, ReleasedFromItsOwnOperationFinishesCleanly)
{
    std::atomic<bool> ran {false};
    auto queue = std::make_shared<SerialQueue>("test");
    std::weak_ptr<SerialQueue> weak = queue;
    queue->addOperation([q = queue, &ran]() mutable {
        ran = true;
        q.reset(); // not the last owner yet
    });
    queue->addOperation([q = std::move(queue)]() mutable { q.reset(); }); // now it is
    for (int i = 0; i < 200 && !weak.expired(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(weak.expired());
}

TEST(SerialQueue, DestructionRunsWhatWasQueued)
{
    std::atomic<int> count {0};
    {
        SerialQueue queue("test");
        for (int i = 0; i < 100; ++i) {
            queue.addOperation([&] { ++count; });
        }
    }
    EXPECT_EQ(count.load(), 100);
}

// An operation that throws is logged and goes no further: the queue's thread lives on and
// runs what follows.
TEST(SerialQueue, AnOperationThatThrowsLeavesTheQueueRunning)
{
    SerialQueue queue("test");
    std::atomic<int> after {0};
    queue.addOperation([] { throw std::bad_alloc(); });
    queue.addOperation([] { throw 7; });
    queue.addOperation([&] { after.fetch_add(1); });
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());
    EXPECT_EQ(after.load(), 1);
}

// An idle queue lends its turn to a caller of runAndWait: the operation runs on the
// calling thread, which counts as the queue's own meanwhile (a wait for the queue from
// there is refused instead of hanging, a nested call runs at once), and an operation
// added from another thread meanwhile waits for it.
TEST(SerialQueue, RunAndWaitOnAnIdleQueueRunsOnTheCallerAndKeepsTheQueueSerial)
{
    SerialQueue queue("test");
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());
    const auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    bool own = false;
    bool waitRefused = false;
    bool nestedRan = false;
    std::atomic<bool> lentRunning {false};
    std::atomic<bool> overlapped {false};
    queue.runAndWait([&] {
        lentRunning = true;
        ranOn = std::this_thread::get_id();
        own = queue.isCurrentThread();
        waitRefused = !queue.waitUntilAllOperationsAreFinished();
        queue.runAndWait([&] { nestedRan = true; });
        std::thread adder([&] {
            queue.addOperation([&] {
                if (lentRunning) {
                    overlapped = true;
                }
            });
        });
        adder.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lentRunning = false;
    });
    EXPECT_FALSE(queue.isCurrentThread());
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());
    EXPECT_EQ(ranOn, caller);
    EXPECT_TRUE(own);
    EXPECT_TRUE(waitRefused);
    EXPECT_TRUE(nestedRan);
    EXPECT_FALSE(overlapped.load());
    // The wait's own marker may still count as running for a moment after it woke us.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (queue.pendingCount() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(queue.pendingCount(), 0u);
}

// On a busy queue runAndWait waits for its turn behind what was queued before it, and
// runs on the queue's thread; an exception goes back to the caller either way.
TEST(SerialQueue, RunAndWaitOnABusyQueueRunsInItsTurnAndHandsBackExceptions)
{
    SerialQueue queue("test");
    std::atomic<bool> release {false};
    std::vector<int> order; // touched only by whoever runs the queue's operation
    queue.addOperation([&] {
        while (!release) {
            std::this_thread::yield();
        }
        order.push_back(1);
    });
    queue.addOperation([&] { order.push_back(2); });
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    std::thread::id ranOn;
    queue.runAndWait([&] {
        order.push_back(3);
        ranOn = std::this_thread::get_id();
    });
    releaser.join();
    EXPECT_EQ(order, (std::vector<int> {1, 2, 3}));
    EXPECT_NE(ranOn, std::this_thread::get_id());

    // Lent turn.
    EXPECT_THROW(queue.runAndWait([] { throw std::bad_alloc(); }), std::bad_alloc);
    // Queued turn.
    release = false;
    queue.addOperation([&] {
        while (!release) {
            std::this_thread::yield();
        }
    });
    std::thread again([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    EXPECT_THROW(queue.runAndWait([] { throw 7; }), int);
    again.join();
    // The queue goes on after both.
    bool ran = false;
    queue.runAndWait([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// Many callers of runAndWait and of addOperation at once: operations never overlap and
// each producer's operations keep their order.
TEST(SerialQueue, RunAndWaitBesideAddedOperationsNeverOverlaps)
{
    SerialQueue queue("test");
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::atomic<int> running {0};
    std::atomic<bool> overlapped {false};
    std::vector<std::vector<int>> seen(kThreads);
    auto step = [&](int t, int i) {
        if (running.fetch_add(1) != 0) {
            overlapped = true;
        }
        seen[size_t(t)].push_back(i);
        running.fetch_sub(1);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                if (t % 2 == 0) {
                    queue.runAndWait([&, t, i] { step(t, i); });
                } else {
                    queue.addOperation([&, t, i] { step(t, i); });
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());
    EXPECT_FALSE(overlapped.load());
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[size_t(t)].size(), size_t(kPerThread)) << "thread " << t;
        for (int i = 0; i < kPerThread; ++i) {
            EXPECT_EQ(seen[size_t(t)][size_t(i)], i) << "thread " << t;
        }
    }
}

// The queue's last owner let go inside an operation run on the caller's thread: the
// queue's thread finishes what was queued and ends by itself.
TEST(SerialQueue, ReleasedInsideARunAndWaitFinishesCleanly)
{
    auto queue = std::make_shared<SerialQueue>("test");
    std::weak_ptr<SerialQueue> weak = queue;
    std::atomic<bool> queuedRan {false};
    SerialQueue* raw = queue.get();
    raw->runAndWait([&] {
        raw->addOperation([&] { queuedRan = true; });
        queue.reset();
    });
    for (int i = 0; i < 200 && !queuedRan; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(queuedRan.load());
}
