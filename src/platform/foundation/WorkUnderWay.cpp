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

std::atomic<int>& count(WorkKind kind)
{
    static std::atomic<int> pieces[kWorkKinds] {};
    return pieces[static_cast<int>(kind)];
}

} // namespace

WorkUnderWay::WorkUnderWay()
    : WorkUnderWay(WorkKind::Export)
{ }

WorkUnderWay::WorkUnderWay(WorkKind kind)
    : kind_(kind)
{
    count(kind_).fetch_add(1);
}

WorkUnderWay::~WorkUnderWay()
{
    if (counted_) {
        count(kind_).fetch_sub(1);
    }
}

WorkUnderWay::WorkUnderWay(const WorkUnderWay& other)
    : kind_(other.kind_)
    , counted_(other.counted_)
{
    if (counted_) {
        count(kind_).fetch_add(1);
    }
}

WorkUnderWay::WorkUnderWay(WorkUnderWay&& other) noexcept
    : kind_(other.kind_)
    , counted_(other.counted_)
{
    other.counted_ = false;
}

WorkUnderWay& WorkUnderWay::operator=(const WorkUnderWay& other)
{
    if (this != &other) {
        if (other.counted_) {
            count(other.kind_).fetch_add(1);
        }
        if (counted_) {
            count(kind_).fetch_sub(1);
        }
        kind_ = other.kind_;
        counted_ = other.counted_;
    }
    return *this;
}

WorkUnderWay& WorkUnderWay::operator=(WorkUnderWay&& other) noexcept
{
    if (this != &other) {
        if (counted_) {
            count(kind_).fetch_sub(1);
        }
        kind_ = other.kind_;
        counted_ = other.counted_;
        other.counted_ = false;
    }
    return *this;
}

int workUnderWay()
{
    int pieces = 0;
    for (int kind = 0; kind < kWorkKinds; ++kind) {
        pieces += count(static_cast<WorkKind>(kind)).load();
    }
    return pieces;
}

int workUnderWay(WorkKind kind)
{
    return count(kind).load();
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
