#include "platform/foundation/WorkUnderWay.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <thread>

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
    // Counted by the caller, before the thread runs: a wait that begins now sees it.
    std::thread([fn = std::move(fn), mark = WorkUnderWay()]() mutable {
        fn();
        // What the work captured goes before the mark does.
        fn = nullptr;
    }).detach();
}

bool waitForWorkUnderWay(std::chrono::milliseconds most)
{
    const auto until = std::chrono::steady_clock::now() + most;
    while (workUnderWay() > 0 && std::chrono::steady_clock::now() < until) {
        if (QCoreApplication::instance()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        if (workUnderWay() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return workUnderWay() == 0;
}

} // namespace fm
