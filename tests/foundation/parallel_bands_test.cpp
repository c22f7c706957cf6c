#include "platform/foundation/ParallelBands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <new>
#include <sched.h>
#include <set>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int niceOfThisThread()
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    EXPECT_EQ(errno, 0);
    return nice;
}

// The nice values of the workers that ran bands of one call made on a new thread at
// `nice` (none when every band ran on the caller).
std::set<int> workerNicesOfOneCallAt(int nice)
{
    std::set<int> nices;
    std::thread caller([&] {
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice);
        ASSERT_EQ(niceOfThisThread(), nice);
        const auto self = std::this_thread::get_id();
        std::mutex mutex; // guards nices
        fm::parallelBands(64, 1, [&](int, int) {
            if (std::this_thread::get_id() != self) {
                const int worker = niceOfThisThread();
                std::lock_guard lock(mutex);
                nices.insert(worker);
            }
            // Long enough for the workers to take bands of their own.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    });
    caller.join();
    return nices;
}

// The nice values of the workers that ran bands of a call made on a new thread at `nice`
// (a busy machine may leave every band of one call to the caller: a few calls are made
// until a worker has taken part).
std::set<int> workerNicesForACallerAt(int nice)
{
    std::set<int> nices;
    for (int attempt = 0; attempt < 5 && nices.empty(); ++attempt) {
        nices = workerNicesOfOneCallAt(nice);
    }
    return nices;
}

// Every item is visited once, by bands that are consecutive and not smaller than asked.
TEST(ParallelBands, CoversEveryItemOnceInBands)
{
    struct Case {
        int count;
        int grain;
    };
    for (const Case c :
        {Case {0, 1}, Case {1, 1}, Case {7, 16}, Case {720, 8}, Case {1081, 1}, Case {5, 0}}) {
        std::vector<std::atomic<int>> seen(size_t(std::max(c.count, 1)));
        std::atomic<int> calls {0};
        std::atomic<bool> bandTooSmall {false};
        fm::parallelBands(c.count, c.grain, [&](int begin, int end) {
            calls.fetch_add(1);
            if (c.count >= c.grain && end - begin < std::max(1, c.grain)) {
                bandTooSmall.store(true);
            }
            for (int i = begin; i < end; ++i) {
                seen[size_t(i)].fetch_add(1);
            }
        });
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(seen[size_t(i)].load(), 1) << "count " << c.count << " item " << i;
        }
        EXPECT_FALSE(bandTooSmall.load()) << "count " << c.count;
        EXPECT_EQ(calls.load() == 0, c.count == 0);
    }
}

// Several threads at once, each also nesting a call inside its bands: all complete and
// each sees only its own items.
TEST(ParallelBands, ConcurrentAndNestedCallsComplete)
{
    constexpr int kCallers = 4;
    constexpr int kRows = 64;
    constexpr int kColumns = 50;
    std::vector<std::vector<int>> grids(kCallers, std::vector<int>(kRows * kColumns, 0));
    std::vector<std::thread> callers;
    for (int k = 0; k < kCallers; ++k) {
        callers.emplace_back([&grids, k] {
            for (int round = 0; round < 20; ++round) {
                fm::parallelBands(kRows, 4, [&](int r0, int r1) {
                    for (int r = r0; r < r1; ++r) {
                        fm::parallelBands(kColumns, 10, [&](int c0, int c1) {
                            for (int c = c0; c < c1; ++c) {
                                grids[size_t(k)][size_t(r * kColumns + c)] += 1;
                            }
                        });
                    }
                });
            }
        });
    }
    for (std::thread& t : callers) {
        t.join();
    }
    for (const auto& grid : grids) {
        for (int v : grid) {
            ASSERT_EQ(v, 20);
        }
    }
    EXPECT_GE(fm::parallelBandThreads(), 1);
}

// A thread that keeps its bands to itself runs each call whole, on itself, and only while
// it asks to; the other threads' calls still spread.
TEST(ParallelBands, AThreadKeepingItsBandsRunsEachCallWholeOnItself)
{
    const auto bandsOfOneCall = [] {
        std::mutex mutex; // guards seen
        std::vector<std::pair<std::thread::id, int>> seen;
        fm::parallelBands(64, 1, [&](int begin, int end) {
            std::lock_guard lock(mutex);
            seen.emplace_back(std::this_thread::get_id(), end - begin);
        });
        return seen;
    };
    std::thread([&] {
        {
            const fm::BandsOnThisThread own;
            const auto seen = bandsOfOneCall();
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].first, std::this_thread::get_id());
            EXPECT_EQ(seen[0].second, 64);
        }
        if (fm::parallelBandThreads() > 1) {
            EXPECT_GT(bandsOfOneCall().size(), 1u) << "the thread still keeps its bands";
        }
    }).join();
}

// Bands run at the priority of the thread that asked for them, whichever thread used the
// workers first: a lowered thread's bands (an import's) stay low, and a normal thread's
// (the preview's) are not handed to workers that a lowered thread started.
TEST(ParallelBands, BandsRunAtTheCallersPriority)
{
    if (fm::parallelBandThreads() < 2) {
        GTEST_SKIP() << "one usable core: no band workers";
    }
    const int normal = niceOfThisThread();
    const int lowered = std::min(normal + 5, 19);
    if (lowered == normal) {
        GTEST_SKIP() << "already at the lowest priority";
    }
    // The normal thread's workers exist already (made above); a lowered caller gets its
    // own, and a normal one after it still gets the normal ones.
    EXPECT_EQ(workerNicesForACallerAt(lowered), std::set<int> {lowered});
    EXPECT_EQ(workerNicesForACallerAt(normal), std::set<int> {normal});
}

// Under a cpuset or `taskset` the process may use fewer cores than the machine has: the
// bands count what it may use, not what the machine has.
TEST(ParallelBands, UsableCoresFollowTheAffinity)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(fm::usableCores(), CPU_COUNT(&allowed));
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpus.push_back(cpu);
        }
    }
    for (std::size_t n = 1; n <= std::min<std::size_t>(2, cpus.size()); ++n) {
        // On a thread of its own, so the test's own thread keeps its cores.
        std::thread([&] {
            cpu_set_t fewer;
            CPU_ZERO(&fewer);
            for (std::size_t i = 0; i < n; ++i) {
                CPU_SET(cpus[i], &fewer);
            }
            ASSERT_EQ(sched_setaffinity(0, sizeof fewer, &fewer), 0);
            EXPECT_EQ(fm::usableCores(), int(n));
        }).join();
    }
}

// A band that throws (no memory for its rows) hands the exception back to the caller once
// every band has ended, whichever thread ran it; the workers live on.
TEST(ParallelBands, ABandThatThrowsThrowsInTheCallerOnly)
{
    constexpr int kRows = 4096;
    std::vector<std::atomic<int>> done(kRows);
    const auto rows = [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            done[size_t(row)].fetch_add(1);
        }
        if (begin <= kRows / 2 && kRows / 2 < end) {
            throw std::bad_alloc();
        }
    };
    EXPECT_THROW(fm::parallelBands(kRows, 16, rows), std::bad_alloc);
    for (int row = 0; row < kRows; ++row) {
        EXPECT_EQ(done[size_t(row)].load(), 1) << row;
    }
    std::atomic<int> again {0};
    fm::parallelBands(kRows, 16, [&](int begin, int end) { again.fetch_add(end - begin); });
    EXPECT_EQ(again.load(), kRows);
}

} // namespace
