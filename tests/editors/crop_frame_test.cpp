// The rules of the crop frame: resizes about the fixed corner inside the picture, the
// minimum, the locked ratio, the refit and the parts a press belongs to.
#include "Fenmoor/Motion/CropFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using fm::CropFrame;
using fm::YPoint;
using fm::YRect;

namespace {

// The picture runs from 50 to 450 across and from 40 to 340 upward, with its centre at (250, 190).
const YRect kPicture {50, 40, 400, 300};

// The frame is 12 wider and higher than the crop it is drawn around: a 160 x 90 crop has a 172 x
// 102 frame. Presses below are given in frame coordinates, while the results are mostly read as
// the crop.
CropFrame cropOn(const YRect& crop, const YRect& picture = kPicture)
{
    CropFrame c;
    c.setLimitedRect(picture);
    c.setDisplayRect(crop);
    return c;
}

// A point of the frame given in its own coordinates, in the parent's.
YPoint at(const CropFrame& c, double x, double y)
{
    return {c.frame().x + x, c.frame().y + y};
}

// The fixed corner of the crop (not the frame) in the parent's coordinates.
YPoint fixedCropCorner(const CropFrame& c)
{
    const YRect r = c.getDisplayRect();
    // The y axis points up, so the top corners take maxY. The default case is the bottom-left
    // corner.
    switch (c.enumStationaryPointType) {
    case CropFrame::kTopLeft:
        return {r.minX(), r.maxY()};
    case CropFrame::kTopRight:
        return {r.maxX(), r.maxY()};
    case CropFrame::kBottomRight:
        return {r.maxX(), r.minY()};
    default:
        return {r.minX(), r.minY()};
    }
}

} // namespace

TEST(CropFrame, RandomResizesKeepTheFixedCornerTheCropInsideAndTheMinimum)
{
    // The fixed seed gives the same sequence on each run, so the index printed with a failure
    // leads back to the same crop and drag.
    std::mt19937 rng(40);
    std::uniform_real_distribution<double> coord(0, 1);
    // Up to 500 either way is more than the picture's 400 x 300, so drags go well past the
    // picture's edges and past the fixed corner.
    std::uniform_real_distribution<double> move(-500, 500);
    std::uniform_int_distribution<int> zone(0, 7);
    for (bool locked : {false, true}) {
        for (int i = 0; i < 1000; ++i) {
            // A crop somewhere inside the picture, at least 24 a side.
            const double w = 24 + coord(rng) * 300;
            const double h = 24 + coord(rng) * 200;
            const YRect crop {kPicture.x + coord(rng) * (kPicture.width - w),
                kPicture.y + coord(rng) * (kPicture.height - h), std::min(w, 400.0), std::min(h, 300.0)};
            CropFrame c = cropOn(crop);
            if (locked) {
                // A frame starts out free, and clearing this flag locks its ratio.
                c.bCustomized = false;
            }
            const double fw = c.frame().width;
            const double fh = c.frame().height;
            // The eight points go round the frame from the bottom-left corner, up the left side,
            // across the top and down the right. Each lies 2 inside the border, well within the 12
            // wide band that resizes.
            const YPoint zones[8] = {{2, 2}, {2, fh / 2}, {2, fh - 2}, {fw / 2, fh - 2}, {fw - 2, fh - 2},
                {fw - 2, fh / 2}, {fw - 2, 2}, {fw / 2, 2}};
            const YPoint z = zones[zone(rng)];
            c.mouseDown(at(c, z.x, z.y));
            ASSERT_EQ(c.enumMouseDragType, CropFrame::kResize);
            // This can be read only after the press, because the press decides which corner stays
            // fixed.
            const YPoint fixedBefore = fixedCropCorner(c);
            const YPoint to {c.pntLastPoint.x + move(rng), c.pntLastPoint.y + move(rng)};
            c.mouseDragged(to);
            const YRect got = c.getDisplayRect();
            const YPoint fixedAfter = fixedCropCorner(c);
            EXPECT_NEAR(fixedAfter.x, fixedBefore.x, 1e-9) << i;
            EXPECT_NEAR(fixedAfter.y, fixedBefore.y, 1e-9) << i;
            EXPECT_GE(got.minX(), kPicture.minX() - 1e-9) << i;
            EXPECT_GE(got.minY(), kPicture.minY() - 1e-9) << i;
            EXPECT_LE(got.maxX(), kPicture.maxX() + 1e-9) << i;
            EXPECT_LE(got.maxY(), kPicture.maxY() + 1e-9) << i;
            // The minimum of 24 is checked for free resizes alone. With a locked ratio one side
            // follows from the other, so the two cannot be judged separately.
            if (!locked) {
                // 24 wherever the picture leaves that much room beyond the fixed corner.
                const bool towardRoomX = c.enumStationaryPointType == CropFrame::kBottomLeft
                        || c.enumStationaryPointType == CropFrame::kTopLeft
                    ? kPicture.maxX() - fixedBefore.x >= 24
                    : fixedBefore.x - kPicture.minX() >= 24;
                // With a bottom corner fixed the crop grows upward, so the room is what lies
                // between that corner and the top of the picture: fixed at y 100 it is 340 - 100 =
                // 240. With a top corner fixed it is measured down to the bottom.
                const bool towardRoomY = c.enumStationaryPointType == CropFrame::kBottomLeft
                        || c.enumStationaryPointType == CropFrame::kBottomRight
                    ? kPicture.maxY() - fixedBefore.y >= 24
                    : fixedBefore.y - kPicture.minY() >= 24;
                if (towardRoomX) {
                    EXPECT_GE(got.width, 24 - 1e-9) << i;
                }
                if (towardRoomY) {
                    EXPECT_GE(got.height, 24 - 1e-9) << i;
                }
            }
            c.mouseUp(to);
        }
    }
}

