#include "WheelFocusGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

WheelFocusGuard::WheelFocusGuard(QWidget* root)
    : QObject(root)
{ }

bool WheelFocusGuard::takesTheWheel(const QWidget* widget)
{
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSlider*>(widget)
        || qobject_cast<const QAbstractSpinBox*>(widget);
}

WheelFocusGuard* WheelFocusGuard::guard(QWidget* root)
{
    auto* guard = root->findChild<WheelFocusGuard*>(QString(), Qt::FindDirectChildrenOnly);
    if (!guard) {
        guard = new WheelFocusGuard(root);
    }
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Scroll bars scroll; and a pop-up's list is a window of its own, scrolled by the wheel.
        if (!takesTheWheel(w) || qobject_cast<QScrollBar*>(w) || w->window() != root->window()) {
            continue;
        }
        // Qt::WheelFocus (a pop-up's) would give the focus to whatever the wheel passes.
        if (w->focusPolicy() == Qt::WheelFocus) {
            w->setFocusPolicy(Qt::StrongFocus);
        }
        w->removeEventFilter(guard);
        w->installEventFilter(guard);
    }
    return guard;
}

bool WheelFocusGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        auto* control = static_cast<QWidget*>(watched);
        if (!control->hasFocus()) {
            // Not delivered to the control; left ignored, it goes on to the parents.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
