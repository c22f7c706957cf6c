#include "platform/foundation/Dispatch.h"

#include "platform/foundation/HandOff.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fm::dispatch {

void mainQueue(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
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
} // namespace

void globalQueue(std::function<void()> fn)
{
    sharedPool()->start(HandOff(std::move(fn)));
}

namespace {

constexpr int kAheadThreads = 2;

struct AheadPool : QThreadPool {
    AheadPool() { setMaxThreadCount(kAheadThreads); }
};
Q_GLOBAL_STATIC(AheadPool, aheadPool)

// Jobs handed to the ahead queue and not ended yet.
std::atomic<int> aheadJobs {0};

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

} // namespace

void lowerThisThread(int nice)
{
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0) {
        ::setpriority(PRIO_PROCESS, tid, std::min(now + nice, 19));
    }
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
    aheadJobs.fetch_add(1);
    aheadPool()->start(HandOff([fn = std::move(fn)]() mutable {
        // Counted out however the job ends, once what it holds is let go (the job is
        // destroyed before the count).
        struct Ended {
            ~Ended() { aheadJobs.fetch_sub(1); }
        } ended;
        const std::function<void()> job = std::move(fn);
        lowerThisThreadOnce();
        job();
    }));
}

bool aheadQueueIdle()
{
    return aheadJobs.load() == 0;
}

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace fm::dispatch