TEST(CropFrame, LockedVerticalEdgeOrVerticalOnlyCornerDragsChangeNothing)
{
    struct Case {
        const char* what;
        double x, y; // press, in the frame's own coordinates (frame 212 x 124)
    } cases[] = {
        {"top edge", 106, 120},
        {"bottom edge", 106, 3},
        {"top-right corner", 209, 121},
        {"bottom-left corner", 3, 3},
    };
    for (const Case& c : cases) {
        CropFrame crop = cropOn({150, 100, 200, 112});
        // Locking to the shape the crop already has. The frame to compare with is read afterwards,
        // so a refit by this call cannot be taken for an effect of the drag.
        crop.updateDisplayForRatio(200.0 / 112);
        const YRect before = crop.frame();
        crop.mouseDown(at(crop, c.x, c.y));
        ASSERT_EQ(crop.enumMouseDragType, CropFrame::kResize) << c.what;
        // The pointer keeps its x and moves 40 up, and below 40 down. With the ratio locked the
        // width drives the height, so a drag without a horizontal part has nothing to pass on.
        crop.mouseDragged({crop.pntLastPoint.x, crop.pntLastPoint.y + 40});
        EXPECT_EQ(crop.frame(), before) << c.what;
        crop.mouseDragged({crop.pntLastPoint.x, crop.pntLastPoint.y - 40});
        EXPECT_EQ(crop.frame(), before) << c.what;
    }
}

TEST(CropFrame, LockedHorizontalDragDrivesBothSidesAtTheRatio)
{
    CropFrame crop = cropOn({150, 100, 160, 90});
    crop.updateDisplayForRatio(16.0 / 9);
    crop.mouseDown(at(crop, 170, 100)); // the top-right corner: bottom-left fixed
    ASSERT_EQ(crop.enumStationaryPointType, CropFrame::kBottomLeft);
    crop.mouseDragged({crop.pntLastPoint.x + 32, crop.pntLastPoint.y});
    // The crop grows from 160 to 192 wide, and 32 * 9 / 16 = 18 makes it 108 high, still 16:9. The
    // frame's border does not scale, so the frame gains the same 32 and 18, and its own ratio is
    // not 16:9.
    EXPECT_DOUBLE_EQ(crop.frame().width, 172 + 32);
    EXPECT_DOUBLE_EQ(crop.frame().height, 102 + 18);
}

