#include "platform/foundation/WorkUnderWay.h"

#include "platform/foundation/ProcessThreads.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace fm {

namespace {

std::atomic<int>& count()
{
    static std::atomic<int> pieces {0};
    return pieces;
}

} // namespace

WorkUnderWay::WorkUnderWay()
{
    count().fetch_add(1);
}

WorkUnderWay::~WorkUnderWay()
{
    if (counted_) {
        count().fetch_sub(1);
    }
}

WorkUnderWay::WorkUnderWay(const WorkUnderWay& other)
    : counted_(other.counted_)
{
    if (counted_) {
        count().fetch_add(1);
    }
}

WorkUnderWay::WorkUnderWay(WorkUnderWay&& other) noexcept
    : counted_(other.counted_)
{
    other.counted_ = false;
}

WorkUnderWay& WorkUnderWay::operator=(const WorkUnderWay& other)
{
    if (this != &other && counted_ != other.counted_) {
        count().fetch_add(other.counted_ ? 1 : -1);
        counted_ = other.counted_;
    }
    return *this;
}

WorkUnderWay& WorkUnderWay::operator=(WorkUnderWay&& other) noexcept
{
    if (this != &other) {
        if (counted_) {
            count().fetch_sub(1);
        }
        counted_ = other.counted_;
        other.counted_ = false;
    }
    return *this;
}

int workUnderWay()
{
    return count().load();
}

void startWorkThread(std::function<void()> fn)
{
    // Counted by the caller, before the thread runs: a wait that begins now sees it. The
    // program's end also waits for the thread itself to have gone (endProcessThreads),
    // what Qt kept for it (a thread that drew text keeps a font cache) taken down.
    startProcessThread([fn = std::move(fn), mark = WorkUnderWay()]() mutable {
        fn();
        // What the work captured goes before the mark does.
        fn = nullptr;
    });
}

bool waitForWorkUnderWay(std::chrono::milliseconds most)
{
    return serveEventsUntil([] { return workUnderWay() == 0; }, std::chrono::steady_clock::now() + most);
}

bool serveEventsUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point until)
{
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            return done();
        }
        if (QCoreApplication::instance()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        if (!done()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

void leaveWithWorkUnderWay(int status)
{
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace fm
