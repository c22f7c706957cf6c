#include "platform/foundation/Dispatch.h"

#include "platform/foundation/HandOff.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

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

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace fm::dispatch
