#pragma once
// DoneElsewhere: work run on a thread of its own, as a drawing thread of the export runs
// it, whose end the caller learns only through a relaxed flag: no order the race checker
// counts. So a test sees whether what the caller does next is ordered after the work by
// the code under test itself (a frame's buffer drawn into again once the thread that
// read it let its copy go), as nothing else orders them in the export either. The work's
// pixel work stays on its thread, as a drawing thread keeps it when frames are drawn side
// by side: bands handed to the band workers would be ordered before the caller's next
// bands by the workers' own lock.
//
// The constructor returns once the work is done; join() (or the destructor) then ends
// the thread, and what the work left for the caller may be read from there on. What the
// work holds is best made before and moved in: a temporary made in the call lives on
// the caller's thread until the constructor returns, and letting it go there afterwards
// would order the work before the caller through its reference count.

#include "platform/foundation/ParallelBands.h"

#include <atomic>
#include <functional>
#include <thread>

namespace fmtest {

class DoneElsewhere {
public:
    explicit DoneElsewhere(std::function<void()> work)
        : thread_([this, work = std::move(work)]() mutable {
            {
                const fm::BandsOnThisThread ownBands;
                work();
            }
            work = nullptr; // what it held goes on this thread, before the flag
            done_.store(true, std::memory_order_relaxed);
        })
    {
        while (!done_.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
    }
    ~DoneElsewhere() { join(); }
    DoneElsewhere(const DoneElsewhere&) = delete;
    DoneElsewhere& operator=(const DoneElsewhere&) = delete;

    void join()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    std::atomic<bool> done_ {false};
    std::thread thread_;
};

} // namespace fmtest
