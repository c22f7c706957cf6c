/*
 * Keeps the zoom value within its bounds and turns presses and drags into new values. Button steps
 * and the track mapping both end in setFloatValue_, so its clamping holds for each mouse change,
 * and the callers get the value as stored after it. A press on the track sets dragging_, without
 * which mouseDragged reports nothing.
 */
#include "ZoomSliderLogic.h"

#include <algorithm>

namespace fm::look {

void ZoomSliderLogic::setMinValue_(float v)
{
    minValue_m = v;
    if (minValue_m > floatValue_m) {
        floatValue_m = minValue_m;
    }
}

void ZoomSliderLogic::setMaxValue_(float v)
{
    maxValue_m = v;
    if (floatValue_m > maxValue_m) {
        floatValue_m = maxValue_m;
    }
}

void ZoomSliderLogic::setFloatValue_(float v)
{
    floatValue_m = v;
    if (floatValue_m >= maxValue_m) {
        floatValue_m = maxValue_m;
    }
    // Tested last, so the lower bound wins when the bounds cross: min 5, max 3 and v 4 give 3,
    // then 5.
    if (minValue_m >= floatValue_m) {
        floatValue_m = minValue_m;
    }
}

float ZoomSliderLogic::position() const
{
    const float range = maxValue_m - minValue_m;
    if (!(range > 0.0f)) {
        return 0.0f; // no range: the knob at the left
    }
    return std::clamp((floatValue_m - minValue_m) / range, 0.0f, 1.0f);
}

float ZoomSliderLogic::flushPointX(float x)
{
    // x = 72.5 gives t = 0.5, so bounds 0 and 2 give the value 1.
    const float t = std::clamp((x - kKnobStart) / kKnobTravel, 0.0f, 1.0f);
    const float range = maxValue_m - minValue_m;
    setFloatValue_(range > 0.0f ? minValue_m + range * t : minValue_m);
    return floatValue_m;
}

std::optional<float> ZoomSliderLogic::mouseDown(YPoint p)
{
    const float range = maxValue_m - minValue_m;
    // The minus button reaches x = 23 and the track starts at 20, so this order gives the overlap
    // to the button.
    if (kLeftBtnRect.contains(p)) {
        setFloatValue_(floatValue_m - kStep * range);
        return floatValue_m;
    }
    if (kRightBtnRect.contains(p)) {
        setFloatValue_(floatValue_m + kStep * range);
        return floatValue_m;
    }
    if (kInRect.contains(p)) {
        dragging_ = true;
        return flushPointX(static_cast<float>(p.x));
    }
    return std::nullopt;
}

std::optional<float> ZoomSliderLogic::mouseDragged(YPoint p)
{
    if (!dragging_) {
        return std::nullopt;
    }
    return flushPointX(static_cast<float>(p.x));
}

const char* ZoomSliderLogic::knobImageName() const
{
    return dragging_ ? "ZoonProgressBtn2.png" : "ZoonProgressBtn.png";
}

} // namespace fm::look
