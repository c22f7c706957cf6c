#pragma once
// LimitedDragging: the rules of a view the person drags inside a limit rectangle, kept
// apart from the widget so they can be tested without a window. The limit and the
// frames are in the y-up coordinates of the view's parent.
//
// Threads: plain values; used on the GUI thread by LimitedDraggingView.

#include "Fenmoor/Source/Control/YUpGeometry.h"

#include <optional>

namespace fm {

// The origin a frame takes when clamped into a limit: left and bottom first, then right
// and top, so a frame wider (taller) than its limit ends with its right (top) edge on
// the limit's and its left (bottom) edge outside it. Only the origin changes.
YPoint clampedOrigin(const YRect& frame, const YRect& limit);

class LimitedDragging {
public:
    YRect rctLimitedRect;
    bool bCanDragNow = true;
    YPoint pntDragStartPoint; // window coordinates (only differences are used)
    YRect rctDragStartRect;

    // Remembers where the drag starts; nothing while dragging is off.
    void mouseDown(const YPoint& windowPoint, const YRect& frame);
    // The frame the drag proposes now: the frame at mouse-down moved by the mouse's
    // distance from the mouse-down point (not from the previous step). Nothing while
    // dragging is off.
    std::optional<YRect> mouseDragged(const YPoint& windowPoint) const;
    void mouseUp();
};

} // namespace fm
