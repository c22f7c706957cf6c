#include "QuorvinMedia/image/LMCImagePool.h"

#include <algorithm>

LMCImagePool::Entry LMCImagePool::LockedList::take()
{
    std::lock_guard lock(mutex_);
    if (entries_.empty()) {
        return nullptr;
    }
    Entry first = std::move(entries_.front());
    entries_.pop_front();
    // A surface appended twice must not be handed out twice.
    std::erase(entries_, first);
    return first;
}

void LMCImagePool::LockedList::append(Entry entry)
{
    if (!entry) {
        return;
    }
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

void LMCImagePool::LockedList::clear()
{
    std::deque<Entry> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(entries_);
    }
    // The surfaces are released outside the lock.
}

void LMCImagePool::clearPool()
{
    bufferedImageContextArray_.clear();
    freeImageContextArray_.clear();
}
