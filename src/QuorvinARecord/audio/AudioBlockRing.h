#pragma once
// AudioBlockRing: the recorder's blocks on their way from the audio thread to the file
// writer. A ring of fixed slots, all allocated at construction, with one producer and
// one consumer and no lock: the producer never waits and never allocates.
//
// A block is up to framesPerBlock() stereo float frames tagged with the file
// generation it belongs to and the sample rate it was taken at, or a run of silence of
// any length (no samples stored).
//
// Threads: beginWrite/commitWrite belong to the producer (the audio thread), beginRead/
// endRead to the consumer (the writer thread); each side one thread at a time. The
// counters may be read from any thread.
// Failure: beginWrite answers null when every slot is taken; the producer then drops
// its block and says so with dropped().

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class AudioBlockRing {
public:
    struct Block {
        uint64_t generation = 0;
        int32_t sampleRate = 0;
        // Frames in the block; for silence, the length of the silent run.
        int32_t frames = 0;
        bool silent = false;
        // framesPerBlock() interleaved stereo frames (unused for silence).
        float* samples = nullptr;
    };

    AudioBlockRing(size_t slots, int framesPerBlock);
    AudioBlockRing(const AudioBlockRing&) = delete;
    AudioBlockRing& operator=(const AudioBlockRing&) = delete;

    int framesPerBlock() const { return framesPerBlock_; }
    size_t slotCount() const { return slots_; }

    // Producer: the next free slot, or null when the ring is full.
    Block* beginWrite();
    // Producer: hands the slot from beginWrite to the consumer.
    void commitWrite();
    // Producer: counts a block that did not fit.
    void noteDropped() { dropped_.fetch_add(1, std::memory_order_relaxed); }

    // Consumer: the oldest block, or null when none waits; stays valid until endRead.
    const Block* beginRead();
    void endRead();

    // Blocks committed and consumed so far, and blocks dropped (any thread).
    uint64_t written() const { return writePos_.load(std::memory_order_acquire); }
    uint64_t read() const { return readPos_.load(std::memory_order_acquire); }
    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    const size_t slots_;
    const int framesPerBlock_;
    std::unique_ptr<Block[]> blocks_;
    std::unique_ptr<float[]> samples_;
    std::atomic<uint64_t> writePos_ {0}; // written by the producer only
    std::atomic<uint64_t> readPos_ {0}; // written by the consumer only
    std::atomic<uint64_t> dropped_ {0};
};
