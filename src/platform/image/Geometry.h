#pragma once
// Rectangle helpers shared by the effect layer, the engine and the views.
//
// The effect layer, like the drawing code it serves, measures in y-up coordinates: the
// origin is the bottom-left corner and y grows upwards. Widgets and QImage rows are
// y-down. flipRectY is the one place where a rectangle crosses between the two.
//
// Plain functions of their arguments: any thread may call them.

#include <QRectF>

namespace fm {

// The extent of an image without bounds (a constant colour): centred on the origin and
// as large as a float can describe, so that any finite rectangle fits inside it.
QRectF infiniteRect();

// True for infiniteRect() and anything at least as wide or as tall, such as the union of
// an infinite extent with a finite one.
bool isInfiniteRect(const QRectF& rect);

// The same rectangle measured from the other edge of a container of the given height:
// y-up to y-down and back (the conversion is its own inverse). The size is unchanged.
QRectF flipRectY(const QRectF& rect, qreal containerHeight);

} // namespace fm
