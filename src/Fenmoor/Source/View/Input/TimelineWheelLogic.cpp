#include "TimelineWheelLogic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace fm::look {

namespace {

// The turn along one axis: the larger of the two; up and left are positive, as Qt gives
// them, and mean earlier in time.
int dominant(const QPoint& delta)
{
    return std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : delta.x();
}

} // namespace

TimelineWheelLogic::Action TimelineWheelLogic::turn(const Turn& turn, const Zoom& zoom, int notchPixels)
{
    Action action;
    if (turn.zoom) {
        const int delta = dominant(turn.angleDelta);
        if (delta == 0 || !(zoom.maximum > zoom.minimum)) {
            return action;
        }
        const float step
            = kZoomStepOfRange * (zoom.maximum - zoom.minimum) * static_cast<float>(delta) / kNotch;
        const float value = std::clamp(zoom.value + step, zoom.minimum, zoom.maximum);
        if (value != zoom.value) {
            action.zoom = value;
        }
        return action;
    }
    const double distance = turn.pixelDelta.isNull()
        ? static_cast<double>(dominant(turn.angleDelta)) * notchPixels / kNotch
        : static_cast<double>(dominant(turn.pixelDelta));
    pendingScroll_ -= distance;
    const double whole = std::trunc(pendingScroll_);
    pendingScroll_ -= whole;
    action.scrollBy = static_cast<int>(whole);
    return action;
}

} // namespace fm::look
