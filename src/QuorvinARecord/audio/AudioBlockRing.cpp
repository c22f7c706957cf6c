/*
 * Two counters that only grow carry blocks from one producer to one consumer; a counter modulo the
 * slot count gives the slot. Each side stores only its own counter, with release, and reads the
 * other's with acquire, so a slot's contents are visible before its handover.
 */
#include "QuorvinARecord/audio/AudioBlockRing.h"

#include <algorithm>

AudioBlockRing::AudioBlockRing(size_t slots, int framesPerBlock)
    : slots_(std::max<size_t>(slots, 2))
    , framesPerBlock_(std::max(framesPerBlock, 1))
    , blocks_(new Block[slots_])
    , samples_(new float[slots_ * size_t(framesPerBlock_) * 2]())
{
    for (size_t i = 0; i < slots_; ++i) {
        blocks_[i].samples = samples_.get() + i * size_t(framesPerBlock_) * 2;
    }
}

AudioBlockRing::Block* AudioBlockRing::beginWrite()
{
    const uint64_t w = writePos_.load(std::memory_order_relaxed);
    const uint64_t r = readPos_.load(std::memory_order_acquire);
    // With 4 slots, 6 written and 2 read, the difference of 4 means full.
    if (w - r >= slots_) {
        return nullptr;
    }
    return &blocks_[w % slots_];
}

void AudioBlockRing::commitWrite()
{
    writePos_.store(writePos_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

const AudioBlockRing::Block* AudioBlockRing::beginRead()
{
    const uint64_t r = readPos_.load(std::memory_order_relaxed);
    if (r == writePos_.load(std::memory_order_acquire)) {
        return nullptr;
    }
    return &blocks_[r % slots_];
}

void AudioBlockRing::endRead()
{
    readPos_.store(readPos_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}
