#pragma once
// LMCImagePool: the hand-over between the export's frame producer and its encoder
// thread. Two first-in first-out lists of surfaces: free ones (ready to draw into) and
// filled ones (drawn, waiting for the encoder). The producer takes a free surface,
// draws and appends it to the filled list; the encoder takes the oldest filled one,
// encodes it and gives it back to the free list. The producer decides how many
// surfaces exist; the pool only recycles them.
//
// Threads: any thread. Each list has its own lock and no operation holds both, so the
// two sides never wait on each other for longer than one list operation. Nothing
// blocks: taking from an empty list returns null at once and the caller asks again.
// Ownership: the pool holds a reference to every surface in it; taking one hands that
// reference to the caller.

#include <deque>
#include <memory>
#include <mutex>

#include "QuorvinMedia/image/LMBitmapImage.h"

class LMCImagePool {
public:
    using Entry = std::shared_ptr<LMBitmapImage>;

    // The oldest entry, removed from the list (every occurrence of it); null when empty.
    Entry getFreeImageContext() { return freeImageContextArray_.take(); }
    Entry getBufferedImageContext() { return bufferedImageContextArray_.take(); }
    // Appends at the end; null is ignored.
    void appendFreeImageContext(Entry entry) { freeImageContextArray_.append(std::move(entry)); }
    void appendBufferedImageContext(Entry entry) { bufferedImageContextArray_.append(std::move(entry)); }
    // Empties the filled list, then the free list.
    void clearPool();

private:
    class LockedList {
    public:
        Entry take();
        void append(Entry entry);
        void clear();

    private:
        std::mutex mutex_; // guards entries_
        std::deque<Entry> entries_;
    };

    LockedList freeImageContextArray_;
    LockedList bufferedImageContextArray_;
};
