#pragma once
// BusyWindowController: the one busy sheet of the process, a progress indicator (without
// a measure unless the work tells how far it has come) that covers a window while the
// project store works. Requests to show and
// hide it may come from any thread and may nest: the sheet comes up with the first
// start and goes with the end that balances the last start.
//
// Every start is counted, also one for another window while the sheet is up on a first
// one (that start shows nothing): its end then only balances it, and the first window's
// sheet stays up until its own work has ended too.
//
// Threads: startShowingBusyWindow and endShowingBusyWindow may be called from any
// thread; they queue their step to the GUI thread in call order and return at once.
// The count and the recorded window belong to the GUI thread, where the steps run and
// where the accessors may be read.
//
// The sheet itself is a BusyWindowPresenter (the widget layer's dialog; tests record
// calls). This class includes no widget code.

#include <QObject>
#include <QPointer>

class BusyWindowPresenter {
public:
    virtual ~BusyWindowPresenter() = default;
    // Shows the sheet, window-modal over `window` (GUI thread).
    virtual void showBusySheet(QObject* window) = 0;
    virtual void hideBusySheet() = 0;
    // How far the work has come, 0..1; the sheet starts without a measure each time it
    // shows (GUI thread, only while it shows).
    virtual void showBusyProgress(double fraction) { (void)fraction; }
};

class BusyWindowController {
public:
    // The process's busy sheet, made on first use (safe from any thread).
    static BusyWindowController& sharedBusyWindowController();

    // Tests make their own; the application uses the shared one. Steps still queued
    // when an instance is destroyed are dropped.
    BusyWindowController();
    BusyWindowController(const BusyWindowController&) = delete;
    BusyWindowController& operator=(const BusyWindowController&) = delete;

    // GUI thread; the presenter must outlive its use (nullptr: count only).
    void setPresenter(BusyWindowPresenter* presenter) { presenter_ = presenter; }
    BusyWindowPresenter* presenter() const { return presenter_; }

    // Any thread. A null window is a programming error: logged, nothing queued.
    void startShowingBusyWindow(QObject* window);
    void endShowingBusyWindow();
    // Any thread: how far the work under the sheet has come (0..1), queued like the steps
    // above; dropped when the sheet is not up by then.
    void setProgress(double fraction);

    // GUI thread.
    qint64 iModal() const { return iModal_; }
    bool isShowing() const { return iModal_ > 0; }
    QObject* tempWindow() const { return tempWindow_; }

private:
    void startStep(const QPointer<QObject>& window);
    void endStep();

    // Lives on the GUI thread; queued steps are delivered through it.
    QObject context_;
    BusyWindowPresenter* presenter_ = nullptr;
    QPointer<QObject> tempWindow_;
    qint64 iModal_ = 0;
};
