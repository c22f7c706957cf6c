#include "Fenmoor/Template/TextPlacement.h"

#include <Qt>

#include <cmath>

namespace fm::text_placement {

YRect fittedView(const YRect& area, const QSizeF& output)
{
    if (!(output.width() > 0) || !(output.height() > 0) || !(area.width > 0) || !(area.height > 0)) {
        return area;
    }
    const double s = area.width / area.height;
    const double d = output.width() / output.height();
    double w = area.height * d;
    double h = area.height;
    if (d > s) {
        w = area.width;
        h = area.width / d;
    }
    return {area.x + (area.width - w) / 2, area.y + (area.height - h) / 2, w, h};
}

double resizeRatio(double viewWidth)
{
    return viewWidth / kReferenceWidth;
}

YRect limitRect(const YRect& viewBounds)
{
    return viewBounds.insetBy(kLimitInset, kLimitInset);
}

YRect externLimitRect(const YRect& limit, const QSizeF& box)
{
    return limit.insetBy(-box.width(), -box.height());
}

YRect centreRange(const YRect& limit, const QSizeF& box)
{
    return limit.insetBy(-box.width() / 2, -box.height() / 2);
}

int64_t integerized(double v)
{
    const auto whole = static_cast<int64_t>(v);
    return v - static_cast<double>(whole) > 0 ? whole + 1 : whole;
}

QSizeF boxSizeFor(const QSizeF& drawnText)
{
    return QSizeF(std::ceil(drawnText.width()) + 1, std::ceil(drawnText.height()) + 1);
}

YPoint originFor(double fractionX, double fractionY, const YRect& viewBounds, const QSizeF& box)
{
    const YRect t = centreRange(limitRect(viewBounds), box);
    const double cx = t.minX() + t.width * fractionX;
    const double cy = t.minY() + t.height * fractionY;
    return {static_cast<double>(integerized(cx - box.width() / 2)),
        static_cast<double>(integerized(cy - box.height() / 2))};
}

std::optional<YPoint> fractionsOf(const YRect& boxFrame, const YRect& viewBounds)
{
    const YRect t = centreRange(limitRect(viewBounds), QSizeF(boxFrame.width, boxFrame.height));
    if (!(t.width > 0) || !(t.height > 0)) {
        return std::nullopt;
    }
    const YPoint f {(boxFrame.midX() - t.minX()) / t.width, (boxFrame.midY() - t.minY()) / t.height};
    if (!std::isfinite(f.x) || !std::isfinite(f.y)) {
        return std::nullopt;
    }
    return f;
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
