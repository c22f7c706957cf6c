/*
 * Checks that a queue runs its blocks one at a time, in the order they were handed in, on a thread
 * other than the test's. The tests hand blocks in, wait through waitFromWorker and only then read
 * what the blocks wrote, since that wait is what makes plain variables ready to read. The last
 * test covers tryBlock, which calls its handler, then logs, and lets through exceptions that are
 * not derived from std::exception.
 */
#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/Control/TryBlock.h"

#include <gtest/gtest.h>

#include <QtGlobal>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Waits on a thread other than the GUI thread, as every real caller does.
void waitFromWorker(OperationThreadQueue& q)
{
    std::thread t([&] { q.waitUntilAllOperationsAreFinished(); });
    t.join();
}

// A Qt message handler is a plain function pointer, so its lambda cannot capture the test's list
// and reaches it through this pointer instead.
std::vector<QString>* g_messages = nullptr;

} // namespace

TEST(OperationThreadQueue, SharedInstancesAreDistinctExecutors)
{
    EXPECT_EQ(&OperationThreadQueue::share(), &OperationThreadQueue::share());
    EXPECT_NE(&OperationThreadQueue::share(), &OperationThreadQueue::share2());

    std::atomic<std::thread::id> a, b;
    OperationThreadQueue::share().addOperationWithBlock([&] { a = std::this_thread::get_id(); });
    OperationThreadQueue::share2().addOperationWithBlock([&] { b = std::this_thread::get_id(); });
    waitFromWorker(OperationThreadQueue::share());
    waitFromWorker(OperationThreadQueue::share2());
    EXPECT_NE(a.load(), b.load());
    EXPECT_NE(a.load(), std::this_thread::get_id());
}

TEST(OperationThreadQueue, TwoThreadsHandingInNeverOverlapAndKeepTheirOrder)
{
    OperationThreadQueue q;
    std::vector<int> order; // only the queue's thread writes it
    std::atomic<int> inside {0};
    std::atomic<bool> overlap {false};
    auto producer = [&](int base) {
        for (int i = 0; i < 500; ++i) {
            // v is copied when the block is handed in. By the time the block runs, i has moved on
            // or is gone.
            q.addOperationWithBlock([&, v = base + i] {
                // fetch_add returns the count before adding, so anything but 0 means another block
                // is still inside.
                if (inside.fetch_add(1) != 0) {
                    overlap = true;
                }
                order.push_back(v);
                inside.fetch_sub(1);
            });
        }
    };
    std::thread t1(producer, 0), t2(producer, 10000);
    t1.join();
    t2.join();
    waitFromWorker(q);
    ASSERT_EQ(order.size(), 1000u);
    EXPECT_FALSE(overlap);
    // Each counter starts one below its producer's first number, so the first value expected from
    // the second producer is 9999 + 1 = 10000. The two streams may mix freely, but within each one
    // no number may be missing or out of turn.
    int last1 = -1, last2 = 9999;
    for (int v : order) {
        int& last = v < 10000 ? last1 : last2;
        EXPECT_EQ(v, last + 1);
        last = v;
    }
}

TEST(OperationThreadQueue, CancelledOperationFinishesWithoutRunningAndCancelAllDropsNothing)
{
    OperationThreadQueue q;
    std::atomic<bool> gate {false};
    std::atomic<int> ran {0};
    // This block holds the queue until the gate opens, so the next operation is certain to be
    // cancelled before its turn comes.
    q.addOperationWithBlock([&] {
        while (!gate) {
            std::this_thread::yield();
        }
    });
    auto skipped = BlockOperation::blockOperationWithBlock([&] { ran += 100; });
    q.addOperation(skipped);
    q.addOperationWithBlock([&] { ran += 1; });
    skipped->cancel();
    q.cancelAllOperations();
    gate = true;
    waitFromWorker(q);
    // The total tells the outcomes apart: 101 would mean the cancelled block ran, and 0 that
    // cancelAllOperations dropped the waiting one.
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(skipped->isFinished());
}

TEST(TryBlock, HandlerRunsBeforeTheLogLineAndOnlyStdExceptionsAreCaught)
{
    int runs = 0;
    tryBlock("receiver", [&] { ++runs; });
    EXPECT_EQ(runs, 1);

    std::vector<QString> events;
    g_messages = &events;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& msg) { g_messages->push_back(msg); });
    tryBlock(
        "receiver", [] { throw std::runtime_error("boom"); }, [&] { events.push_back("handler"); });
    // The old handler goes back before the pointer is cleared, since a message arriving in between
    // would otherwise be pushed through null.
    qInstallMessageHandler(previous);
    g_messages = nullptr;

    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "handler");
    EXPECT_TRUE(events[1].startsWith("tryBlock receiver boom")) << events[1].toStdString();

    EXPECT_THROW(tryBlock("receiver", [] { throw 42; }), int);
}
