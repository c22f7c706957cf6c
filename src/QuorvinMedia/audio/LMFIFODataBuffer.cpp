/*
 * Passes bytes from one writing thread to one reading thread through a fixed ring. Positions are
 * 64-bit counts that only grow and are reduced modulo the capacity just for indexing, so full and
 * empty never look alike. Each side publishes its position with release order after its copy, and
 * the other loads it with acquire, so bytes are in place before they are counted.
 */
#include "QuorvinMedia/audio/LMFIFODataBuffer.h"

#include <algorithm>
#include <cstring>

// The minimum of 8 keeps the modulo by capacity_ from dividing by zero.
LMFIFODataBuffer::LMFIFODataBuffer(size_t capacity)
    : capacity_(std::max<size_t>(capacity, 8))
    , data_(new uint8_t[capacity_])
{ }

size_t LMFIFODataBuffer::freeSpace() const
{
    const uint64_t w = writePos_.load(std::memory_order_relaxed);
    const uint64_t r = readPos_.load(std::memory_order_acquire);
    return capacity_ - static_cast<size_t>(w - r);
}

bool LMFIFODataBuffer::appendBytes(const void* bytes, size_t length)
{
    if (length == 0) {
        return true;
    }
    if (!bytes || length > freeSpace()) {
        return false;
    }
    const uint64_t w = writePos_.load(std::memory_order_relaxed);
    const size_t at = static_cast<size_t>(w % capacity_);
    // Splits a block that crosses the end: with capacity 16, position 13 and 6 bytes, 3 go to the
    // end and 3 to the start.
    const size_t first = std::min(length, capacity_ - at);
    std::memcpy(data_.get() + at, bytes, first);
    std::memcpy(data_.get(), static_cast<const uint8_t*>(bytes) + first, length - first);
    writePos_.store(w + length, std::memory_order_release);
    return true;
}

void LMFIFODataBuffer::clear()
{
    clearPos_.store(writePos_.load(std::memory_order_relaxed), std::memory_order_release);
}

size_t LMFIFODataBuffer::readBytes(void* destination, size_t length)
{
    uint64_t r = readPos_.load(std::memory_order_relaxed);
    r = std::max(r, clearPos_.load(std::memory_order_acquire));
    const uint64_t w = writePos_.load(std::memory_order_acquire);
    const size_t n = std::min(length, static_cast<size_t>(w - r));
    if (n > 0 && destination) {
        const size_t at = static_cast<size_t>(r % capacity_);
        const size_t first = std::min(n, capacity_ - at);
        std::memcpy(destination, data_.get() + at, first);
        std::memcpy(static_cast<uint8_t*>(destination) + first, data_.get(), n - first);
    }
    // A null destination consumes nothing, yet the store below still moves the reader past a
    // pending clear.
    const size_t copied = destination ? n : 0;
    readPos_.store(r + copied, std::memory_order_release);
    return copied;
}

size_t LMFIFODataBuffer::length() const
{
    // Both lower bounds first: the write position only grows, so the difference never
    // goes below zero even while the other threads move on.
    const uint64_t r
        = std::max(readPos_.load(std::memory_order_acquire), clearPos_.load(std::memory_order_acquire));
    const uint64_t w = writePos_.load(std::memory_order_acquire);
    return static_cast<size_t>(w - r);
}
