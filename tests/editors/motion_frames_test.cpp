// The rules of the motion frames: the mapping to and from the model's states, the
// gestures, the keys and the cursor zones.
#include "Fenmoor/Motion/MotionFrames.h"

#include <gtest/gtest.h>

#include <cmath>

using fm::MotionFrames;
using fm::YPoint;
using fm::YRect;

namespace {

// A 16:9 output over a 4:3 picture shown at (100, 50, 400, 300) in a 600 x 400 view.
MotionFrames framesOnPicture(QSizeF output = {1280, 720})
{
    // The picture sits centred in the view: 100 + 400 + 100 = 600 across and 50 + 300 + 50 = 400
    // up. Its centre is therefore (300, 200).
    MotionFrames f;
    f.szDisplaySize = output;
    f.rctWatchedFrame = {100, 50, 400, 300};
    f.viewWidth = 600;
    f.viewHeight = 400;
    return f;
}

} // namespace

TEST(MotionFrames, StateToFrameToStateIsExactOverAGridBothBases)
{
    for (bool small : {true, false}) {
        MotionFrames f = framesOnPicture();
        f.bSmall = small;
        const YRect base = f.baseFrame();
        // The base frame is output-shaped and inside (small) or around the picture.
        EXPECT_NEAR(base.width / base.height, 16.0 / 9.0, 1e-12);
        // With small the output shape is fitted to the picture's width, giving 400 x 225; without
        // it to the height, giving about 533.3 x 300. The fitted side is compared exactly, the
        // other one through the ratio.
        EXPECT_DOUBLE_EQ(small ? base.width : base.height, small ? 400 : 300);
        for (int i = 0; i < 9; ++i) {
            for (int j = 0; j < 9; ++j) {
                for (int k = 0; k < 5; ++k) {
                    // Positions run from -2 to 2, well outside the picture, and zooms from 0.25 to
                    // 2.65. A mapping that clamped one of these 405 states would not give it back.
                    const _MotionStatus_ s {-2 + 0.5 * i, -2 + 0.5 * j, 0.25 + 0.6 * k};
                    f.updateWithMotionStatus(s, {0, 0, 1});
                    const _MotionStatus_ back
                        = MotionFrames::statusFromFrame(f.rctStartFrame, f.rctWatchedFrame, base);
                    EXPECT_NEAR(back.dXRatio, s.dXRatio, 1e-12);
                    EXPECT_NEAR(back.dYRatio, s.dYRatio, 1e-12);
                    EXPECT_NEAR(back.dZoomRatio, s.dZoomRatio, 1e-12);
                }
            }
        }
        // {0, 0, 1} is the base frame itself; +1 x puts the centre on the picture's right edge.
        f.updateWithMotionStatus({0, 0, 1}, {1, -1, 1});
        EXPECT_EQ(f.rctStartFrame, base);
        EXPECT_DOUBLE_EQ(f.rctEndFrame.midX(), 500);
        // Half the picture's height is 150, so a y of -1 takes the centre from 200 down to 50, the
        // picture's lower edge: y grows upward here.
        EXPECT_DOUBLE_EQ(f.rctEndFrame.midY(), 50);
    }
}

TEST(MotionFrames, NoMappingWithoutAUsablePicture)
{
    const YRect picture {0, 0, 400, 300};
    // The good picture is a control: without it a canMapStatus that refused everything would pass
    // the loop below.
    EXPECT_TRUE(MotionFrames::canMapStatus(picture, MotionFrames::baseFrame(picture, 16.0 / 9, true)));
    // An empty rectangle, a zero height, a negative width and a width that is not a number. NaN
    // needs its own case because ordered comparisons with it are false, so a test such as width <=
    // 0 lets it through.
    for (const YRect& w : {YRect {}, YRect {0, 0, 400, 0}, YRect {0, 0, -4, 3}, YRect {0, 0, NAN, 3}}) {
        EXPECT_FALSE(MotionFrames::canMapStatus(w, MotionFrames::baseFrame(w, 16.0 / 9, true)));
    }
}

