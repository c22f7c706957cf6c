/*
 * Tests for the unbounded extent by size alone, and mirrors rectangles vertically without moving
 * them sideways.
 */
#include "platform/image/Geometry.h"

#include <limits>

namespace fm {

namespace {
constexpr qreal kHuge = std::numeric_limits<float>::max();
}

QRectF infiniteRect()
{
    return QRectF(-kHuge / 2, -kHuge / 2, kHuge, kHuge);
}

bool isInfiniteRect(const QRectF& rect)
{
    return rect.width() >= kHuge || rect.height() >= kHuge;
}

QRectF flipRectY(const QRectF& rect, qreal containerHeight)
{
    // In a container 100 high, a rectangle at y = 10 and 20 tall lands at y = 70.
    return QRectF(rect.x(), containerHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

} // namespace fm
