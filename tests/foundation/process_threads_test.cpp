// The threads that live as long as the process end at the program's end, once they have
// run what they hold, and what each kept per thread is taken down as it ends (not at the
// process's exit, after the storage Qt keeps such state in has gone). An end refused or
// past its bound leaves the queue working; a queue or pool used again starts anew.
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ProcessThreads.h"
#include "platform/foundation/SerialQueue.h"

#include <QThreadStorage>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using fm::SerialQueue;
using namespace std::chrono_literals;

namespace {

// Per-thread state kept as Qt keeps a thread's font cache (in a QThreadStorage): taken
// down when its thread ends.
std::atomic<int> g_marked {0};
std::atomic<int> g_takenDown {0};

struct PerThreadState {
    ~PerThreadState() { g_takenDown.fetch_add(1); }
};
QThreadStorage<PerThreadState*> perThread;

// Gives the calling thread its state once.
void markThisThread()
{
    if (!perThread.hasLocalData()) {
        perThread.setLocalData(new PerThreadState);
        g_marked.fetch_add(1);
    }
}

std::chrono::steady_clock::time_point in(std::chrono::milliseconds ms)
{
    return std::chrono::steady_clock::now() + ms;
}

} // namespace

TEST(ProcessThreads, AQueuesThreadEndsOnceIdleWithItsStateAndAnOperationAddedLaterStartsAnother)
{
    const int before = g_takenDown.load();
    SerialQueue queue("test");
    std::atomic<int> ran {0};
    queue.addOperation([&] {
        markThisThread();
        ++ran;
    });
    // Still queued as the end begins: it runs first.
    queue.addOperation([&] {
        std::this_thread::sleep_for(50ms);
        ++ran;
    });
    ASSERT_TRUE(queue.endThread(in(30s)));
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(g_takenDown.load(), before + 1) << "the thread's own state was not taken down as it ended";

    queue.addOperation([&] {
        markThisThread();
        ++ran;
    });
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());
    EXPECT_EQ(ran.load(), 3);
    // runAndWait on the idle queue without a thread runs in its turn on the caller.
    ASSERT_TRUE(queue.endThread(in(30s)));
    EXPECT_EQ(g_takenDown.load(), before + 2);
    bool lent = false;
    queue.runAndWait([&] { lent = queue.isCurrentThread(); });
    EXPECT_TRUE(lent);
    queue.addOperation([&] { ++ran; });
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());
    EXPECT_EQ(ran.load(), 4);
}

TEST(ProcessThreads, AnEndFromTheQueuesOwnThreadOrPastItsBoundLeavesTheQueueWorking)
{
    SerialQueue queue("test");
    std::atomic<int> ownEnd {-1};
    queue.addOperation([&] { ownEnd = queue.endThread(in(1s)) ? 1 : 0; });
    std::atomic<bool> release {false};
    queue.addOperation([&] {
        while (!release.load()) {
            std::this_thread::sleep_for(1ms);
        }
    });
    EXPECT_FALSE(queue.endThread(in(100ms))) << "an end past its bound said the thread had ended";
    release = true;
    std::atomic<bool> after {false};
    queue.addOperation([&] { after = true; });
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());
    EXPECT_EQ(ownEnd.load(), 0);
    EXPECT_TRUE(after.load());
}

TEST(ProcessThreads, TheProgramsEndEndsTheRegisteredQueuesAndThePoolsAndForgetsQueuesGoneBefore)
{
    auto queue = std::make_unique<SerialQueue>("registered");
    fm::endWithTheProcess(*queue);
    {
        SerialQueue gone("gone before the end");
        fm::endWithTheProcess(gone);
    }
    std::atomic<int> jobs {0};
    const auto job = [&] {
        markThisThread();
        std::this_thread::sleep_for(20ms);
        ++jobs;
    };
    queue->addOperation(job);
    for (int i = 0; i < 4; ++i) {
        fm::dispatch::globalQueue(job);
    }
    fm::dispatch::aheadQueue(job);
    fm::dispatch::aheadQueue(job);

    ASSERT_TRUE(fm::endProcessThreads(in(30s)));
    EXPECT_EQ(jobs.load(), 7);
    EXPECT_EQ(g_takenDown.load(), g_marked.load()) << "a thread that ran a job is still alive after the end";

    // Used again, the pools start threads anew.
    fm::dispatch::globalQueue(job);
    fm::dispatch::aheadQueue(job);
    queue->addOperation(job);
    ASSERT_TRUE(fm::endProcessThreads(in(30s)));
    EXPECT_EQ(jobs.load(), 10);
    EXPECT_EQ(g_takenDown.load(), g_marked.load());
}

namespace {

// Per-thread state whose take-down takes a while, as Qt's does for a thread that drew
// (its font cache, its font engines): counted only once it is over.
std::atomic<int> g_slowTakenDown {0};

struct SlowPerThreadState {
    ~SlowPerThreadState()
    {
        std::this_thread::sleep_for(200ms);
        g_slowTakenDown.fetch_add(1);
    }
};
QThreadStorage<SlowPerThreadState*> slowPerThread;

} // namespace

// A thread that ends on its own is waited for by the program's end until it has gone
// whole, what Qt kept for it taken down: not only until its work has returned. One held
// past the bound makes the end say that not everything ended.
TEST(ProcessThreads, TheProgramsEndWaitsForAThreadThatEndsOnItsOwnUntilItHasGoneWhole)
{
    std::atomic<bool> release {false};
    const int before = g_slowTakenDown.load();
    for (int i = 0; i < 2; ++i) {
        fm::startProcessThread([&release] {
            slowPerThread.setLocalData(new SlowPerThreadState);
            while (!release.load()) {
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    EXPECT_EQ(fm::processThreadsAlive(), 2);
    EXPECT_FALSE(fm::endProcessThreads(in(100ms))) << "an end past its bound said the threads had ended";
    EXPECT_EQ(fm::processThreadsAlive(), 2);

    release = true;
    ASSERT_TRUE(fm::endProcessThreads(in(30s)));
    EXPECT_EQ(g_slowTakenDown.load(), before + 2)
        << "the end went on before the threads' own state was taken down";
    EXPECT_EQ(fm::processThreadsAlive(), 0);

    // Threads that ended long before are let go as others start, and the end finds none.
    std::atomic<int> ran {0};
    for (int i = 0; i < 3; ++i) {
        fm::startProcessThread([&ran] { ++ran; });
    }
    const auto until = in(30s);
    while (fm::processThreadsAlive() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(fm::processThreadsAlive(), 0);
    EXPECT_EQ(ran.load(), 3);
    EXPECT_TRUE(fm::endProcessThreads(in(1s)));
}
