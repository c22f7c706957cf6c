#include "platform/foundation/Dispatch.h"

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
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void globalQueue(std::function<void()> fn)
{
    QThreadPool::globalInstance()->start(std::move(fn));
}

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace fm::dispatch