TEST(MotionFrames, ResizeBelowTheMinimumGivesAShorterSideOfExactly12AtTheRatio)
{
    // Both orientations are needed because the minimum applies to the shorter side: landscape ends
    // at about 21.33 x 12, portrait at 12 x 21.33.
    for (const QSizeF output : {QSizeF(1280, 720), QSizeF(720, 1280)}) {
        MotionFrames f = framesOnPicture(output);
        f.updateWithMotionStatus({0, 0, 0.5}, {0, 0, 1});
        const double r = output.width() / output.height();
        const YRect start = f.rctStartFrame;
        // Grab the right band (horizontal distance) and drag to the centre: width 0.
        f.mouseDown({start.maxX() - 2, start.midY()});
        ASSERT_EQ(f.enumDragFrameType, MotionFrames::kResizeHorizontal);
        f.mouseDragged({start.midX() + 1, start.midY()});
        const YRect got = f.rctStartFrame;
        EXPECT_DOUBLE_EQ(std::min(got.width, got.height), 12);
        EXPECT_NEAR(got.width / got.height, r, 1e-12);
        EXPECT_NEAR(got.midX(), start.midX(), 1e-9);
        EXPECT_NEAR(got.midY(), start.midY(), 1e-9);
    }
}

TEST(MotionFrames, ADragFarPastEachEdgeLeaves6PtInside)
{
    struct Case {
        const char* what;
        YPoint to;
        // Gives the length of the frame still inside the view, measured from the edge it was
        // pushed past: maxX for the left, viewWidth - minX for the right.
        double (*inside)(const YRect&, const MotionFrames&);
    } cases[] = {
        {"left", {-5000, 200}, [](const YRect& r, const MotionFrames&) { return r.maxX(); }},
        {"right", {5000, 200}, [](const YRect& r, const MotionFrames& f) { return f.viewWidth - r.minX(); }},
        {"bottom", {300, -5000}, [](const YRect& r, const MotionFrames&) { return r.maxY(); }},
        {"top", {300, 5000}, [](const YRect& r, const MotionFrames& f) { return f.viewHeight - r.minY(); }},
    };
    for (const Case& c : cases) {
        MotionFrames f = framesOnPicture();
        f.updateWithMotionStatus({0, 0, 0.5}, {0, 0, 1});
        const YRect before = f.rctStartFrame;
        f.mouseDown({before.midX(), before.midY()});
        ASSERT_EQ(f.enumDragFrameType, MotionFrames::kMove);
        // The case's point is added to the frame's centre, so it is an offset and not a place. Its
        // smaller part, 300 or 200, puts the centre on the view's border with half the frame still
        // showing, so just the named edge limits the move.
        f.mouseDragged({before.midX() + c.to.x, before.midY() + c.to.y});
        EXPECT_DOUBLE_EQ(c.inside(f.rctStartFrame, f), 6) << c.what;
        EXPECT_DOUBLE_EQ(f.rctStartFrame.width, before.width) << c.what;
        const MotionFrames::Reports up = f.mouseUp();
        EXPECT_TRUE(up.updateStatus) << c.what;
    }
}

