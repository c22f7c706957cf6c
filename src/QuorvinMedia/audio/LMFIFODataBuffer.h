#pragma once
// LMFIFODataBuffer: the byte queue between a movie's decode queue (which writes) and the
// audio thread (which reads). A ring of fixed capacity with one writer and one reader
// and no lock: the reader never waits and nothing is allocated after construction, so
// the audio callback may read from it.
//
// Threads: appendBytes, clear and freeSpace belong to the writer side, readBytes to the
// reader side; each side must be used by one thread at a time (callers serialise their
// own side). length may be asked from any thread.
// Clearing is done by the writer without touching the reader's position: it raises a
// watermark that the reader skips to before its next read, so a read in progress is
// never pulled from under the reader. Until the reader has skipped, the cleared bytes
// still occupy their room in the ring (length already counts them as gone).
// Failure: appendBytes refuses (and writes nothing) when the whole block does not fit.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class LMFIFODataBuffer {
public:
    // 32768 stereo float frames: far above the two 2048-frame blocks a movie keeps queued.
    static constexpr size_t kDefaultCapacity = 32768 * 8;

    explicit LMFIFODataBuffer(size_t capacity = kDefaultCapacity);
    LMFIFODataBuffer(const LMFIFODataBuffer&) = delete;
    LMFIFODataBuffer& operator=(const LMFIFODataBuffer&) = delete;

    // Writer side. False, and nothing written, when fewer than `length` bytes are free.
    bool appendBytes(const void* bytes, size_t length);
    // Writer side: every queued byte is dropped; length() is 0 at once.
    void clear();
    // Writer side: how many bytes appendBytes can take now.
    size_t freeSpace() const;

    // Reader side: copies up to `length` queued bytes in queue order, answers the count.
    size_t readBytes(void* destination, size_t length);

    // Queued bytes (any thread).
    size_t length() const;
    size_t capacity() const { return capacity_; }

private:
    const size_t capacity_;
    std::unique_ptr<uint8_t[]> data_;
    // Monotonic byte positions; a position p lives at data_[p % capacity_].
    std::atomic<uint64_t> writePos_ {0}; // written by the writer only
    std::atomic<uint64_t> readPos_ {0}; // written by the reader only
    std::atomic<uint64_t> clearPos_ {0}; // written by the writer: the reader skips up to it
};
