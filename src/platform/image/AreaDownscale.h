#pragma once
// Area-filter reduction of a raster by powers of two, for the effect layer's cache of
// pre-scaled pictures. Each halving averages 2 x 2 (or 2 x 1) blocks of premultiplied
// pixels, so the result is the box average of 2^log2x x 2^log2y blocks: no ringing and
// no colour shift. An odd last column or row is averaged with itself.
//
// A plain function: any thread may call it. Returns a null image for a null input.

#include <QImage>

namespace fm::detail {

// src must be Format_ARGB32_Premultiplied; the result is too.
QImage areaDownscale(const QImage& src, int log2x, int log2y);

} // namespace fm::detail
