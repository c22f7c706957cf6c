#include "WheelFocusGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

namespace {

QPointer<WheelFocusGuard> g_guard;

} // namespace

void WheelFocusGuard::install(QApplication& app)
{
    if (g_guard) {
        return;
    }
    g_guard = new WheelFocusGuard(app);
    for (QWidget* widget : QApplication::allWidgets()) {
        guard(widget);
    }
}

WheelFocusGuard::WheelFocusGuard(QApplication& app)
    : QObject(&app)
{
    app.installEventFilter(this);
}

bool WheelFocusGuard::takesTheWheel(const QWidget* widget)
{
    // Scroll bars scroll: they are what the wheel is for.
    return (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSlider*>(widget)
               || qobject_cast<const QAbstractSpinBox*>(widget))
        && !qobject_cast<const QScrollBar*>(widget);
}

void WheelFocusGuard::guard(QWidget* widget)
{
    // Qt::WheelFocus (a pop-up's and a spin box's) would give the focus to whatever the
    // wheel passes.
    if (takesTheWheel(widget) && widget->focusPolicy() == Qt::WheelFocus) {
        widget->setFocusPolicy(Qt::StrongFocus);
    }
}

bool WheelFocusGuard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Wheel || type == QEvent::Polish) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (type == QEvent::Polish) {
            guard(widget);
        } else if (takesTheWheel(widget) && !widget->hasFocus()) {
            // Not delivered to the control; left ignored, it goes on to the parents.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
