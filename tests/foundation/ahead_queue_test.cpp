// Work done ahead of need runs below the priority of the threads that will want it, and
// the thread that starts it keeps its own; the queue tells an owner when no job is left
// that could still reach what it holds.
#include "platform/foundation/AheadJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

int niceOfThisThread()
{
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

} // namespace

TEST(AheadQueue, WorkRunsBelowTheCallersPriorityEveryTime)
{
    const int mine = niceOfThisThread();
    const int expected = std::min(mine + fm::dispatch::kAheadNice, 19);
    for (int i = 0; i < 4; ++i) {
        auto job = fm::AheadJob<int>::start([] { return niceOfThisThread(); });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!job->isReady() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::optional<int> ran = job->take();
        ASSERT_TRUE(ran.has_value()) << "job " << i;
        EXPECT_EQ(*ran, expected) << "job " << i << " (a pool thread is lowered once, not again)";
    }
    EXPECT_EQ(niceOfThisThread(), mine);
}

// Idle only once every job, waiting or running, has ended and let go of what it holds;
// for the ahead queue and the global queue alike.
TEST(AheadQueue, IdleOnlyWhenNoJobIsLeftHoldingItsValues)
{
    using Queue = void (*)(std::function<void()>);
    struct Case {
        const char* name;
        Queue queue;
        bool (*idle)();
    };
    for (const Case& c : {Case {"ahead", fm::dispatch::aheadQueue, fm::dispatch::aheadQueueIdle},
             Case {"global", fm::dispatch::globalQueue, fm::dispatch::globalQueueIdle}}) {
        SCOPED_TRACE(c.name);
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto held = std::make_shared<int>(7);
        const std::weak_ptr<int> watch = held;
        // More jobs than the ahead queue has threads: some wait while the first ones run.
        for (int i = 0; i < 4; ++i) {
            c.queue([release, held] {
                while (!release->load()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        }
        held.reset();
        EXPECT_FALSE(c.idle());
        release->store(true);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!c.idle() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(c.idle());
        EXPECT_TRUE(watch.expired()) << "a job counted out still holds its values";
    }
}
