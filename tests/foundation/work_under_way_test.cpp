// Work under way on threads of our own is counted until it has let go of everything it
// held, from the moment it is started; the program's end waits for it, serving the GUI
// thread's events meanwhile, and gives up after its bound, and then for its thread to
// have gone.
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ProcessThreads.h"
#include "platform/foundation/WorkUnderWay.h"

#include <QThreadStorage>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

// Notes how much work was under way when it was let go.
struct Witness {
    std::shared_ptr<std::atomic<int>> seen;
    ~Witness()
    {
        if (seen) {
            seen->store(fm::workUnderWay());
        }
    }
};

} // namespace

TEST(WorkUnderWay, AThreadCountsFromItsStartUntilWhatItHeldIsGone)
{
    const int before = fm::workUnderWay();
    std::promise<void> go;
    std::shared_future<void> going = go.get_future().share();
    auto seen = std::make_shared<std::atomic<int>>(-1);
    auto witness = std::make_shared<Witness>();
    witness->seen = seen;
    fm::startWorkThread([going, witness = std::move(witness)] { going.wait(); });
    // Counted before the thread has run at all.
    EXPECT_EQ(fm::workUnderWay(), before + 1);
    go.set_value();
    ASSERT_TRUE(fm::waitForWorkUnderWay(std::chrono::seconds(30)));
    EXPECT_EQ(fm::workUnderWay(), before);
    EXPECT_EQ(seen->load(), before + 1) << "the thread counted as done before what it held was gone";
}

TEST(WorkUnderWay, MarksCountWhileTheyLiveAndCopiesCountAgain)
{
    const int before = fm::workUnderWay();
    {
        fm::WorkUnderWay one;
        EXPECT_EQ(fm::workUnderWay(), before + 1);
        fm::WorkUnderWay copy(one);
        EXPECT_EQ(fm::workUnderWay(), before + 2);
        fm::WorkUnderWay moved(std::move(copy));
        EXPECT_EQ(fm::workUnderWay(), before + 2);
        fm::WorkUnderWay assigned;
        assigned = std::move(moved);
        EXPECT_EQ(fm::workUnderWay(), before + 2);
        assigned = one;
        EXPECT_EQ(fm::workUnderWay(), before + 2);
    }
    EXPECT_EQ(fm::workUnderWay(), before);
}

TEST(WorkUnderWay, TheWaitServesTheGuiThreadAndGivesUpAfterItsBound)
{
    // Work that waits for the GUI thread ends only if the wait serves its events.
    fm::startWorkThread([] {
        std::promise<void> answered;
        std::future<void> answer = answered.get_future();
        fm::dispatch::mainQueue([&answered] { answered.set_value(); });
        answer.wait();
    });
    EXPECT_TRUE(fm::waitForWorkUnderWay(std::chrono::seconds(30)));

    auto held = std::make_unique<fm::WorkUnderWay>();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fm::waitForWorkUnderWay(std::chrono::milliseconds(50)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    held.reset();
    EXPECT_TRUE(fm::waitForWorkUnderWay(std::chrono::milliseconds(50)));
}

namespace {

// Per-thread state as Qt keeps it for a thread that drew text (its font cache), whose
// take-down takes a while.
std::atomic<int> g_workStateTakenDown {0};

struct WorkThreadState {
    ~WorkThreadState()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        g_workStateTakenDown.fetch_add(1);
    }
};
QThreadStorage<WorkThreadState*> workThreadState;

} // namespace

// Once the work is over, its thread still ends, taking down what Qt kept for it: the
// program's end waits for that too, before the application object and Qt's statics go.
TEST(WorkUnderWay, TheProgramsEndWaitsForAWorkThreadUntilItHasGoneWhole)
{
    const int before = g_workStateTakenDown.load();
    fm::startWorkThread([] { workThreadState.setLocalData(new WorkThreadState); });
    ASSERT_TRUE(fm::waitForWorkUnderWay(std::chrono::seconds(30)));
    ASSERT_TRUE(fm::endProcessThreads(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    EXPECT_EQ(g_workStateTakenDown.load(), before + 1) << "the end went on before the thread had gone";
}
