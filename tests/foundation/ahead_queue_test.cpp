// Work done ahead of need runs below the priority of the threads that will want it, and
// the thread that starts it keeps its own.
#include "platform/foundation/AheadJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
