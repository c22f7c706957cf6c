// The template library's rules without widgets: the tile's preview clock and gate, its
// picture and title rectangles, and the page grid.
#include "Fenmoor/Library/QuartzGridLayout.h"
#include "Fenmoor/Library/QuartzPreviewClock.h"
#include "Fenmoor/Library/QuartzTileGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using fm::YRect;
using fm::library::QuartzGridLayout;
using fm::library::QuartzPreviewClock;
using fm::library::QuartzTileGeometry;

QuartzPreviewClock clockOf(int32_t type, double loop, double speed)
{
    QuartzPreviewClock c;
    c.enumQuartzType = type;
    c.dBestDuration = loop;
    c.dTimeRatio = speed;
    return c;
}

// Ticks with the frame done at once after each request.
std::vector<double> askedOverTicks(QuartzPreviewClock& c, int ticks)
{
    std::vector<double> asked;
    for (int i = 0; i < ticks; ++i) {
        const std::optional<double> t = c.tick();
        EXPECT_TRUE(t.has_value()) << "tick " << i + 1;
        asked.push_back(t.value_or(-1));
        c.gate()->store(true);
    }
    return asked;
}

TEST(QuartzPreviewClock, ATransitionLoopAsksFractionsAndWrapsAfterItsEnd)
{
    QuartzPreviewClock c = clockOf(3, 3.0, 1.0);
    const std::vector<double> asked = askedOverTicks(c, 92);
    for (int k = 1; k <= 90; ++k) {
        EXPECT_NEAR(asked[k - 1], k / 90.0, 1e-12) << "tick " << k;
    }
    // The 90th tick is just short of the end, so it does not wrap.
    EXPECT_LT(asked[89], 1.0);
    EXPECT_DOUBLE_EQ(asked[90], 0.0);
    EXPECT_NEAR(asked[91], 1 / 90.0, 1e-12);
}

TEST(QuartzPreviewClock, AThemeAtSpeedTwoAsksSecondsInFifteenthsOfASecond)
{
    QuartzPreviewClock c = clockOf(0, 4.5, 2.0);
    const std::vector<double> asked = askedOverTicks(c, 3);
    EXPECT_NEAR(asked[0], 1 / 15.0, 1e-12);
    EXPECT_NEAR(asked[1], 2 / 15.0, 1e-12);
    EXPECT_NEAR(asked[2], 3 / 15.0, 1e-12);
}

TEST(QuartzPreviewClock, ALoopOfNoLengthAsksZeroNeverNaN)
{
    for (const int32_t type : {0, 3, 4}) {
        for (const double loop : {0.0, -1.0}) {
            QuartzPreviewClock c = clockOf(type, loop, type == 0 ? 2.0 : 1.0);
            for (const double t : askedOverTicks(c, 5)) {
                EXPECT_FALSE(std::isnan(t));
                EXPECT_EQ(t, 0.0) << "type " << type << " loop " << loop;
            }
        }
    }
}

TEST(QuartzPreviewClock, ATickWithAFrameOutstandingOnlyMovesTheClock)
{
    QuartzPreviewClock c = clockOf(4, 6.0, 1.0);
    ASSERT_TRUE(c.tick().has_value());
    EXPECT_FALSE(c.bCanRender());
    EXPECT_FALSE(c.tick().has_value());
    EXPECT_FALSE(c.tick().has_value());
    EXPECT_NEAR(c.dCurrentTime, 3 * fm::library::kPreviewTick, 1e-12);
    // The frame is done: the next tick asks for where the clock is then.
    c.gate()->store(true);
    EXPECT_NEAR(c.tick().value_or(-1), 4 * fm::library::kPreviewTick / 6.0, 1e-12);
}

