#pragma once
// visibleBounds: where a picture shows.
//
// The smallest rectangle (rows from the top, as QImage counts them) holding every pixel
// whose alpha is above minAlpha; empty when there is none. The image is 32-bit with alpha
// in the top byte (ARGB32, premultiplied or not). Most rows of a title or a picture laid
// on a transparent canvas are clear: each row is first told clear or not in one pass the
// compiler vectorises, and only a row that shows is searched from both ends.
//
// A plain function of its arguments: any thread may call it.

#include <QImage>
#include <QRect>

namespace fm {

QRect visibleBounds(const QImage& image, int minAlpha = 0);

} // namespace fm
