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
