/*
 * Carries requests from other threads to one object on the GUI thread and does the counting there.
 * Starts, ends and progress values are each posted to context_ as a queued lambda, so the count,
 * the recorded window and the sheet need no lock.
 */
#include "Fenmoor/Source/WndController/BusyWindowController.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>

BusyWindowController& BusyWindowController::sharedBusyWindowController()
{
    static BusyWindowController shared;
    return shared;
}

BusyWindowController::BusyWindowController()
{
    // The first use may come from a worker thread, and a QObject belongs to the thread that made
    // it. Without the move, the queued steps would run on that worker.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        context_.moveToThread(app->thread());
    }
}

void BusyWindowController::startShowingBusyWindow(QObject* window)
{
    if (!window) {
        qWarning() << "Invalid parameter not satisfying:"
                   << "nil != sheetedWindow";
        return;
    }
    // If the window is destroyed before the step runs, the pointer reads null: the start still
    // counts, but shows nothing.
    QPointer<QObject> target(window);
    QMetaObject::invokeMethod(
        &context_, [this, target] { startStep(target); }, Qt::QueuedConnection);
}

void BusyWindowController::endShowingBusyWindow()
{
    QMetaObject::invokeMethod(
        &context_, [this] { endStep(); }, Qt::QueuedConnection);
}

void BusyWindowController::setProgress(double fraction)
{
    QMetaObject::invokeMethod(
        &context_,
        [this, fraction] {
            if (iModal_ > 0 && presenter_) {
                presenter_->showBusyProgress(std::clamp(fraction, 0.0, 1.0));
            }
        },
        Qt::QueuedConnection);
}

void BusyWindowController::startStep(const QPointer<QObject>& window)
{
    if (iModal_ < 0) {
        iModal_ = 0;
    }
    const bool first = iModal_ == 0;
    ++iModal_;
    if (!first) {
        if (tempWindow_ != window) {
            qWarning()
                << "Busy window: a start for another window while the sheet is up is counted, not shown";
        }
        return;
    }
    tempWindow_ = window;
    if (presenter_ && window) {
        presenter_->showBusySheet(window);
    }
}

void BusyWindowController::endStep()
{
    // A surplus end leaves the count at 0, so the next start still shows the sheet.
    if (iModal_ <= 0) {
        iModal_ = 0;
        return;
    }
    // Start, start, end, end gives 1, 2, 1, 0: only the last end hides.
    if (--iModal_ > 0) {
        return;
    }
    tempWindow_ = nullptr;
    if (presenter_) {
        presenter_->hideBusySheet();
    }
}
