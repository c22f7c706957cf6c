#pragma once
// QtAsker: the asker of the running application, over QMessageBox. Alerts are modal to
// their parent window (a sheet-like window-modal box when a parent is given).
//
// An alert opens over its window: the parent given, else the active window, else the
// application's main window (a window without a frame, the busy sheet, stands for the
// window it covers), as every window opens over its owner (ShownOverOwner). That window
// is on the screen first: an alert asked while it is in the middle of being shown (at the
// start, before the window manager has taken the main window in) waits for it, the event
// loop turning, for a while at most (a window the manager never puts up gets its alert all
// the same). A window the manager keeps off the screen (minimized, on another workspace) is
// not waited for: its alert opens at once. Alerts come one at a time, in the order they were asked: one asked
// while another is up (asked from within the other's wait for its answer) waits until
// that one is answered, so that none opens hidden under another. When the program ends
// (endQuestions), the alert up closes, and it, those waiting and all asked later, of
// every asker, answer their request's onEnd for the rest of the process.
//
// Threads: GUI thread only.

#include "Fenmoor/Source/Control/Asker.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QMessageBox;

namespace fm {

class QtAsker : public Asker {
public:
    explicit QtAsker(QWidget* parent = nullptr)
        : parent_(parent)
    { }
    int ask(const AskRequest& request) override;
    void endQuestions() override;
    // The message box ask() shows, with its buttons in the request's order (the
    // gallery shows it as it is).
    static std::unique_ptr<QMessageBox> makeBox(
        const AskRequest& request, QWidget* parent, QList<QAbstractButton*>* buttons = nullptr);

private:
    // The window an alert of this asker opens over now.
    QWidget* alertWindow() const;
    int show(const AskRequest& request) const;

    QPointer<QWidget> parent_;
};

} // namespace fm
