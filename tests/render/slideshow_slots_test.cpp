// How the photo slots of a slideshow block share the theme clock: slot lengths, the slot
// at a time, the video window inside a slot and the theme's frozen animation time.

#include "Fenmoor/Timeline/Common/SlideshowRenderController.h"
#include "Fenmoor/Timeline/Common/SlideshowSlotTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Slots of 4 s, the first 1.5 and the last 0.5 times as long, videos starting halfway:
// a photo (6 s), a 3 s video (7 s), a photo (4 s), a 2 s video (4 s): 21 s in all.
SlideshowSlotTable mixedBlock()
{
    return SlideshowSlotTable(4.0, 1.5, 0.5, 0.5, {0.0, 3.0, 0.0, 2.0});
}

TEST(SlideshowSlotTable, SlotLengthsAndTheSlotAtATime)
{
    const SlideshowSlotTable table = mixedBlock();
    EXPECT_EQ(table.renderDurationOfIndex(0), 6.0);
    EXPECT_EQ(table.renderDurationOfIndex(1), 7.0);
    EXPECT_EQ(table.renderDurationOfIndex(2), 4.0);
    EXPECT_EQ(table.renderDurationOfIndex(3), 4.0);
    EXPECT_EQ(table.renderDurationOfIndex(4), 0.0);
    EXPECT_EQ(table.renderDurationOfIndex(-1), 0.0);
    EXPECT_EQ(table.totalDuration(), 21.0);

    struct Case {
        double t;
        int index;
        int videoIndex;
    };
    for (const Case& c : {Case {-1, 0, 0}, {0, 0, 0}, {5.999, 0, 0}, {6, 1, 1}, {12.99, 1, 1}, {13, 2, 2},
             {17, 3, 3}, {21, 3, 3}, {21.01, 3, 4}, {1e9, 3, 4}, {kNaN, 0, 0}}) {
        EXPECT_EQ(table.indexForTime(c.t), c.index) << c.t;
        EXPECT_EQ(table.videoIndexForTime(c.t), c.videoIndex) << c.t;
    }
}

TEST(SlideshowSlotTable, AOnePhotoBlockUsesTheFirstFactor)
{
    const SlideshowSlotTable one(4.0, 1.5, 0.5, 0.5, {0.0});
    EXPECT_EQ(one.renderDurationOfIndex(0), 6.0);
    EXPECT_EQ(one.indexForTime(6.0), 0);
    EXPECT_EQ(one.videoIndexForTime(6.5), 1);
    const SlideshowSlotTable empty(4.0, 1.5, 0.5, 0.5, {});
    EXPECT_EQ(empty.indexForTime(1.0), 0);
    EXPECT_EQ(empty.videoIndexForTime(1.0), 0);
    EXPECT_FALSE(empty.videoInfoAtTime(1.0).bIsDisplayingVideo);
}

TEST(SlideshowSlotTable, VideoWindowsStartByTheirSlotsPlace)
{
    // The first slot's video starts with the slot; the last slot's after its last-factor
    // share; any other after the video-start share of the slot duration.
    const SlideshowSlotTable first(4.0, 1.5, 0.5, 0.5, {3.0, 0.0});
    const auto w0 = first.videoInfoAtTime(1.0);
    EXPECT_EQ(w0.dVideoStartTime, 0.0);
    EXPECT_EQ(w0.dVideoEndTime, 3.0);
    EXPECT_TRUE(w0.bIsDisplayingVideo);

    const SlideshowSlotTable table = mixedBlock();
    const auto middle = table.videoInfoAtTime(9.5);
    EXPECT_EQ(middle.dVideoStartTime, 8.0); // 6 + 0.5 x 4
    EXPECT_EQ(middle.dVideoEndTime, 11.0);
    EXPECT_TRUE(middle.bIsDisplayingVideo);
    const auto last = table.videoInfoAtTime(20.0);
    EXPECT_EQ(last.dVideoStartTime, 19.0); // 17 + 0.5 x 4
    EXPECT_EQ(last.dVideoEndTime, 21.0);
    EXPECT_TRUE(last.bIsDisplayingVideo);
    // Strictly inside: not at its ends, never for a photo.
    EXPECT_FALSE(table.videoInfoAtTime(8.0).bIsDisplayingVideo);
    EXPECT_FALSE(table.videoInfoAtTime(11.0).bIsDisplayingVideo);
    EXPECT_FALSE(table.videoInfoAtTime(14.0).bIsDisplayingVideo);
}

TEST(SlideshowSlotTable, TheThemeStandsStillWhileAVideoPlays)
{
    const SlideshowSlotTable table = mixedBlock();
    struct Case {
        double t;
        double themeTime;
    };
    // Before the first video, time runs; during it, it holds at the video's start; after
    // it, it runs on without the video's length; the same again for the last video.
    for (const Case& c : {Case {0, 0}, {7, 7}, {8, 8}, {9.5, 8}, {10.9, 8}, {11, 8}, {12, 9}, {13, 10},
             {18, 15}, {19, 16}, {20, 16}, {21, 16}}) {
        EXPECT_NEAR(table.realRenderTimeAtTime(c.t), c.themeTime, 1e-12) << c.t;
    }
    const SlideshowSlotTable first(4.0, 1.5, 0.5, 0.5, {3.0, 0.0});
    EXPECT_EQ(first.realRenderTimeAtTime(1.5), 0.0);
    EXPECT_EQ(first.realRenderTimeAtTime(4.0), 1.0);
}

TEST(SlideshowSlotTable, LengthsThatAreNotNumbersCountAsZero)
{
    const SlideshowSlotTable broken(
        kNaN, std::numeric_limits<double>::infinity(), -1.0, kNaN, {kNaN, 2.0, -3.0});
    EXPECT_EQ(broken.renderDurationOfIndex(0), 0.0);
    EXPECT_EQ(broken.renderDurationOfIndex(1), 2.0);
    EXPECT_EQ(broken.renderDurationOfIndex(2), 0.0);
    EXPECT_EQ(broken.totalDuration(), 2.0);
    EXPECT_EQ(broken.indexForTime(1.0), 1);
    EXPECT_TRUE(std::isfinite(broken.realRenderTimeAtTime(1.0)));
}

TEST(SlideshowSlotTable, OnlyWholeNonNegativeIndexsCount)
{
    const auto [lo, hi] = SlideshowRenderController::slotRangeOfIndexs({{"a", qint64(2)}, {"b", 5}, {"c", -1},
        {"d", 1.5}, {"e", QStringLiteral("0")}, {"f", kNaN}, {"g", 3.0}, {"h", true}});
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 5);
    const auto [emptyLo, emptyHi] = SlideshowRenderController::slotRangeOfIndexs({});
    EXPECT_GT(emptyLo, emptyHi);
}

} // namespace
