#pragma once
// Test pictures and frames for the frame effect pipeline, drawn at test time, and
// readers that turn rendered pixels back into y-up measurements.

#include "QuorvinMedia/core/ff_ptr.h"
#include "platform/image/EffectImage.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QRgb>

namespace efftest {

// A w x h opaque picture of one colour.
QImage solid(int w, int h, QColor color);

// The picture rendered over rect, one pixel per unit (premultiplied ARGB32).
QImage render(const fm::EffectImage& picture, const QRectF& rect);
// The pixel at the y-up integer position (x, y) of a render of (0, 0, w, h).
QRgb at(const QImage& rendered, int x, int y);

// The y-up bounding box of the pixels whose red, green or blue is above `level`;
// empty when there are none.
QRectF brightBounds(const QImage& rendered, int level = 128);

// A decoded frame holding a copy of the picture, in RGBA or YUV 4:2:0 (through
// libswscale, video range, with the matrix given, tagged with it unless told not to;
// compare with a tolerance).
ff::Frame rgbaFrame(const QImage& picture);
ff::Frame yuvFrame(const QImage& picture, AVColorSpace matrix = AVCOL_SPC_SMPTE170M, bool tagged = true);

// Largest per-channel difference between two colours.
int channelDistance(QRgb a, QRgb b);

} // namespace efftest
