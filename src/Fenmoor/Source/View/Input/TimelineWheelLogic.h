#pragma once
// TimelineWheelLogic: what a turn of the wheel over the timeline (its tracks and ruler)
// does. The timeline has one axis, time, so every turn moves along it: the wheel, Shift
// with the wheel and a horizontal wheel alike scroll by `notchPixels` a notch (120 eighths
// of a degree), wheel down or right going later in time; a touchpad's pixel distances are
// taken as they come. Ctrl with the wheel zooms instead: a notch up zooms in by a tenth of
// the zoom range, down out, within the range's bounds; a turn that would leave the zoom as
// it is changes nothing.
//
// A high-resolution wheel sends parts of a notch: the scroll keeps the fraction of a pixel
// it could not move yet and adds it to the next turn.
//
// Threads: GUI thread (a plain value object).

#include <QPoint>

#include <optional>

namespace fm::look {

class TimelineWheelLogic {
public:
    static constexpr int kNotch = 120;
    static constexpr float kZoomStepOfRange = 0.1f;

    struct Turn {
        QPoint angleDelta; // eighths of a degree (Qt's QWheelEvent::angleDelta)
        QPoint pixelDelta; // null unless the device reports pixels
        bool zoom = false; // Ctrl held
    };
    struct Zoom {
        float value = 1.0f, minimum = 0.0f, maximum = 1.0f;
    };
    struct Action {
        int scrollBy = 0; // pixels along the timeline, positive to later times
        std::optional<float> zoom; // the new zoom value
    };

    // `notchPixels`: how far one notch scrolls.
    Action turn(const Turn& turn, const Zoom& zoom, int notchPixels);

private:
    double pendingScroll_ = 0.0;
};

} // namespace fm::look
