/*
 * Painting helpers shared by the look's controls: gradients, crisp lines in y-up coordinates, text
 * with a soft shadow, three-part controls, tinting and the focus ring. Those that change the
 * painter's pen, font or brush save and restore it, so callers keep their state. The soft shadow
 * is built off screen: the text is drawn in black, its alpha blurred and then coloured, and the
 * result is painted beneath the real text.
 */
#include "LookPaint.h"

#include <QFontMetricsF>
#include <QLinearGradient>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fm::look {

void fillVerticalGradient(QPainter& p, const QRectF& rect, const QColor& top, const QColor& bottom)
{
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(rect, g);
}

void lineYUp(QPainter& p, double viewHeight, YPoint a, YPoint b, const QColor& colour)
{
    if (a.y == b.y) {
        const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
        // A line on the view's top or bottom edge would lie half outside it and show as
        // nothing (or a half-tone row): it is drawn as the edge row inside the view.
        double top = viewHeight - a.y - 0.5;
        // In a view 20 high, y = 20 gives top -0.5, moved to 0, and y = 0 gives 19.5, moved to 19.
        // Lines a full row or more outside are left where they are.
        if (top > -1.0 && top < 0.0) {
            top = 0.0;
        } else if (top > viewHeight - 1.0 && top < viewHeight) {
            top = viewHeight - 1.0;
        }
        p.fillRect(QRectF(x0, top, x1 - x0, 1.0), colour);
        return;
    }
    if (a.x == b.x) {
        const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
        // The larger y becomes the top after the flip: y from 2 to 10 in a view 20 high fills from
        // 10 down to 18.
        p.fillRect(QRectF(a.x - 0.5, viewHeight - y1, 1.0, y1 - y0), colour);
        return;
    }
    p.save();
    p.setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(toQt(a, viewHeight), toQt(b, viewHeight));
    p.restore();
}

namespace {

// Three box-blur passes over the alpha of a premultiplied image (close to a Gaussian
// of the given radius in pixels).
void blurAlpha(QImage& img, int radius)
{
    // Pixels are accessed as QRgb below, so the image must have a 32-bit format.
    if (radius < 1) {
        return;
    }
    const int w = img.width(), h = img.height();
    // Holds a copy of the line's alphas, since the pass overwrites pixels that the moving window
    // still has to subtract. The longer side's length serves both directions.
    std::vector<int> line(static_cast<size_t>(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> QRgb& {
                return reinterpret_cast<QRgb*>(img.scanLine(horizontal ? l : i))[horizontal ? i : l];
            };
            for (int i = 0; i < n; ++i) {
                line[static_cast<size_t>(i)] = qAlpha(at(i));
            }
            int sum = 0;
            for (int i = -radius; i <= radius; ++i) {
                sum += (i >= 0 && i < n) ? line[static_cast<size_t>(i)] : 0;
            }
            for (int i = 0; i < n; ++i) {
                // The divisor is the full window even at the borders, where pixels outside count
                // as 0. With radius 1, alphas 0, 255, 0 become 85, 85, 85. The sum then drops one
                // pixel and gains one, so the cost does not grow with the radius.
                const int a = sum / (2 * radius + 1);
                at(i) = qRgba(0, 0, 0, a);
                const int out = i - radius, in = i + radius + 1;
                sum -= (out >= 0) ? line[static_cast<size_t>(out)] : 0;
                sum += (in < n) ? line[static_cast<size_t>(in)] : 0;
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

} // namespace

void drawShadowedText(QPainter& p, const QPointF& topLeft, const QString& text, const QFont& font,
    const QColor& colour, const QPointF& shadowOffset, double blur, const QColor& shadowColour)
{
    if (text.isEmpty()) {
        return;
    }
    const QFontMetricsF fm(font);
    const QSizeF textSize(fm.horizontalAdvance(text), fm.height());
    if (blur > 0 && shadowColour.alpha() > 0) {
        const qreal dpr = std::max<qreal>(1.0, p.device() ? p.device()->devicePixelRatioF() : 1.0);
        // Room for the blur to spread: three passes of radius r reach 3r pixels. At ratio 1 a blur
        // of 3 gives r = 2 and a reach of 6, and the margin is 5 + 1 = 6.
        const double margin = std::ceil(blur * 1.5) + 1;
        QImage shadow(QSize(int(std::ceil((textSize.width() + 2 * margin) * dpr)),
                          int(std::ceil((textSize.height() + 2 * margin) * dpr))),
            QImage::Format_ARGB32_Premultiplied);
        shadow.setDevicePixelRatio(dpr);
        shadow.fill(Qt::transparent);
        {
            // This painter lives in its own block so that it has finished before blurAlpha writes
            // to the pixels directly.
            QPainter sp(&shadow);
            sp.setFont(font);
            sp.setPen(Qt::black);
            sp.drawText(QPointF(margin, margin + fm.ascent()), text);
        }
        // A blur radius is about twice the standard deviation; three box passes of
        // radius r give a deviation of about r.
        blurAlpha(shadow, int(std::lround(blur * dpr / 2.0)));
        {
            QPainter sp(&shadow);
            // SourceIn keeps the blurred alpha, scaled by the shadow colour's own, and replaces
            // the black with that colour.
            sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            sp.fillRect(QRectF(QPointF(0, 0), QSizeF(shadow.size()) / dpr), shadowColour);
        }
        // Taking the margin off again puts the shadow's text exactly shadowOffset away from the
        // real text.
        p.drawImage(topLeft + shadowOffset - QPointF(margin, margin), shadow);
    } else if (shadowColour.alpha() > 0) {
        p.save();
        p.setFont(font);
        p.setPen(shadowColour);
        p.drawText(topLeft + shadowOffset + QPointF(0, fm.ascent()), text);
        p.restore();
    }
    p.save();
    p.setFont(font);
    p.setPen(colour);
    // drawText expects the baseline, so the ascent is added to get there from the top left corner.
    p.drawText(topLeft + QPointF(0, fm.ascent()), text);
    p.restore();
}

void drawThreePart(
    QPainter& p, const QRectF& rect, const QImage& left, const QImage& fill, const QImage& right)
{
    const double lw = pointSize(left).width(), rw = pointSize(right).width();
    if (!left.isNull()) {
        p.drawImage(QRectF(rect.left(), rect.top(), lw, rect.height()), left);
    }
    if (!right.isNull()) {
        p.drawImage(QRectF(rect.right() - rw, rect.top(), rw, rect.height()), right);
    }
    // Caps keep their width and only stretch in height: caps of 8 and 8 in a rect 40 wide leave 24
    // for the fill. A rect no wider than both caps gets no fill.
    const double fillWidth = rect.width() - lw - rw;
    if (!fill.isNull() && fillWidth > 0) {
        p.drawImage(QRectF(rect.left() + lw, rect.top(), fillWidth, rect.height()), fill);
    }
}

QImage tinted(const QImage& image, const QColor& colour)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    // SourceAtop paints only where the image already has alpha and leaves that alpha as it was, so
    // the shape and its soft edges survive the tint.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(QRectF(QPointF(0, 0), pointSize(out)), colour);
    return out;
}

QColor focusColour()
{
    return QColor(96, 170, 255);
}

void drawFocusRing(QPainter& p, const QRectF& around)
{
    const double half = kFocusRingWidth / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(focusColour(), kFocusRingWidth));
    p.setBrush(Qt::NoBrush);
    // The pen's middle half its width inside the edge: straight runs fill whole pixels.
    p.drawRoundedRect(around.adjusted(half, half, -half, -half), 4, 4);
    p.restore();
}

} // namespace fm::look
