#pragma once
// A turn of the mouse wheel as the window system delivers it: spontaneous, to the window
// under the pointer, which Qt hands to the widget there and, while it is left ignored, on
// to that widget's parents (a scroll area among them). An event sent to a widget itself
// reaches only that widget, which shows nothing of how the application treats the wheel.
//
// Threads: GUI thread only.

#include <QApplication>
#include <QPoint>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace fmtest {

// `notches` of the wheel (positive away from the person: up) with the pointer at `at`,
// in `widget`'s points; its window must be shown. Whether the event was taken.
inline bool turnWheel(QWidget* widget, QPoint at, int notches)
{
    QWidget* top = widget->window();
    QWindow* handle = top->windowHandle();
    if (!handle) {
        return false;
    }
    const QPoint inWindow = widget->mapTo(top, at);
    QWheelEvent wheel(QPointF(inWindow), QPointF(top->mapToGlobal(inWindow)), QPoint(),
        QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    return qApp->notify(handle, &wheel);
}

// The same at the middle of `widget`.
inline bool turnWheel(QWidget* widget, int notches)
{
    return turnWheel(widget, widget->rect().center(), notches);
}

} // namespace fmtest
