#include "Fenmoor/Media/ThumbnailWorkers.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ExceptionReason.h"
#include "platform/foundation/ProcessThreads.h"

#include <QDebug>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> alive {0};

} // namespace

struct ThumbnailWorkers::Shared {
    explicit Shared(int threads)
        : most(threads)
    { }

    const int most;
    std::mutex mutex; // guards jobs, running, threads, idle, closed
    std::condition_variable wake;
    struct Waiting {
        Job job;
        bool kept = false; // by clear(false)
    };
    std::deque<Waiting> jobs;
    // A job running: since when it reads (or may), and how deep it is in Decoding parts.
    struct Running {
        Clock::time_point since;
        int decoding = 0;
    };
    std::list<Running> running;
    int threads = 0;
    int idle = 0;
    bool closed = false;

    // The job this thread runs, on a worker's thread (a Decoding part changes it).
    static thread_local Shared* current;
    static thread_local std::list<Running>::iterator currentJob;

    // Threads not running a job (idle, or on their way to the next one).
    int free() const { return threads - static_cast<int>(running.size()); }
    // The jobs at work: all but those in a read for kHeldMs or more.
    int atWork(Clock::time_point now) const
    {
        int count = 0;
        for (const Running& job : running) {
            count += job.decoding > 0 || now - job.since < std::chrono::milliseconds(kHeldMs) ? 1 : 0;
        }
        return count;
    }

    static void work(const std::shared_ptr<Shared>& self)
    {
        fm::dispatch::nameThisThread("thumbnail");
        fm::dispatch::lowerThisThread(kNice);
        std::unique_lock lock(self->mutex);
        while (!self->closed) {
            if (self->jobs.empty()) {
                ++self->idle;
                self->wake.wait_for(lock, std::chrono::milliseconds(kLingerMs),
                    [&] { return self->closed || !self->jobs.empty(); });
                --self->idle;
                if (self->jobs.empty()) {
                    break;
                }
                continue;
            }
            Job job = std::move(self->jobs.front().job);
            self->jobs.pop_front();
            const auto running = self->running.insert(self->running.end(), Running {Clock::now()});
            current = self.get();
            currentJob = running;
            lock.unlock();
            fm::runCatching(
                [&] {
                    job();
                    job = nullptr;
                },
                [](const QString& reason) { qWarning().noquote() << "A thumbnail job stopped:" << reason; });
            job = nullptr;
            lock.lock();
            current = nullptr;
            self->running.erase(running);
        }
        --self->threads;
    }
};

thread_local ThumbnailWorkers::Shared* ThumbnailWorkers::Shared::current = nullptr;
thread_local std::list<ThumbnailWorkers::Shared::Running>::iterator ThumbnailWorkers::Shared::currentJob;

ThumbnailWorkers::Decoding::Decoding()
{
    if (Shared* shared = Shared::current) {
        std::lock_guard lock(shared->mutex);
        ++Shared::currentJob->decoding;
    }
}

ThumbnailWorkers::Decoding::~Decoding()
{
    if (Shared* shared = Shared::current) {
        std::lock_guard lock(shared->mutex);
        // What follows may read again: its time counts from here.
        if (--Shared::currentJob->decoding == 0) {
            Shared::currentJob->since = Clock::now();
        }
    }
}

ThumbnailWorkers::ThumbnailWorkers(int threads)
    : shared_(std::make_shared<Shared>(std::max(threads, 1)))
{ }

ThumbnailWorkers::~ThumbnailWorkers()
{
    std::deque<Shared::Waiting> dropped;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closed = true;
        dropped.swap(shared_->jobs);
    }
    shared_->wake.notify_all();
}

void ThumbnailWorkers::add(Job job, Place place)
{
    std::lock_guard lock(shared_->mutex);
    if (place == Place::First) {
        shared_->jobs.push_front({std::move(job), true});
    } else {
        shared_->jobs.push_back({std::move(job), false});
    }
    startThreadIfWanted();
}

void ThumbnailWorkers::clear(bool all)
{
    std::deque<Shared::Waiting> dropped;
    std::lock_guard lock(shared_->mutex);
    dropped.swap(shared_->jobs);
    if (!all) {
        for (Shared::Waiting& waiting : dropped) {
            if (waiting.kept) {
                shared_->jobs.push_back(std::move(waiting));
            }
        }
    }
}

bool ThumbnailWorkers::nudge()
{
    std::lock_guard lock(shared_->mutex);
    startThreadIfWanted();
    return !shared_->jobs.empty();
}

int ThumbnailWorkers::waiting() const
{
    std::lock_guard lock(shared_->mutex);
    return static_cast<int>(shared_->jobs.size());
}

int ThumbnailWorkers::running() const
{
    std::lock_guard lock(shared_->mutex);
    return static_cast<int>(shared_->running.size());
}

int ThumbnailWorkers::threadsAlive()
{
    return alive.load();
}

// Under the shared mutex.
void ThumbnailWorkers::startThreadIfWanted()
{
    Shared& s = *shared_;
    if (s.jobs.empty()) {
        return;
    }
    if (s.idle > 0) {
        s.wake.notify_one();
    }
    const int free = s.free();
    if (static_cast<int>(s.jobs.size()) <= free || s.atWork(Clock::now()) + free >= s.most
        || s.threads >= kMostThreads) {
        return;
    }
    ++s.threads;
    alive.fetch_add(1);
    try {
        // The program's end waits for it to have gone (its job and its own end); a job
        // that does not return by then ends the process as it stands.
        fm::startProcessThread([shared = shared_] {
            Shared::work(shared);
            alive.fetch_sub(1);
        });
    } catch (const std::system_error& e) {
        --s.threads;
        alive.fetch_sub(1);
        // The threads already there take the jobs.
        qWarning().noquote() << "No thumbnail thread could be started:" << e.what();
    }
}
