#pragma once
// ZoomSliderLogic: the rules of the timeline zoom slider (ZoomBackView), y-up in the
// view's coordinates: a minus button at (7, 1, 16, 16) and a plus button at
// (120, 1, 16, 16) each step 2 % of the range; a drag that starts on the track
// (20, 3, 98, 16) maps x to a value, the knob's centre travelling from x = 35 to 110
// (x = 35 + 75 t). Values are single precision, as the slider reports them.
//
// The setters clamp silently; only mouse changes are reported (the returned values).
// With equal (or crossed) bounds there is no range: the knob sits at the left and the
// value stays at the lower bound.
//
// Threads: GUI thread (a plain value object).

#include "Fenmoor/Source/Control/YUpGeometry.h"

#include <optional>

namespace fm::look {

class ZoomSliderLogic {
public:
    static constexpr YRect kLeftBtnRect {7, 1, 16, 16};
    static constexpr YRect kRightBtnRect {120, 1, 16, 16};
    static constexpr YRect kInRect {20, 3, 98, 16};
    static constexpr float kKnobStart = 35.0f;
    static constexpr float kKnobTravel = 75.0f;
    static constexpr float kStep = 0.02f;

    float minValue_() const { return minValue_m; }
    float maxValue_() const { return maxValue_m; }
    float floatValue_() const { return floatValue_m; }

    // A lower bound above the value raises the value.
    void setMinValue_(float v);
    // An upper bound below the value lowers the value.
    void setMaxValue_(float v);
    // Stored, then at most max, then at least min.
    void setFloatValue_(float v);

    // t in 0..1 of the value within the bounds (0 without a range).
    float position() const;
    // The knob's centre x.
    float knobCentreX() const { return kKnobStart + kKnobTravel * position(); }

    // Maps a track x to a value (clamped) and returns the value to report.
    float flushPointX(float x);

    // A press: a button step (reported), or the start of a drag on the track (the press
    // x is mapped and reported), or nothing.
    std::optional<float> mouseDown(YPoint p);
    // A drag while dragging reports the mapped x; otherwise nothing.
    std::optional<float> mouseDragged(YPoint p);
    void mouseUp() { dragging_ = false; }
    bool isDragging() const { return dragging_; }

    // "ZoonProgressBtn2.png" while a drag that started on the track goes on, else
    // "ZoonProgressBtn.png".
    const char* knobImageName() const;

private:
    float minValue_m = 0.0f;
    float maxValue_m = 1.0f;
    float floatValue_m = 1.0f;
    bool dragging_ = false;
};

} // namespace fm::look
