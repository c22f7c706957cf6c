#pragma once
// AheadJob: one piece of work started early on the ahead queue (below the priority of
// the GUI and the preview's work thread) for a thread that will
// want its result soon (the next block of the preview, set up while the current one
// plays), or on the global queue at normal priority when the taker competes with
// nothing it must stay ahead of (an export, whose work thread would otherwise wait for a
// job that its own drawing and encoding threads starve). The job and its taker agree through one atomic
// state: work that has not started when the result is taken (or dropped) never starts, and the taker does it
// itself; work that has started finishes and hands its result over, and the taker waits
// for it rather than doing it twice.
//
// Threads: start() from any thread; take(), drop() and isReady() from the one thread
// that takes the result; the work runs on a thread of the ahead queue.
// Ownership: shared by the queued work and the taker; the result of work that nobody
// takes is let go with the last of them.
// Failure: work that throws gives no result.

#include "platform/foundation/Dispatch.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <utility>

namespace fm {

template <class T> class AheadJob {
public:
    enum class Priority { Below, Normal };

    static std::shared_ptr<AheadJob> start(std::function<T()> work, Priority priority = Priority::Below)
    {
        auto job = std::shared_ptr<AheadJob>(new AheadJob);
        auto run = [job, work = std::move(work)] {
            int queued = kQueued;
            if (!job->state_.compare_exchange_strong(queued, kRunning)) {
                return;
            }
            std::optional<T> result;
            try {
                result.emplace(work());
            } catch (const std::exception&) {
                // Out of memory: the taker does the work for itself.
            }
            job->promise_.set_value(std::move(result));
        };
        if (priority == Priority::Normal) {
            dispatch::globalQueue(std::move(run));
        } else {
            dispatch::aheadQueue(std::move(run));
        }
        return job;
    }

    // The work's result when it has started (waiting for it while it runs); none when it
    // had not started (it never will now), when it failed, or after the first take.
    std::optional<T> take()
    {
        if (!claim()) {
            return std::nullopt;
        }
        taken_ = true;
        return result_.get();
    }

    // Work that has not started never will; work that runs finishes unseen.
    void drop() { claim(); }

    // Whether take() would answer at once with the work's result.
    bool isReady() const
    {
        return !taken_ && state_.load() == kRunning
            && result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

private:
    enum State : int { kQueued, kRunning, kGivenUp };

    AheadJob() = default;

    // True when the work has started and its result is still to be taken.
    bool claim()
    {
        int seen = kQueued;
        return !taken_ && !state_.compare_exchange_strong(seen, kGivenUp) && seen == kRunning;
    }

    std::atomic<int> state_ {kQueued};
    std::promise<std::optional<T>> promise_;
    std::future<std::optional<T>> result_ = promise_.get_future();
    bool taken_ = false; // the taker's own
};

} // namespace fm
