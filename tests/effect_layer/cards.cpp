/*
 * Draws small test pictures and measures rendered ones, so that tests can compare positions and
 * colours as numbers. The pictures are premultiplied ARGB32. Image rows count down from the top
 * while the measurements count up from the bottom, so the readers flip y using the rectangle that
 * was rendered. Nothing is shared between calls.
 */
#include "effect_layer/cards.h"

#include <QPainter>

#include <cmath>
#include <limits>
#include <random>

namespace fmtest {

QImage solidImage(int w, int h, QRgb color)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // The fill happens in the straight format and is converted afterwards; filling a premultiplied
    // image would store the colour unconverted.
    img.fill(color);
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage noisePicture(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int pick = int(rng() % 4);
            const int a = pick == 0 ? 0 : pick == 1 ? 255 : int(rng() % 256);
            // A colour channel may not exceed alpha in a premultiplied pixel, so the draw is
            // limited to 0..a.
            auto c = [&] { return a == 0 ? 0 : int(rng() % unsigned(a + 1)); };
            // Separate declarators fix the order of the draws. As function arguments their order
            // would be open, and one seed could give different pictures.
            const int r = c(), g = c(), b = c();
            row[x] = qRgba(r, g, b, a);
        }
    }
    return img;
}

QImage markedCard()
{
    QImage card = solidImage(40, 30, qRgb(128, 128, 128));
    QPainter p(&card);
    // y-up 22..26 is rows 30 - 26 = 4 to 30 - 22 = 8 from the top.
    p.fillRect(QRect(4, 4, 4, 4), QColor(255, 0, 0));
    return card;
}

QPointF redCentroid(const QImage& rendered, const QRectF& rect)
{
    const qreal sx = rect.width() / rendered.width(), sy = rect.height() / rendered.height();
    double sum = 0, cx = 0, cy = 0;
    for (int y = 0; y < rendered.height(); ++y) {
        for (int x = 0; x < rendered.width(); ++x) {
            const QRgb p = rendered.pixel(x, y);
            const double weight = std::max(0, qRed(p) - qGreen(p)) / 255.0;
            if (weight <= 0.05) {
                continue;
            }
            sum += weight;
            cx += weight * (rect.x() + (x + 0.5) * sx);
            // The 0.5 takes the pixel's centre. For the marked card at its own size, rows 4 to 7
            // average 6 from the top, which gives 30 - 6 = 24.
            cy += weight * (rect.y() + rect.height() - (y + 0.5) * sy);
        }
    }
    if (sum == 0) {
        return {std::numeric_limits<qreal>::quiet_NaN(), std::numeric_limits<qreal>::quiet_NaN()};
    }
    return {cx / sum, cy / sum};
}

QRectF opaqueBounds(const QImage& rendered, const QRectF& rect)
{
    int left = rendered.width(), right = -1, top = rendered.height(), bottom = -1;
    for (int y = 0; y < rendered.height(); ++y) {
        for (int x = 0; x < rendered.width(); ++x) {
            if (qAlpha(rendered.pixel(x, y)) > 127) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return {};
    }
    const qreal sx = rect.width() / rendered.width(), sy = rect.height() / rendered.height();
    // The lowest row's bottom edge is the y origin: rows 4 to 7 of 30 give y = 30 - 8 = 22 and
    // height 4.
    return QRectF(rect.x() + left * sx, rect.y() + rect.height() - (bottom + 1) * sy, (right - left + 1) * sx,
        (bottom - top + 1) * sy);
}

QRgb pixelAt(const QImage& rendered, const QRectF& rect, int x, int y)
{
    const int col = x - int(rect.x());
    // With a 30 high rectangle at 0, y = 24 lies in row 30 - 1 - 24 = 5.
    const int row = int(rect.y() + rect.height()) - 1 - y;
    return rendered.pixel(col, row);
}

QRgb straight(QRgb p)
{
    return qUnpremultiply(p);
}

} // namespace fmtest
