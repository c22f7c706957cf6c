#pragma once
// WheelFocusGuard: the wheel scrolls; it changes a value only where the person chose to.
// A pop-up, slider or spin box changes by the wheel only once the person has clicked it
// (or tabbed to it): a person turning the wheel to scroll a long panel, or the media
// area over the audio editor, never changes a value that happens to pass under the
// pointer. One guard serves the whole application (install()): every such control takes
// the focus by click or Tab only, never by the wheel passing over it, and a wheel over
// one without the focus goes on to its parents, the scroll area among them, as if the
// control were not there.
//
// Qt passes a spontaneous wheel event that a widget leaves ignored on to its parent; the
// guard, an event filter on the application, ignores it for the control. Controls are
// set to Qt::StrongFocus as they are polished (before they first show), since Qt gives
// a control of Qt::WheelFocus the focus before any filter sees the wheel.
//
// Threads: GUI thread only. Ownership: the guard belongs to the application.

#include <QObject>

class QApplication;
class QWidget;

class WheelFocusGuard : public QObject {
    Q_OBJECT
public:
    // Guards every control of the application from now on (and those made already);
    // once per application.
    static void install(QApplication& app);
    // Whether the wheel changes this kind of control (pop-ups, sliders, spin boxes).
    static bool takesTheWheel(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelFocusGuard(QApplication& app);
    // A control the wheel could change: focus by click or Tab only.
    static void guard(QWidget* widget);
};
