#pragma once
// Helpers of the window tests: pixels of a grab, y-up clicks, and the X-server check.

#include "Fenmoor/Source/Control/YUpGeometry.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace fmtest {

// True in an X-server test executable running with a DISPLAY (under xvfb-run).
bool xserverAvailable();

#define FM_REQUIRE_XSERVER()                                                                                 \
    do {                                                                                                     \
        if (!fmtest::xserverAvailable()) {                                                                   \
            GTEST_SKIP() << "needs an X server: run under xvfb-run (./test.sh does)";                        \
        }                                                                                                    \
    } while (0)

// The widget's pixels at 1x as an ARGB32 image (what a person sees of it).
inline QImage grabImage(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The grey level (0..255) of a pixel: its red channel.
inline int greyAt(const QImage& img, int x, int y)
{
    return qRed(img.pixel(x, y));
}

// A click (press and release) at a y-up point of the widget.
inline void clickYUp(QWidget& w, fm::YPoint p, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseClick(&w, Qt::LeftButton, mods, fm::toQt(p, w.height()).toPoint());
}

// The xdotool arguments of a real drag: the mouse to `from`, pressed, moved to `to` in
// `steps` steps past the drag distance, and released there, with short pauses so that
// the drag's own event loop sees every step.
inline QStringList xdotoolDragArgs(QPoint from, QPoint to, int steps = 8)
{
    QStringList args {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
        QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousedown"), QStringLiteral("1"),
        QStringLiteral("sleep"), QStringLiteral("0.2")};
    for (int step = 1; step <= steps; ++step) {
        const QPoint p = from + (to - from) * step / steps;
        args << QStringLiteral("mousemove") << QString::number(p.x()) << QString::number(p.y())
             << QStringLiteral("sleep") << QStringLiteral("0.1");
    }
    args << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup")
         << QStringLiteral("1");
    return args;
}

// Whether a colour is within a few levels of another in every channel.
inline bool nearColour(const QColor& got, const QColor& want, int levels = 12)
{
    return std::abs(got.red() - want.red()) <= levels && std::abs(got.green() - want.green()) <= levels
        && std::abs(got.blue() - want.blue()) <= levels;
}

// How many sides of `control` (a rectangle in the grabbed widget's points) show the focus
// ring in `shot` (a grab, at the device pixel ratio it carries): the middle pixel of each
// side, kFocusRingMargin - 1 points out, is the focus colour (within a few levels).
inline int focusRingSides(const QImage& shot, const QRect& control, const QColor& focus)
{
    const qreal dpr = shot.devicePixelRatio();
    const int out = 2; // the middle of the ring, which lies 1 to 3 points outside
    const QPoint c = control.center();
    const QPoint sides[] = {{c.x(), control.top() - out}, {c.x(), control.bottom() + out},
        {control.left() - out, c.y()}, {control.right() + out, c.y()}};
    int shown = 0;
    for (const QPoint& p : sides) {
        const QPoint d(static_cast<int>(p.x() * dpr), static_cast<int>(p.y() * dpr));
        if (!shot.rect().contains(d)) {
            continue;
        }
        shown += nearColour(shot.pixelColor(d), focus);
    }
    return shown;
}

// The pixels of `shot` that have the focus colour (within a few levels).
inline int focusColouredPixels(const QImage& shot, const QColor& focus)
{
    int n = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            n += nearColour(shot.pixelColor(x, y), focus);
        }
    }
    return n;
}

} // namespace fmtest
