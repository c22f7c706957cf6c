#pragma once
// WheelFocusGuard: in a panel that scrolls, the wheel scrolls the panel. A pop-up, slider
// or spin box changes by the wheel only once the person has clicked it (or tabbed to it):
// a person turning the wheel to scroll a long panel never changes a value that happens to
// pass under the pointer. guard(root) makes every such control under `root` take the focus
// by click or Tab only (not by the wheel), and lets a wheel over one without the focus go
// on to its parents, the scroll area among them, as if the control were not there.
//
// Qt passes a spontaneous wheel event that a widget leaves ignored on to its parent; the
// guard, an event filter, ignores it for the control. One guard (a child of `root`) serves
// every control under it; guarding a root again takes in controls made since.
//
// Threads: GUI thread only. Ownership: the guard belongs to `root`.

#include <QObject>

class QWidget;

class WheelFocusGuard : public QObject {
    Q_OBJECT
public:
    static WheelFocusGuard* guard(QWidget* root);
    // Whether the wheel changes this kind of control (pop-ups, sliders, spin boxes).
    static bool takesTheWheel(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelFocusGuard(QWidget* root);
};
