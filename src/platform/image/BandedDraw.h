#pragma once
// drawImageInBands: QPainter::drawImage(at, image) for the effect layer's common case
// (a premultiplied layer laid source-over at whole-pixel offsets onto a premultiplied
// picture), done in bands of rows on every core. The painter draws it on one thread.
//
// The blend is the painter's own formula, so the pixels are the same either way:
// opaque source pixels replace, transparent ones leave the target, others give
// s + d (255 - alpha of s) / 255, rounded as the painter rounds.
//
// Threads: any thread, with a painter it owns. Failure: none; whatever the fast path
// cannot do (a clip, an opacity, a transform, another format) goes through the painter.

#include <QImage>
#include <QPainter>
#include <QPoint>

namespace fm::detail {

void drawImageInBands(QPainter& painter, QPoint at, const QImage& image);

} // namespace fm::detail
