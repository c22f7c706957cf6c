#pragma once
// FocusRing: the keyboard focus, drawn. A control that Tab reaches (push buttons, pop-ups,
// check boxes, fields, sliders, tables, the drawn controls that take the focus) shows the
// look's focus ring round it (drawFocusRing, through the style's focus frame) while it has
// the focus the keyboard gave it: by Tab, Shift+Tab or a shortcut, or once a key is pressed
// while it has the focus (Tab on a lone control too), so that no key acts on a control the
// person cannot see is the focused one. A control focused by a click, or as its window
// opens, shows no ring until a key is pressed (Qt gives the Tab reason to the control a
// window opens with too: only a focus that comes while a Tab key is down is Tab's); a ring
// comes back with its window when the window is active again, and after the control's
// pop-up closes. Controls that take the focus by a click only (the tracks, the editors'
// frames) show what they act on themselves (a chosen item's frame), and a pop-up's own
// list shows its current row.
//
// One QFocusFrame follows the ringed control: it lies over the control's window (or the
// viewport of the scroll area it is in), grown by kFocusRingMargin round the control, takes
// no mouse events and moves, hides and shows with the control. It is made again when the
// window it lay in has gone.
//
// Threads: GUI thread only. Ownership: the ring belongs to the application.

#include <QObject>
#include <QPointer>

class QApplication;
class QFocusFrame;
class QWidget;

namespace fm::look {

class FocusRing : public QObject {
    Q_OBJECT
public:
    // Follows the application's focus from now on; once per application.
    static void install(QApplication& app);
    // Whether a control with the focus can show the ring (Tab reaches it).
    static bool showsFocusOf(const QWidget* widget);
    // The ring's widget while it shows round a control (null otherwise).
    static QWidget* shownFrame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusRing(QApplication& app);
    // A key event came to `receiver`: when it is the control with the focus, the ring
    // shows round it.
    void keyReached(QObject* receiver);
    // The ring round `control`, or nowhere (null).
    void ring(QWidget* control);

    QPointer<QFocusFrame> frame_;
    // The control that last had the ring, given back when its window or pop-up returns.
    QPointer<QWidget> keyboardFocus_;
    bool tabKeyDown_ = false;
};

} // namespace fm::look
