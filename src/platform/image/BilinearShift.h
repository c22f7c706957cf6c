#pragma once
// Drawing a raster moved by a fraction of a pixel. QPainter rounds pure translations to
// whole pixels, which makes a slow pan step instead of glide; this path interpolates
// instead. Edge pixels blend with transparency, as area coverage would give.
//
// A plain function: any thread may call it.

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>

namespace fm::detail {

// src (Format_ARGB32_Premultiplied) with its top-left corner at `position` in device
// pixels, interpolated bilinearly, cut to `clip`. Returns the covered pixels and sets
// *topLeft to where they go; a null image when nothing of src falls inside clip.
QImage shiftSubPixel(const QImage& src, QPointF position, const QRect& clip, QPoint* topLeft);

} // namespace fm::detail
