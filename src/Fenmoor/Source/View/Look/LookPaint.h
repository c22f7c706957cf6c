#pragma once
// LookPaint: the drawing helpers of the application's dark look. The look's colours are
// calibrated greys given as levels (0..1) or fractions of 255; its lines are one point
// wide on half-point y-up coordinates, so that they fall on exact pixel rows at 1x and 2x.
// Views draw through these helpers instead of hard-coding colours and conversions.
//
// Threads: GUI thread (they draw with the caller's painter).

#include "Fenmoor/Source/Control/YUpGeometry.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace fm::look {

// A grey of the given level (0 black .. 1 white) and alpha.
inline QColor grey(double level, double alpha = 1.0)
{
    return QColor::fromRgbF(level, level, level, alpha);
}
// A grey of v/255 exactly.
inline QColor grey255(int v, double alpha = 1.0)
{
    return grey(v / 255.0, alpha);
}

// Fills a rectangle (Qt coordinates) with a vertical two-colour gradient, `top` along its
// top edge and `bottom` along its bottom edge.
void fillVerticalGradient(QPainter& p, const QRectF& rect, const QColor& top, const QColor& bottom);

// A one-point line from `a` to `b`, both y-up in a view of height `viewHeight`.
// Horizontal and vertical lines are filled as one-point-wide rectangles centred on the
// line, so that a line on a half point covers exactly one pixel row at 1x (two at 2x);
// a horizontal line on the view's top or bottom edge is drawn as the edge row inside it.
void lineYUp(QPainter& p, double viewHeight, YPoint a, YPoint b, const QColor& colour);

// Text with a soft shadow: the shadow is the text's own shape blurred by `blur` points,
// drawn `shadowOffset` (Qt coordinates) away, then the text over it. `topLeft` is the
// top-left of the text's line box.
void drawShadowedText(QPainter& p, const QPointF& topLeft, const QString& text, const QFont& font,
    const QColor& colour, const QPointF& shadowOffset, double blur, const QColor& shadowColour = Qt::black);

// A three-part image across `rect` (Qt coordinates): the left cap at its natural width,
// the fill stretched between, the right cap at its natural width; all as high as `rect`.
void drawThreePart(
    QPainter& p, const QRectF& rect, const QImage& left, const QImage& fill, const QImage& right);

// A copy of the image with the colour painted over its whole area in source-atop mode:
// the copy keeps the image's transparency and takes the colour wherever it is opaque.
QImage tinted(const QImage& image, const QColor& colour);

// The keyboard focus: a ring kFocusRingWidth points wide in the focus colour, a light blue
// that stands out on every grey of the look and from the yellow of a chosen timeline item.
// The ring lies around a control, kFocusRingGap points clear of it, so it covers none of
// the control's own drawing: `around` is the control's rectangle grown by
// kFocusRingMargin on every side (the ring fills its outer kFocusRingWidth points).
inline constexpr double kFocusRingWidth = 2.0;
inline constexpr double kFocusRingGap = 1.0;
inline constexpr int kFocusRingMargin = 3; // kFocusRingWidth + kFocusRingGap
QColor focusColour();
void drawFocusRing(QPainter& p, const QRectF& around);

// Size in points of an image that carries its device pixel ratio.
inline QSizeF pointSize(const QImage& image)
{
    return image.isNull() ? QSizeF() : QSizeF(image.size()) / image.devicePixelRatio();
}

} // namespace fm::look