TEST(CropFrame, AFreeResizeMakesTheNewAspectTheLockRatio)
{
    CropFrame crop = cropOn({150, 100, 160, 90});
    crop.mouseDown(at(crop, 170, 50)); // the right edge
    ASSERT_EQ(crop.enumResizeType, CropFrame::kLeftRight);
    // The 30 upward has no effect: a press on the right edge resizes the width alone, so the crop
    // stays 90 high.
    crop.mouseDragged({crop.pntLastPoint.x + 40, crop.pntLastPoint.y + 30});
    // The release is reported at (0, 0), far from the drag, and the dragged size still stands: a
    // resize takes nothing from the release point.
    crop.mouseUp({});
    EXPECT_EQ(crop.getDisplayRect(), (YRect {150, 100, 200, 90}));
    EXPECT_DOUBLE_EQ(crop.dCropRatio, 200.0 / 90);
    // Locking to 1:1 refits from that shape: the width stays (wider than high), then the
    // height is held inside the picture about the centre.
    crop.updateDisplayForRatio(1);
    const YRect r = crop.getDisplayRect();
    EXPECT_DOUBLE_EQ(r.width, r.height);
    // The centre is that of the 200 x 90 crop: 150 + 100 = 250 across and 100 + 45 = 145 up.
    EXPECT_DOUBLE_EQ(r.midX(), 250);
    EXPECT_DOUBLE_EQ(r.midY(), 145);
}

TEST(CropFrame, ADragPastTheOppositeSideStopsAtTheMinimum)
{
    CropFrame crop = cropOn({150, 100, 160, 90});
    crop.mouseDown(at(crop, 170, 100)); // top-right: bottom-left fixed
    crop.mouseDragged({crop.pntLastPoint.x - 400, crop.pntLastPoint.y - 400});
    // Both sides stop at 24, measured from the fixed corner at (150, 100). The crop does not flip
    // over to the other side of that corner.
    EXPECT_EQ(crop.getDisplayRect(), (YRect {150, 100, 24, 24}));
}

TEST(CropFrame, RefitAtThePictureEdgeKeepsTheCentre)
{
    // A crop touching the right edge: the refit shrinks toward the near side.
    CropFrame crop = cropOn({350, 100, 100, 100});
    crop.updateDisplayForRatio(16.0 / 9);
    const YRect r = crop.getDisplayRect();
    EXPECT_DOUBLE_EQ(r.midX(), 400);
    EXPECT_DOUBLE_EQ(r.midY(), 150);
    EXPECT_NEAR(r.width / r.height, 16.0 / 9, 1e-12);
    // The centre at 400 and the right side at 450 leave 50 on either side, so the width stays 100
    // and the height becomes 56.25.
    EXPECT_DOUBLE_EQ(r.maxX(), kPicture.maxX());
    EXPECT_FALSE(crop.bCustomized);
}

