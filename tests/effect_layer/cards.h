#pragma once
// Test cards for the effect layer, drawn with QImage at test time, and readers that turn
// rendered pixels back into y-up measurements.

#include "platform/image/EffectImage.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QRgb>

namespace fmtest {

// A w x h image filled with one straight (not premultiplied) colour.
QImage solidImage(int w, int h, QRgb color);

// A 40 x 30 grey card with a 4 x 4 red marker near its top-left corner: in y-up
// coordinates the marker covers x 4..8, y 22..26 (centre (6, 24)).
QImage markedCard();
inline constexpr QPointF kMarkerCentre {6, 24};

// The weighted centre, in the y-up coordinates of `rect`, of the rendered pixels that
// are strongly red (red well above green); (NaN, NaN) when there are none.
QPointF redCentroid(const QImage& rendered, const QRectF& rect);

// The y-up bounding rectangle of the rendered pixels with alpha above half.
QRectF opaqueBounds(const QImage& rendered, const QRectF& rect);

// The pixel of a render at y-up integer coordinates (x, y) of `rect` (one pixel per unit).
QRgb pixelAt(const QImage& rendered, const QRectF& rect, int x, int y);

// Valid premultiplied pixels of every kind: transparent, opaque and translucent, drawn
// at random from `seed`.
QImage noisePicture(int w, int h, unsigned seed);

// Straight colour of a premultiplied pixel.
QRgb straight(QRgb premultiplied);

} // namespace fmtest
