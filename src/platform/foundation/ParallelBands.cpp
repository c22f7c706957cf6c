#include "platform/foundation/ParallelBands.h"
#include "platform/foundation/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <sched.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace fm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMostWorkers = 7;
constexpr long long kMinParallelPixels = 64 * 1024;
constexpr long long kBandPixels = 16 * 1024;
// More bands than threads, so that a thread slowed down by others still finishes late by
// one small band at most.
constexpr int kBandsPerThread = 3;
// A frame makes several calls in quick succession. A worker that went to sleep between
// them takes a wake-up through the kernel (tens to hundreds of microseconds in a virtual
// machine) for every call, which costs more than the bands save; so workers and the
// waiting caller look again for this long before they sleep.
constexpr auto kSpin = std::chrono::microseconds(150);

// Polls `ready` until it answers true or kSpin has passed.
template <class Ready> bool spinUntil(const Ready& ready)
{
    const auto until = Clock::now() + kSpin;
    for (int i = 0;; ++i) {
        if (ready()) {
            return true;
        }
        if ((i & 63) == 63) {
            if (Clock::now() > until) {
                return false;
            }
            std::this_thread::yield();
        }
    }
}

// One call: its bands, claimed by index, and the count of bands finished.
struct Job {
    const std::function<void(int, int)>* fn = nullptr;
    int count = 0;
    int bands = 0;
    std::atomic<int> next {0};
    std::atomic<int> finished {0};
    std::mutex mutex; // orders the last band's signal with the caller's sleep; guards fault
    std::condition_variable done;
    // The first exception a band let out: it goes back to the caller, never out of a
    // worker (which would end the process).
    std::exception_ptr fault;

    void runBands()
    {
        for (int band = next.fetch_add(1); band < bands; band = next.fetch_add(1)) {
            const int begin = int(int64_t(count) * band / bands);
            const int end = int(int64_t(count) * (band + 1) / bands);
            try {
                (*fn)(begin, end);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!fault) {
                    fault = std::current_exception();
                }
            }
            if (finished.fetch_add(1) + 1 == bands) {
                std::lock_guard lock(mutex);
                done.notify_all();
            }
        }
    }

    void waitForAll()
    {
        const auto all = [this] { return finished.load() == bands; };
        if (spinUntil(all)) {
            return;
        }
        std::unique_lock lock(mutex);
        done.wait(lock, all);
    }
};

class BandWorkers {
public:
    BandWorkers()
    {
        const int workers = std::clamp(usableCores() - 1, 0, kMostWorkers);
        try {
            for (int i = 0; i < workers; ++i) {
                threads_.emplace_back([this] { work(); });
            }
        } catch (const std::system_error&) {
            // Fewer workers only make the bands slower; the caller runs whatever is left.
        }
    }

    ~BandWorkers()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    int workerCount() const { return int(threads_.size()); }

    // Asks up to `helpers` workers to join the job.
    void invite(const std::shared_ptr<Job>& job, int helpers)
    {
        int sleeping = 0;
        {
            std::lock_guard lock(mutex_);
            for (int i = 0; i < helpers; ++i) {
                invitations_.push_back(job);
            }
            waiting_.fetch_add(helpers);
            sleeping = sleeping_;
        }
        // Spinning workers see the invitations without a wake-up. A sleeping one is woken
        // by the caller, and wakes the next in turn: every wake-up is a system call that
        // costs the thread making it, and the caller has bands of its own to run.
        if (sleeping > 0) {
            wake_.notify_one();
        }
    }

private:
    void work()
    {
        dispatch::nameThisThread("bands");
        for (;;) {
            spinUntil([this] { return waiting_.load() > 0; });
            std::shared_ptr<Job> job;
            bool wakeNext = false;
            {
                std::unique_lock lock(mutex_);
                ++sleeping_;
                wake_.wait(lock, [this] { return stopping_ || !invitations_.empty(); });
                --sleeping_;
                if (stopping_ && invitations_.empty()) {
                    return;
                }
                job = std::move(invitations_.front());
                invitations_.pop_front();
                waiting_.fetch_sub(1);
                wakeNext = !invitations_.empty() && sleeping_ > 0;
            }
            if (wakeNext) {
                wake_.notify_one();
            }
            // A late invitation finds every band taken and costs nothing.
            job->runBands();
        }
    }

    std::mutex mutex_; // guards invitations_, sleeping_ and stopping_
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> invitations_;
    std::atomic<int> waiting_ {0}; // invitations_.size(), readable without the lock
    int sleeping_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// One set of workers for each priority its callers run at, started by the first caller
// of that priority, whose nice value the workers inherit. Work of a thread lowered below
// the rest (an import, the set-up ahead) so stays below it on the workers too, and the
// preview's frames are never handed to workers that a busy machine starves because a
// lowered thread happened to start them.
BandWorkers& workers()
{
    static std::mutex mutex; // guards sets
    static std::map<int, std::unique_ptr<BandWorkers>> sets;
    const int nice = dispatch::niceOfThisThread();
    std::lock_guard lock(mutex);
    std::unique_ptr<BandWorkers>& set = sets[nice];
    if (!set) {
        set = std::make_unique<BandWorkers>();
    }
    return *set;
}

// Set by BandsOnThisThread: this thread's calls run their work on it in one band.
thread_local bool bandsOnThisThread = false;

} // namespace

BandsOnThisThread::BandsOnThisThread()
    : before_(std::exchange(bandsOnThisThread, true))
{ }

BandsOnThisThread::~BandsOnThisThread()
{
    bandsOnThisThread = before_;
}

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

int parallelBandThreads()
{
    return workers().workerCount() + 1;
}

void parallelBands(int count, int grain, const std::function<void(int begin, int end)>& fn)
{
    if (count <= 0) {
        return;
    }
    if (bandsOnThisThread) {
        fn(0, count);
        return;
    }
    const int threads = parallelBandThreads();
    const int bands = std::clamp(count / std::max(1, grain), 1, threads * kBandsPerThread);
    if (bands == 1) {
        fn(0, count);
        return;
    }
    auto job = std::make_shared<Job>();
    job->fn = &fn;
    job->count = count;
    job->bands = bands;
    workers().invite(job, std::min(threads - 1, bands - 1));
    job->runBands();
    job->waitForAll();
    std::exception_ptr fault;
    {
        std::lock_guard lock(job->mutex);
        fault = job->fault;
    }
    if (fault) {
        std::rethrow_exception(fault);
    }
}

void parallelPixelBands(int count, long long pixelsPerItem, const std::function<void(int begin, int end)>& fn)
{
    const long long perItem = std::max(1LL, pixelsPerItem);
    const int grain = perItem * count < kMinParallelPixels
        ? count
        : int(std::clamp((kBandPixels + perItem - 1) / perItem, 1LL, (long long)std::max(1, count)));
    parallelBands(count, grain, fn);
}

} // namespace fm