TEST(CropFrame, ThePressOnTheInnerBoundaryBelongsToTheBand)
{
    CropFrame crop = cropOn({150, 100, 160, 90}); // frame 172 x 102
    // A corner resize first leaves its type and offset behind.
    crop.mouseDown(at(crop, 2, 2));
    // The release is at the press point, so the frame keeps its size for the cases below.
    crop.mouseUp(at(crop, 2, 2));
    struct Case {
        double x, y;
        int resize;
        YPoint offset;
    } cases[] = {
        {172 - 12, 50, CropFrame::kLeftRight, {12, 0}},
        {80, 102 - 12, CropFrame::kBottomTop, {0, 12}},
        {172 - 12, 102 - 12, CropFrame::kCorner, {12, 12}},
    };
    for (const Case& c : cases) {
        crop.mouseDown(at(crop, c.x, c.y));
        EXPECT_EQ(crop.enumMouseDragType, CropFrame::kResize) << c.x << "," << c.y;
        EXPECT_EQ(crop.enumResizeType, c.resize) << c.x << "," << c.y;
        // The offset is the distance from the press to the frame's border: 172 - 160 = 12. An axis
        // that is not resized must read 0, which fails if the offset of the earlier corner press
        // is left standing.
        EXPECT_EQ(crop.pntOffsetToBoundary, c.offset) << c.x << "," << c.y;
        crop.mouseUp(at(crop, c.x, c.y));
    }
    // The two ends differ: 12 from the left and bottom is already inside, while 12 from the right
    // and top still belongs to the band. For this frame the inside runs from 12 up to but not
    // including 160 across, and from 12 up to but not including 90 upward.
    crop.mouseDown(at(crop, 12, 12)); // the inner area's own corner is inside
    EXPECT_EQ(crop.enumMouseDragType, CropFrame::kMove);
}

TEST(CropFrame, MovesAndKeysStayInTheLimitAndKeepTheSize)
{
    CropFrame crop = cropOn({150, 100, 160, 90});
    crop.mouseDown(at(crop, 80, 50));
    ASSERT_EQ(crop.enumMouseDragType, CropFrame::kMove);
    EXPECT_TRUE(crop.mouseDragged({crop.pntLastPoint.x + 1000, crop.pntLastPoint.y - 1000}));
    // The frame is held by the crop's far sides: 450 - 160 = 290 is as far right as it can go, and
    // 40 is the bottom of the picture.
    EXPECT_EQ(crop.getDisplayRect(), (YRect {290, 40, 160, 90}));
    // The release point is where the frame ends.
    EXPECT_TRUE(crop.mouseUp({crop.pntLastPoint.x - 100, crop.pntLastPoint.y + 50}));
    EXPECT_FALSE(crop.bIsDragging);
    // A move counts from where the crop was at the press, not from where the limit held it: 150 -
    // 100 = 50 and 100 + 50 = 150. Counting from (290, 40) would end somewhere else.
    EXPECT_EQ(crop.getDisplayRect(), (YRect {50, 150, 160, 90}));
    EXPECT_TRUE(crop.moveBy(1, 0));
    EXPECT_EQ(crop.getDisplayRect(), (YRect {51, 150, 160, 90}));
    // This step from 51 back to 50 lands exactly on the picture's edge, which is still allowed.
    // The result tells whether the crop moved.
    EXPECT_TRUE(crop.moveBy(-1, 0));
    EXPECT_FALSE(crop.moveBy(-1, 0)); // already on the edge
    EXPECT_EQ(crop.getDisplayRect(), (YRect {50, 150, 160, 90}));
}

TEST(CropFrame, CentreLinesShowWithinOnePointOfThePictureCentre)
{
    struct Case {
        double cx, cy;
        bool vertical, horizontal;
    } cases[] = {
        {250, 190, true, true},
        {250.9, 189.1, true, true},
        {251, 190, false, true},
        {240, 195, false, false},
    };
    // Each crop is built around the given centre and compared with the picture's centre at (250,
    // 190). A distance of 0.9 still shows the line and exactly 1 does not. The vertical line
    // depends on x alone and the horizontal one on y alone, so the third case shows one without
    // the other.
    for (const Case& c : cases) {
        const CropFrame crop = cropOn({c.cx - 50, c.cy - 40, 100, 80});
        EXPECT_EQ(crop.showsVerticalCentreLine(), c.vertical) << c.cx;
        EXPECT_EQ(crop.showsHorizontalCentreLine(), c.horizontal) << c.cy;
    }
}