TEST(MotionFrames, KeysResizeByTheRatioStepAndMoveByOnePoint)
{
    // Expected changes of the end frame's size and origin. The shorter side changes by 2 and the
    // longer by 2 * 1280 / 720, about 3.56; the origin moves the other way by half of each, 1 and
    // about 1.78, so the centre stays.
    struct Case {
        QSizeF output;
        MotionFrames::Key key;
        double dw, dh, dx, dy;
    } cases[] = {
        {{720, 1280}, MotionFrames::Key::Equal, 2, 2 * 1280.0 / 720, -1, -1280.0 / 720},
        {{1280, 720}, MotionFrames::Key::Equal, 2 * 1280.0 / 720, 2, -1280.0 / 720, -1},
        {{1280, 720}, MotionFrames::Key::Minus, -2 * 1280.0 / 720, -2, 1280.0 / 720, 1},
        {{1280, 720}, MotionFrames::Key::Left, 0, 0, -1, 0},
        {{1280, 720}, MotionFrames::Key::Up, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        MotionFrames f = framesOnPicture(c.output);
        f.updateWithMotionStatus({0, 0, 1}, {0, 0, 1});
        f.enumMotionFrameType = MotionFrames::kEnd;
        f.bIsCustomStatus = false;
        const YRect before = f.rctEndFrame;
        const MotionFrames::Reports r = f.keyDown(c.key);
        EXPECT_TRUE(r.customStatus && r.updateStatus);
        EXPECT_FALSE(f.bIsCustomStatus); // a key reports a hand edit but leaves the flag
        EXPECT_NEAR(f.rctEndFrame.width - before.width, c.dw, 1e-9);
        EXPECT_NEAR(f.rctEndFrame.height - before.height, c.dh, 1e-9);
        EXPECT_NEAR(f.rctEndFrame.x - before.x, c.dx, 1e-9);
        EXPECT_NEAR(f.rctEndFrame.y - before.y, c.dy, 1e-9);
        // Both frames began at {0, 0, 1}, so the end frame's old rectangle is also the start
        // frame's.
        EXPECT_EQ(f.rctStartFrame, before); // the other frame stays
    }
}

TEST(MotionFrames, CoincidentFramesArrowRightClickTogglesDragMovesTheSelected)
{
    MotionFrames f = framesOnPicture();
    f.updateWithMotionStatus({0, 0, 0.5}, {0, 0, 0.5});
    f.makeArrowVector();
    // With equal centres there is no direction to scale, so the arrow falls back to its full
    // length of 5 pointing left.
    EXPECT_EQ(f.szArrowVector, (YPoint {-5, 0}));

    const YPoint centre {f.rctStartFrame.midX(), f.rctStartFrame.midY()};
    ASSERT_EQ(f.enumMotionFrameType, MotionFrames::kStart);
    // Each click is a press and release with no drag between. The odd number of clicks leaves the
    // end frame selected for the drag below.
    for (int expected : {MotionFrames::kEnd, MotionFrames::kStart, MotionFrames::kEnd}) {
        f.mouseDown(centre);
        f.mouseUp();
        EXPECT_EQ(f.enumMotionFrameType, expected);
    }
    // The end frame is selected: a drag in the overlap moves it, not the start frame.
    const YRect start = f.rctStartFrame;
    f.mouseDown(centre);
    f.mouseDragged({centre.x + 20, centre.y + 10});
    f.mouseUp();
    // A drag must not count as a toggling click, or its release would hand the selection back to
    // the start frame.
    EXPECT_EQ(f.enumMotionFrameType, MotionFrames::kEnd);
    EXPECT_EQ(f.rctStartFrame, start);
    EXPECT_EQ(f.rctEndFrame, start.offsetBy(20, 10));
    f.makeArrowVector();
    // The end frame now lies (20, 10) from the start, a distance of about 22.36; scaled to length
    // 5 the arrow is about (-4.47, -2.24).
    EXPECT_NEAR(std::hypot(f.szArrowVector.x, f.szArrowVector.y), 5, 1e-12);
    EXPECT_LT(f.szArrowVector.x, 0); // from the end toward the start
}

TEST(MotionFrames, SixPointsOutsideGrabsOnlyTheSelectedFrame)
{
    MotionFrames f = framesOnPicture();
    // Half the picture's width is 200, so the centres lie at x = 200 and x = 400.
    f.updateWithMotionStatus({-0.5, 0, 0.4}, {0.5, 0, 0.4}); // apart, start selected
    f.bIsCustomStatus = false;
    const YRect start = f.rctStartFrame;
    const YRect end = f.rctEndFrame;

    // 5 pt left of the selected start frame: a horizontal resize of it.
    f.mouseDown({start.minX() - 5, start.midY()});
    EXPECT_TRUE(f.bIsValidAction);
    EXPECT_EQ(f.enumDragFrameType, MotionFrames::kResizeHorizontal);
    const MotionFrames::Reports first = f.mouseDragged({start.minX() - 25, start.midY()});
    EXPECT_TRUE(first.customStatus);
    EXPECT_FALSE(f.mouseDragged({start.minX() - 26, start.midY()}).customStatus); // once
    EXPECT_GT(f.rctStartFrame.width, start.width);
    f.mouseUp();

    // 5 pt right of the unselected end frame: nothing starts, nothing is reported.
    const YRect startNow = f.rctStartFrame;
    f.mouseDown({end.maxX() + 5, end.midY()});
    EXPECT_FALSE(f.bIsValidAction);
    const MotionFrames::Reports drag = f.mouseDragged({end.maxX() + 50, end.midY()});
    EXPECT_FALSE(drag.customStatus || drag.updateStatus);
    EXPECT_FALSE(f.mouseUp().updateStatus);
    EXPECT_EQ(f.rctEndFrame, end);
    EXPECT_EQ(f.rctStartFrame, startNow);
    EXPECT_EQ(f.enumMotionFrameType, MotionFrames::kStart);

    // Inside the unselected end frame: it is selected and moved in the same gesture.
    f.mouseDown({end.midX(), end.midY()});
    // The selection changes on the press itself, before any drag. The widened start frame stays
    // short of x = 400, so no overlap decides which frame is hit.
    EXPECT_EQ(f.enumMotionFrameType, MotionFrames::kEnd);
    f.mouseDragged({end.midX() - 3, end.midY()});
    EXPECT_EQ(f.rctEndFrame, end.offsetBy(-3, 0));
}

TEST(MotionFrames, CursorZonesAndNoBandsOnShortSides)
{
    MotionFrames f = framesOnPicture();
    f.rctStartFrame = {100, 100, 200, 100};
    // Opposite corners share a zone because they are resized along the same diagonal: ResizeL for
    // bottom-left and top-right, ResizeR for the other two.
    struct Case {
        YPoint p;
        MotionFrames::Zone zone;
    } cases[] = {
        {{100, 100}, MotionFrames::Zone::ResizeL}, // bottom-left corner
        {{299, 199}, MotionFrames::Zone::ResizeL}, // top-right
        {{100, 199}, MotionFrames::Zone::ResizeR}, // top-left
        {{299, 100}, MotionFrames::Zone::ResizeR}, // bottom-right
        {{100, 150}, MotionFrames::Zone::HorizontalBand}, {{300, 120}, MotionFrames::Zone::HorizontalBand},
        {{200, 100}, MotionFrames::Zone::VerticalBand}, {{150, 200}, MotionFrames::Zone::VerticalBand},
        {{200, 150}, MotionFrames::Zone::None},
        {{300, 185}, MotionFrames::Zone::None}, // the band ends 12 pt before the corner square
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.cursorZone(c.p), c.zone) << c.p.x << "," << c.p.y;
    }
    // A 24-pt-high frame: the side bands are empty (not mirrored), the corners remain.
    f.rctStartFrame = {100, 100, 60, 24};
    // The 12 pt gaps at both ends already use up the height of 24, so what is left for the band is
    // negative. Swapping its ends would make a false band around the middle, y = 112, which these
    // samples would hit.
    for (double y : {94.0, 100.0, 106.0, 112.0, 118.0}) {
        EXPECT_NE(f.cursorZone({100, y}), MotionFrames::Zone::HorizontalBand) << y;
    }
    EXPECT_EQ(f.cursorZone({100, 100}), MotionFrames::Zone::ResizeL);
    EXPECT_EQ(f.cursorZone({160, 124}), MotionFrames::Zone::ResizeL);
}

TEST(MotionFrames, ResetPutsBothFramesOnTheBaseAndReportsAHandEdit)
{
    MotionFrames f = framesOnPicture();
    f.bSmall = false;
    // Both frames start away from the base, and small is off, so reset has to use the base for the
    // current flag and not the narrower one.
    f.updateWithMotionStatus({0.3, -0.2, 0.4}, {-0.5, 0.5, 2});
    const MotionFrames::Reports r = f.reset();
    EXPECT_TRUE(r.customStatus);
    const YRect base = f.baseFrame();
    for (const YRect& frame : {f.rctStartFrame, f.rctEndFrame}) {
        const _MotionStatus_ s = MotionFrames::statusFromFrame(frame, f.rctWatchedFrame, base);
        EXPECT_NEAR(s.dXRatio, 0, 1e-12);
        EXPECT_NEAR(s.dYRatio, 0, 1e-12);
        EXPECT_NEAR(s.dZoomRatio, 1, 1e-12);
    }
}