TEST(QuartzTileGeometry, PictureOnTopTitleBandBelow)
{
    // A library tile: its frame inside the slot.
    auto r = QuartzTileGeometry::imageAndNameRect(QSizeF(94, 98.7), true);
    EXPECT_EQ(r.image, (YRect {0, 98.7 - 74, 94, 74}));
    EXPECT_DOUBLE_EQ(r.name.height, 98.7 - 74);
    EXPECT_EQ(r.name.y, 0);
    // A full tile and an untitled one.
    r = QuartzTileGeometry::imageAndNameRect(QuartzTileGeometry::viewSizeWithTitleOrNot(true), true);
    EXPECT_EQ(r.image, (YRect {0, 27, 100, 78}));
    r = QuartzTileGeometry::imageAndNameRect(QuartzTileGeometry::viewSizeWithTitleOrNot(false), false);
    EXPECT_EQ(r.image, (YRect {0, 0, 100, 75}));
    EXPECT_EQ(r.name, YRect {});
    // A title is centred at its natural size, even when wider than the band.
    EXPECT_EQ(
        QuartzTileGeometry::centredNameRect({0, 0, 94, 24.7}, QSizeF(40, 10)), (YRect {27, 7.35, 40, 10}));
    EXPECT_EQ(
        QuartzTileGeometry::centredNameRect({0, 0, 94, 24.7}, QSizeF(120, 10)), (YRect {-13, 7.35, 120, 10}));
}

TEST(QuartzTileGeometry, TheDragImageKeepsTheGrabPoint)
{
    // Pressed at the picture's centre, the 160 x 120 image is centred on the cursor.
    const YRect picture {0, 24.7, 94, 74};
    const fm::YPoint down {47, 24.7 + 37};
    EXPECT_EQ(QuartzTileGeometry::dragImageOrigin(picture, down, {60, 70}, QSizeF(160, 120)),
        (fm::YPoint {-20, 10}));
    // Pressed at the picture's bottom-left corner: the image's corner follows the cursor.
    EXPECT_EQ(QuartzTileGeometry::dragImageOrigin(picture, {0, 24.7}, {60, 70}, QSizeF(160, 120)),
        (fm::YPoint {60, 70}));
}

TEST(QuartzGridLayout, ThreeColumnsWithEqualMarginsFillFromTheTop)
{
    const QSizeF document = QuartzGridLayout::documentSize(7, 330, QSizeF(330, 200));
    EXPECT_EQ(QuartzGridLayout::columns(330), 3);
    EXPECT_EQ(QuartzGridLayout::rows(7, 3), 3);
    EXPECT_EQ(document, QSizeF(330, 315)); // three rows outgrow the panel
    const double xs[] = {7, 114, 221};
    for (int i = 0; i < 7; ++i) {
        const YRect slot = QuartzGridLayout::slot(i, document);
        EXPECT_EQ(slot.x, xs[i % 3]) << i;
        EXPECT_EQ(slot.y, 315 - (i / 3 + 1) * 105) << i;
        const YRect frame = QuartzGridLayout::tileFrame(slot);
        EXPECT_NEAR(frame.x, slot.x + 3, 1e-9);
        EXPECT_NEAR(frame.y, slot.y + 3.15, 1e-9);
        EXPECT_NEAR(frame.width, 94, 1e-9);
        EXPECT_NEAR(frame.height, 98.7, 1e-9);
    }
}

TEST(QuartzGridLayout, SizesTable)
{
    struct Case {
        int count;
        double width;
        QSizeF panel;
        int columns;
        QSizeF document;
    };
    const Case cases[] = {
        {7, 60, {60, 300}, 1, {100, 735}}, // narrower than a slot: one column, no division by zero
        {3, 0, {0, 0}, 1, {100, 315}},
        {0, 330, {330, 420}, 3, {330, 420}}, // no tiles: the panel's size
        {4, 250.9, {250.9, 99.5}, 2, {250, 210}},
        {6, 600, {600, 400}, 6, {600, 400}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuartzGridLayout::columns(c.width), c.columns) << c.count << " in " << c.width;
        EXPECT_EQ(QuartzGridLayout::documentSize(c.count, c.width, c.panel), c.document)
            << c.count << " in " << c.width;
    }
    // A one-column page: every tile at the same x, one row each.
    const QSizeF narrow = QuartzGridLayout::documentSize(3, 60, QSizeF(60, 100));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(QuartzGridLayout::slot(i, narrow).x, 0);
        EXPECT_EQ(QuartzGridLayout::slot(i, narrow).y, narrow.height() - (i + 1) * 105);
    }
}

} // namespace
