#include "platform/foundation/Dispatch.h"

#include "platform/foundation/ExceptionReason.h"
#include "platform/foundation/HandOff.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The thread of the last application object made; the default id until one is made.
std::atomic<std::thread::id> applicationThread {};

void noteApplicationThread()
{
    applicationThread.store(std::this_thread::get_id());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(noteApplicationThread)

namespace fm::dispatch {

void mainQueue(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        // Once the application object has gone, the GUI thread runs no loop any more: on
        // another thread the call would run beside the process's end, where nothing it
        // was meant for is safe to touch. It is let go unrun (what it holds goes here).
        const std::thread::id gui = applicationThread.load();
        if (gui != std::thread::id() && gui != std::this_thread::get_id()) {
            return;
        }
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, HandOff(std::move(fn)), Qt::QueuedConnection);
}

namespace {
// Our own pool, not Qt's global one: Qt splits large image conversions and scalings into
// pieces it runs on its global pool and waits for. Jobs that convert images while they
// hold every thread of that same pool would wait for pieces no thread is left to run.
Q_GLOBAL_STATIC(QThreadPool, sharedPool)

// Jobs handed to the global queue, and to the ahead queue, and not ended yet.
std::atomic<int> globalJobs {0};
std::atomic<int> aheadJobs {0};

// The job counted in `jobs` from now until it has ended, however it ends, and let go of
// what it holds (the job is destroyed before the count). An exception the job lets out
// (memory that ran out, most likely) ends only that job, with a log line: Qt's pool
// would end the process with it.
auto counted(std::atomic<int>& jobs, std::function<void()> fn)
{
    jobs.fetch_add(1);
    return [&jobs, fn = std::move(fn)](auto&& before) mutable {
        struct Ended {
            std::atomic<int>& jobs;
            ~Ended() { jobs.fetch_sub(1); }
        } ended {jobs};
        fm::runCatching(
            [&] {
                const std::function<void()> job = std::move(fn);
                before();
                job();
            },
            [](const QString& reason) {
                qWarning().noquote() << "A job of a thread pool stopped:" << reason;
            });
    };
}
} // namespace

void globalQueue(std::function<void()> fn)
{
    sharedPool()->start(HandOff([run = counted(globalJobs, std::move(fn))]() mutable { run([] {}); }));
}

bool globalQueueIdle()
{
    return globalJobs.load() == 0;
}

namespace {

constexpr int kAheadThreads = 2;

struct AheadPool : QThreadPool {
    AheadPool() { setMaxThreadCount(kAheadThreads); }
};
Q_GLOBAL_STATIC(AheadPool, aheadPool)

// Lowers the calling thread's priority once: a thread of the pool stays low for its
// life (an unprivileged thread could not raise it again anyway).
void lowerThisThreadOnce()
{
    thread_local bool lowered = false;
    if (lowered) {
        return;
    }
    lowered = true;
    nameThisThread("ahead");
    lowerThisThread(kAheadNice);
}

id_t thisThreadId()
{
    return static_cast<id_t>(::syscall(SYS_gettid));
}

} // namespace

void lowerThisThread(int nice)
{
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thisThreadId());
    if (errno == 0) {
        ::setpriority(PRIO_PROCESS, thisThreadId(), std::min(now + nice, 19));
    }
}

int niceOfThisThread()
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thisThreadId());
    return errno == 0 ? nice : 0;
}

void nameThisThread(const char* name)
{
    constexpr size_t kMostBytes = 15;
    char cut[kMostBytes + 1] = {};
    std::strncpy(cut, name, kMostBytes);
    ::pthread_setname_np(::pthread_self(), cut);
}

void aheadQueue(std::function<void()> fn)
{
    aheadPool()->start(
        HandOff([run = counted(aheadJobs, std::move(fn))]() mutable { run([] { lowerThisThreadOnce(); }); }));
}

bool aheadQueueIdle()
{
    return aheadJobs.load() == 0;
}

namespace {

// Waits for the pool's jobs within `until`; once it has none, Qt's wait also ends its
// threads.
bool endPool(QThreadPool* pool, std::chrono::steady_clock::time_point until)
{
    if (!pool) {
        return true;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (!pool->waitForDone(int(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX)))) {
        qWarning().noquote() << "A thread pool is still at work at the end:" << pool->activeThreadCount()
                             << "jobs running";
        return false;
    }
    return true;
}

} // namespace

bool endPools(std::chrono::steady_clock::time_point until)
{
    // Pools never used are not made for it.
    const bool shared = !sharedPool.exists() || endPool(sharedPool(), until);
    const bool ahead = !aheadPool.exists() || endPool(aheadPool(), until);
    return shared && ahead;
}

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace fm::dispatch
