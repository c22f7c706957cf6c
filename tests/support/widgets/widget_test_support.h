#pragma once
// Helpers of the window tests: pixels of a grab, y-up clicks, and the X-server check.

#include "Fenmoor/Source/Control/YUpGeometry.h"

#include <QColor>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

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

} // namespace fmtest
