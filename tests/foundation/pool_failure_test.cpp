// A job of the shared pools that runs out of memory (or lets any exception out) ends
// alone, with a log line: the pool, and the process, go on.
#include "platform/foundation/Dispatch.h"
#include "support/log_catcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

namespace {

// Polls every millisecond for at most 30 seconds. The condition is asked once more after the loop,
// so one that comes true right at the deadline still counts as met.
template <class Done> bool waitFor(Done done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

TEST(PoolJobFailure, AJobThatThrowsEndsAloneAndThePoolGoesOn)
{
    using Queue = void (*)(std::function<void()>);
    struct Case {
        const char* name;
        Queue queue;
        bool (*idle)();
    };
    fmtest::LogCatcher log;
    for (const Case& c : {Case {"global", fm::dispatch::globalQueue, fm::dispatch::globalQueueIdle},
             Case {"ahead", fm::dispatch::aheadQueue, fm::dispatch::aheadQueueIdle}}) {
        SCOPED_TRACE(c.name);
        // Once held is reset below, the first job's closure owns the last reference, so watch
        // expires only when the pool has destroyed that closure after the throw.
        auto held = std::make_shared<int>(1);
        const std::weak_ptr<int> watch = held;
        c.queue([held] { throw std::bad_alloc(); });
        c.queue([] { throw std::runtime_error("the disk went away"); });
        held.reset();
        // Shared rather than a plain local: if the wait below times out, the test returns while
        // late jobs may still count.
        auto ran = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < 4; ++i) {
            c.queue([ran] { ran->fetch_add(1); });
        }
        ASSERT_TRUE(waitFor([&] { return c.idle(); }));
        EXPECT_EQ(ran->load(), 4) << "the jobs after the failed ones ran";
        EXPECT_TRUE(watch.expired()) << "a failed job still holds what it was handed";
    }
    const QStringList lines = log.lines();
    // Each pool logs one line for its bad_alloc, so two pools give two lines; likewise for the
    // runtime_error.
    EXPECT_EQ(lines.filter(QStringLiteral("not enough memory")).size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("the disk went away")).size(), 2) << lines.join('\n').toStdString();
}

} // namespace
