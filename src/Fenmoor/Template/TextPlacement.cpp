/*
 * Converts between the stored fractions of a title's centre and the whole-point origin of its box
 * on the view. originFor turns fractions into an origin and does not clamp; fractionsOf turns a
 * placed box back into fractions and does. The remaining functions supply the sizes and limits
 * used between those two. No state is kept, so each result depends on the arguments alone.
 */
#include "Fenmoor/Template/TextPlacement.h"

#include <Qt>

#include <algorithm>
#include <cmath>

namespace fm::text_placement {

YRect fittedView(const YRect& area, const QSizeF& output)
{
    // Written as !(x > 0) so that a NaN side also leaves here, before the divisions below.
    if (!(output.width() > 0) || !(output.height() > 0) || !(area.width > 0) || !(area.height > 0)) {
        return area;
    }
    const double s = area.width / area.height;
    const double d = output.width() / output.height();
    double w = area.height * d;
    double h = area.height;
    // A relatively wider output is bound by the width: 1920 x 1080 in a 400 x 300 area has d =
    // 1.78 against s = 1.33, which gives 400 x 225 at a y offset of 37.5.
    if (d > s) {
        w = area.width;
        h = area.width / d;
    }
    return {area.x + (area.width - w) / 2, area.y + (area.height - h) / 2, w, h};
}

QSizeF layoutFrame(const QSizeF& output, const QSizeF& view)
{
    return output.width() > 0 && output.height() > 0 ? output : view;
}

double resizeRatio(double viewWidth, double frameWidth)
{
    return frameWidth > 0 ? viewWidth / frameWidth : 1.0;
}

fm::composition::TextLayout titleLayout(
    const QString& text, const QString& family, double points, const QSizeF& frame)
{
    return fm::composition::TextPainter::layoutTitle(
        text, family, points, QPointF(0.5, 0.5), QRectF(QPointF(0, 0), frame));
}

YRect limitRect(const YRect& viewBounds)
{
    return viewBounds;
}

YRect externLimitRect(const YRect& limit, const QSizeF& box)
{
    return limit.insetBy(-box.width() / 2, -box.height() / 2);
}

int64_t integerized(double v)
{
    // The cast truncates toward zero: 2.3 becomes 3, but -2.3 becomes -2, since the remainder -0.3
    // is not above zero.
    const auto whole = static_cast<int64_t>(v);
    return v - static_cast<double>(whole) > 0 ? whole + 1 : whole;
}

QSizeF boxSizeFor(const QSizeF& drawnText)
{
    return QSizeF(std::ceil(drawnText.width()) + 1, std::ceil(drawnText.height()) + 1);
}

YPoint originFor(double fractionX, double fractionY, const YRect& viewBounds, const QSizeF& box)
{
    const double cx = viewBounds.minX() + viewBounds.width * fractionX;
    const double cy = viewBounds.minY() + viewBounds.height * fractionY;
    return {static_cast<double>(integerized(cx - box.width() / 2)),
        static_cast<double>(integerized(cy - box.height() / 2))};
}

std::optional<YPoint> fractionsOf(const YRect& boxFrame, const YRect& viewBounds)
{
    if (!(viewBounds.width > 0) || !(viewBounds.height > 0)) {
        return std::nullopt;
    }
    const YPoint f {(boxFrame.midX() - viewBounds.minX()) / viewBounds.width,
        (boxFrame.midY() - viewBounds.minY()) / viewBounds.height};
    // Tested before the clamp, because std::clamp would let a NaN through and turn an infinity
    // into a plausible 0 or 1.
    if (!std::isfinite(f.x) || !std::isfinite(f.y)) {
        return std::nullopt;
    }
    return YPoint {std::clamp(f.x, 0.0, 1.0), std::clamp(f.y, 0.0, 1.0)};
}

YPoint keyOffset(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Left:
        return {-1, 0};
    case Qt::Key_Right:
        return {1, 0};
    case Qt::Key_Down:
        return {0, -1};
    case Qt::Key_Up:
        return {0, 1};
    default:
        return {0, 0};
    }
}

} // namespace fm::text_placement
