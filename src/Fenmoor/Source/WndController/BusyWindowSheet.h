#pragma once
// BusyWindowSheet: the busy window as a person sees it: a small window-modal dialog with
// a progress bar on a 0.25 grey ground (indeterminate, until the work tells how far it
// has come), over the window that
// BusyWindowController names. It blocks that window's input while the project store
// works; the main window is not otherwise changed (its minimise button stays: on X11 the
// window manager may ignore a changed button set and the window would flicker).
// When it goes while another modal window stands over the same window (an export window
// opened as the save began), that window is made active again, so that the keys go to it
// and not to the main window behind it.
//
// Wiring, once, by the main window:
//     static BusyWindowSheet sheet;
//     BusyWindowController::sharedBusyWindowController().setPresenter(&sheet);
//
// Threads: GUI thread only (the controller calls it there).

#include "Fenmoor/Source/WndController/BusyWindowController.h"

#include <QDialog>

class QProgressBar;

class BusyWindowSheet : public QDialog, public BusyWindowPresenter {
    Q_OBJECT
public:
    explicit BusyWindowSheet(QWidget* parent = nullptr);

    void showBusySheet(QObject* window) override;
    void hideBusySheet() override;
    void showBusyProgress(double fraction) override;

    QProgressBar* exportProgressId() const { return exportProgressId_; }

protected:
    // Escape and the close button do not end the work: only the controller hides it.
    void reject() override { }

private:
    QProgressBar* exportProgressId_ = nullptr;
};
