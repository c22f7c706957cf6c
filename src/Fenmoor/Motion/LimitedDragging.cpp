/*
 * Turns mouse positions into proposed frames and clamps a frame's origin into a limit; mouseDown
 * must come before mouseDragged, which measures from the stored start.
 */
#include "Fenmoor/Motion/LimitedDragging.h"

namespace fm {

// With a limit from 0 to 100, a frame at 90 that is 20 wide reaches 110, so x becomes 80.
YPoint clampedOrigin(const YRect& frame, const YRect& limit)
{
    double x = frame.x;
    double y = frame.y;
    if (limit.x > x)
        x = limit.x;
    if (limit.y > y)
        y = limit.y;
    if (x + frame.width > limit.x + limit.width)
        x = limit.x + limit.width - frame.width;
    if (y + frame.height > limit.y + limit.height)
        y = limit.y + limit.height - frame.height;
    return {x, y};
}

void LimitedDragging::mouseDown(const YPoint& windowPoint, const YRect& frame)
{
    if (!bCanDragNow)
        return;
    pntDragStartPoint = windowPoint;
    rctDragStartRect = frame;
}

std::optional<YRect> LimitedDragging::mouseDragged(const YPoint& windowPoint) const
{
    if (!bCanDragNow)
        return std::nullopt;
    const double dx = windowPoint.x - pntDragStartPoint.x;
    const double dy = windowPoint.y - pntDragStartPoint.y;
    return rctDragStartRect.offsetBy(dx, dy);
}

// If dragging was switched off during the drag, the start values stay until the next mouseDown
// replaces them.
void LimitedDragging::mouseUp()
{
    if (!bCanDragNow)
        return;
    pntDragStartPoint = {};
    rctDragStartRect = {};
}

} // namespace fm
