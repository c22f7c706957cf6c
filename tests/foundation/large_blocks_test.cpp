// Large blocks leave the process when they are freed, even after a larger one was freed
// before them (which otherwise makes the C library keep blocks of that size in its heaps);
// smaller ones, wherever threads freed them, when the work asks for it.
#include "platform/foundation/LargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <malloc.h>
#include <thread>
#include <vector>

namespace {

long residentKb()
{
    long pages = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) {
        return -1;
    }
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? resident * 4 : -1;
}

// Through a volatile pointer, so that the compiler keeps every allocation.
void* (*volatile allocate)(std::size_t) = std::malloc;

char* filledBlock(std::size_t bytes)
{
    auto* block = static_cast<char*>(allocate(bytes));
    if (block) {
        std::memset(block, 1, bytes);
    }
    return block;
}

// The heaps the C library has made so far (its statistics name each one).
int heapCount()
{
    char* text = nullptr;
    std::size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    if (!out) {
        return -1;
    }
    malloc_info(0, out);
    std::fclose(out);
    int heaps = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) {
        ++heaps;
    }
    std::free(text);
    return heaps;
}

// The child's work for the test below: 0 when what the threads freed went back.
int freeOnWorkerThreads()
{
    fm::returnLargeBlocksWhenFreed();
    constexpr int kThreads = 8;
    constexpr std::size_t kHeldByEach = std::size_t(24) << 20;
    std::latch allocated(kThreads + 1);
    std::latch freeNow(1);
    std::latch freed(kThreads + 1);
    std::latch end(1);
    std::vector<std::thread> workers;
    const long base = residentKb();
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            std::vector<char*> held;
            std::size_t bytes = 0;
            for (int i = 0; bytes < kHeldByEach; ++i) {
                // A DVD frame (1.4 to 1.6 MB) and a few smaller buffers beside it.
                const std::size_t size = i % 4 == 0 ? std::size_t(1400 + 50 * ((t + i) % 5)) << 10
                                                    : std::size_t(96 + 32 * (i % 3)) << 10;
                held.push_back(filledBlock(size));
                bytes += size;
            }
            allocated.arrive_and_wait();
            freeNow.wait();
            for (char* block : held) {
                std::free(block);
            }
            freed.arrive_and_wait();
            end.wait();
        });
    }
    allocated.arrive_and_wait();
    const long peak = residentKb();
    const int heaps = heapCount();
    freeNow.count_down();
    freed.arrive_and_wait();
    fm::returnFreedMemory();
    const long after = residentKb();
    end.count_down();
    for (std::thread& worker : workers) {
        worker.join();
    }
    const long held = peak - base;
    const long kept = after - base;
    std::fprintf(
        stderr, "held %ld KB on the threads in %d heaps, %ld KB kept after the return\n", held, heaps, kept);
    // The threads share the few heaps, whatever their number; and all they freed went back
    // but the free tops of the heaps other than the main one, which the trim does not reach
    // (less than kKeptHeapTop each, however the threads were spread over them), and a
    // little in the threads' caches of small blocks.
    const long bound = long((fm::kHeaps - 1) * fm::kKeptHeapTop / 1024) + (8 << 10);
    return held > long(kThreads * kHeldByEach / 1024) * 3 / 4 && heaps >= 1 && heaps <= fm::kHeaps
            && kept < bound
        ? 0
        : 1;
}

} // namespace

TEST(LargeBlocks, ABlockFreedBetweenLiveOnesLeavesTheProcess)
{
    fm::returnLargeBlocksWhenFreed();
    constexpr std::size_t kBlock = std::size_t(16) << 20;
    std::free(filledBlock(kBlock + kBlock / 2));
    char* first = filledBlock(kBlock);
    char* second = filledBlock(kBlock);
    ASSERT_TRUE(first && second);
    const long before = residentKb();
    std::free(first);
    const long after = residentKb();
    std::free(second);
    ASSERT_GT(before, 0);
    EXPECT_GT(before - after, long(kBlock / 1024) * 3 / 4);
}

// A frame-sized block freed at the heap's top stays mapped for the next frame (no page
// faults per frame), and goes back to the system when the work asks for it.
TEST(LargeBlocks, ASmallerBlockStaysMappedUntilFreedMemoryIsReturned)
{
    fm::returnLargeBlocksWhenFreed();
    constexpr std::size_t kFrame = std::size_t(2) << 20; // under the mapping threshold
    std::free(filledBlock(kFrame)); // the heap grown to the frame's size once
    char* frame = filledBlock(kFrame);
    ASSERT_TRUE(frame);
    const long before = residentKb();
    std::free(frame);
    const long kept = before - residentKb();
    fm::returnFreedMemory();
    const long returned = before - residentKb();
    ASSERT_GT(before, 0);
    EXPECT_LT(kept, long(kFrame / 1024) / 4);
    EXPECT_GT(returned, long(kFrame / 1024) * 3 / 4);
}

// Memory that worker threads freed goes back to the system when the work asks for it,
// but for a bounded free top, whichever threads held it, while those threads live on (as
// the band workers and the pools' threads do). Each thread holds frames and smaller
// buffers of a DVD export's sizes, under the mapping threshold, so they lie in the heaps.
// Run in a process of its own, so that no heap kept by an earlier test serves these
// threads.
TEST(LargeBlocksDeathTest, MemoryFreedOnWorkerThreadsGoesBack)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own allocator keeps what is freed for its checks";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(freeOnWorkerThreads()), ::testing::ExitedWithCode(0), "");
}
