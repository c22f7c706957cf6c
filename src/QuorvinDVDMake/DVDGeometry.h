#pragma once
// Rectangle arithmetic of menu pages. Page and disc rectangles are y-up (origin at the
// bottom left, as the templates give them); QImage and QPainter are y-down. Every
// rectangle crosses between the two through flipRect, never by turning the painter.
//
// Pure functions: any thread.

#include <QRect>
#include <QRectF>
#include <QSizeF>

namespace dvd {

// The same rectangle with its vertical axis turned, inside a picture of that height:
// y' = height - y - h. Its own inverse.
QRectF flipRect(const QRectF& rect, double height);
QRect flipRect(const QRect& rect, int height);

// The source's size fitted whole into the target (scaleRectIn) or covering it
// (scaleRectFull), centred on it. The ratio is figured in single precision and never
// goes below 0.01, so a tiny source is not blown up without bound.
QRectF scaleRectIn(const QRectF& source, const QRectF& target);
QRectF scaleRectFull(const QRectF& source, const QRectF& target);

// A rectangle in points of a page of pageSize, in whole pixels of a picture of
// targetSize: scaled by single-precision factors, rounded outward, clipped to the
// picture and cut to even numbers toward zero. Still y-up. An empty rectangle or one
// outside the picture gives the empty rectangle at 0, 0.
QRect scaleRectFitSize(const QRectF& rect, const QSizeF& pageSize, const QSizeF& targetSize);

} // namespace dvd
