// Large blocks leave the process when they are freed, even after a larger one was freed
// before them (which otherwise makes the C library keep blocks of that size in its heaps).
#include "platform/foundation/LargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
