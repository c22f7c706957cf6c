// The clamp and the drag of a view kept inside a limit rectangle.
#include "Fenmoor/Motion/LimitedDragging.h"

#include <gtest/gtest.h>

using fm::YPoint;
using fm::YRect;

// Checks the clamp as a pure function and the drag as a small state machine: mouseDown stores the
// point and the frame, mouseDragged derives a frame from them, and mouseUp clears both.
TEST(LimitedDragging, ClampPutsEachEdgeOnTheLimitAndRightTopWin)
{
    const YRect limit {10, 20, 100, 50};
    struct Case {
        const char* what;
        YRect frame;
        YPoint origin;
    } cases[] = {
        {"inside stays", {30, 30, 20, 10}, {30, 30}},
        {"past the left edge", {-40, 30, 20, 10}, {10, 30}},
        {"past the bottom edge", {30, -5, 20, 10}, {30, 20}},
        {"past the right edge", {200, 30, 20, 10}, {90, 30}},
        {"past the top edge", {30, 90, 20, 10}, {30, 60}},
        {"wider than the limit: right edges meet", {-50, 30, 140, 10}, {-30, 30}},
        {"taller than the limit: top edges meet", {30, 0, 20, 80}, {30, -10}},
    };
    // The limit spans x 10 to 110 and y 20 to 70, so a frame 20 wide stops at 110 - 20 = 90, and
    // one 140 wide starts at -30.
    for (const Case& c : cases) {
        const YPoint o = fm::clampedOrigin(c.frame, limit);
        EXPECT_EQ(o, c.origin) << c.what;
    }
}

TEST(LimitedDragging, ZeroLimitPinsToItsOriginMinusTheSize)
{
    EXPECT_EQ(fm::clampedOrigin({25, -3, 0, 0}, {}), (YPoint {0, 0}));
    EXPECT_EQ(fm::clampedOrigin({25, -3, 8, 6}, {}), (YPoint {-8, -6}));
}

TEST(LimitedDragging, EachStepIsMeasuredFromTheMouseDownPoint)
{
    fm::LimitedDragging drag;
    drag.mouseDown({100, 100}, {10, 10, 20, 20});
    ASSERT_TRUE(drag.mouseDragged({105, 98}).has_value());
    EXPECT_EQ(*drag.mouseDragged({105, 98}), (YRect {15, 8, 20, 20}));
    // 10 - 10 and 10 + 30: the step to {105, 98} before it leaves no trace.
    EXPECT_EQ(*drag.mouseDragged({90, 130}), (YRect {0, 40, 20, 20}));
    drag.mouseUp();
    EXPECT_EQ(drag.rctDragStartRect, YRect {});
    EXPECT_EQ(drag.pntDragStartPoint, YPoint {});

    drag.bCanDragNow = false;
    drag.mouseDown({1, 1}, {10, 10, 20, 20});
    // With dragging off, mouseDown stored nothing to measure from.
    EXPECT_FALSE(drag.mouseDragged({5, 5}).has_value());
    EXPECT_EQ(drag.rctDragStartRect, YRect {});
}
