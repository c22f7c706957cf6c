/*
 * Checks the values behind a slide's motion: timing, start and end position with zoom, crop, and
 * the rectangles fitted to an aspect ratio. Timing is held twice, as typed by the user and as
 * effective, and the tests set the first and call checkMotionInfo to derive the second. Archive
 * tests either send an object through a full round trip or build one from a few hand-written keys,
 * which shows what missing, damaged and old data turn into. Tables of cases put the limits next to
 * ordinary input, with NaN and infinity among the timing and geometry rows.
 */
#include "Fenmoor/Motion/FrameGeometry.h"
#include "Fenmoor/Motion/ImageCropItem.h"
#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Motion/MotionStatusItem.h"
#include "model/model_archive_support.h"

#include <cmath>
#include <limits>

using modeltest::keysWrittenBy;
using modeltest::readFromKeys;
using modeltest::roundTrip;

namespace {

// Compares the effective values only; the typed ones need their own checks. Arguments come in the
// same order as in setUserValues.
void expectTiming(const MotionItem& m, double duration, double endAt, double fadeIn, double fadeOut)
{
    EXPECT_DOUBLE_EQ(m.dDuration(), duration);
    EXPECT_DOUBLE_EQ(m.dMotionEndAt(), endAt);
    EXPECT_DOUBLE_EQ(m.dFadeInDuration(), fadeIn);
    EXPECT_DOUBLE_EQ(m.dFadeOutDuration(), fadeOut);
}

// Sets only what the user typed. Call checkMotionInfo afterwards to bring the effective values in
// line.
void setUserValues(MotionItem& m, double duration, double endAt, double fadeIn, double fadeOut)
{
    m.setDUIDuration(duration);
    m.setDUIMotionEndAt(endAt);
    m.setDUIFadeInDuration(fadeIn);
    m.setDUIFadeOutDuration(fadeOut);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(MotionItem, FreshItemHasDefaultTimingAndUserValuesEqualToIt)
{
    MotionItem m;
    EXPECT_DOUBLE_EQ(m.dMaxDuration(), 20.0);
    expectTiming(m, 5, 5, 1, 1);
    EXPECT_DOUBLE_EQ(m.dUIDuration(), 5);
    EXPECT_DOUBLE_EQ(m.dUIMotionEndAt(), 5);
    EXPECT_DOUBLE_EQ(m.dUIFadeInDuration(), 1);
    EXPECT_DOUBLE_EQ(m.dUIFadeOutDuration(), 1);
    EXPECT_TRUE(m.strMotionName().isNull());
    EXPECT_EQ(m.description(),
        "Max:20.00   Duration:5.00   UI_Duration:5.00   FadeIn:1.00   UI_FadeIn:1.00   FadeOut:1.00   "
        "UI_FadeOut:1.00   EndAt:5.00   UI_EndAt:5.00");
}

TEST(MotionItem, CheckMotionInfoDerivesEffectiveValuesAndKeepsUserValues)
{
    struct Case {
        double uiDuration, uiEnd, uiIn, uiOut;
        double duration, end, in, out;
    };
    // The end is cut to the duration, then the fade-in to the end, and the fade-out gets what
    // remains. In the first row the end 4 becomes 3, the fade-in of 2 fits, and 3 - 2 leaves 1 for
    // the fade-out. A duration that is not finite counts as 0, which pulls the other three down to
    // 0 as well.
    const Case cases[] = {
        {3, 4, 2, 2, /* -> */ 3, 3, 2, 1},
        {10, 6, 1, 1, /* -> */ 10, 6, 1, 1},
        {5, 5, 7, 3, /* fade-in past the end */ 5, 5, 5, 0},
        {0, 5, 1, 1, /* zero duration */ 0, 0, 0, 0},
        {kNaN, 4, kNaN, 1, /* NaN typed in */ 0, 0, 0, 0},
        {kInf, 4, 1, kNaN, /* infinity */ 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uiDuration << " " << c.uiEnd << " " << c.uiIn << " " << c.uiOut);
        MotionItem m;
        setUserValues(m, c.uiDuration, c.uiEnd, c.uiIn, c.uiOut);
        m.checkMotionInfo();
        expectTiming(m, c.duration, c.end, c.in, c.out);
        EXPECT_TRUE(std::isfinite(m.dDuration()) && std::isfinite(m.dFadeOutDuration()));
        // The typed end must survive the cut. NaN never compares equal, so a row with such an end
        // would have to skip this check.
        if (std::isfinite(c.uiEnd)) {
            EXPECT_DOUBLE_EQ(m.dUIMotionEndAt(), c.uiEnd);
        }
    }

    // A longer duration later brings back what the user typed.
    MotionItem m;
    setUserValues(m, 3, 4, 2, 2);
    m.checkMotionInfo();
    m.setDUIDuration(8);
    m.checkMotionInfo();
    // With 8 s the typed end of 4 fits again, and so do both fades of 2, which had been cut to an
    // end of 3 and a fade-out of 1.
    expectTiming(m, 8, 4, 2, 2);
}

TEST(MotionItem, MergeDurationFromIsCappedAtOwnMaximumAndKeepsOwnIdentity)
{
    struct Case {
        double sourceDuration, ownMax, expected;
    };
    // The last row shows that the target's own limit decides: 12 is below the default maximum of
    // 20, yet comes out as 10.
    for (const Case& c : {Case {30, 20, 20}, Case {7, 20, 7}, Case {12, 10, 10}}) {
        MotionItem source;
        setUserValues(source, c.sourceDuration, 6, 2, 1.5);
        source.checkMotionInfo();
        MotionItem target;
        target.setStrMotionName("Zoom In");
        target.setEnumMotionType(4);
        target.setDMaxDuration(c.ownMax);
        target.mergeDurationFrom(source);
        EXPECT_DOUBLE_EQ(target.dDuration(), c.expected);
        EXPECT_DOUBLE_EQ(target.dUIDuration(), c.expected);
        EXPECT_DOUBLE_EQ(target.dUIMotionEndAt(), 6);
        // The typed end is taken over as it is, and the effective one is held within the merged
        // duration. Each expected duration here is above 6, so both are 6.
        EXPECT_DOUBLE_EQ(target.dMotionEndAt(), std::min(6.0, c.expected));
        EXPECT_DOUBLE_EQ(target.dFadeInDuration(), 2);
        EXPECT_DOUBLE_EQ(target.dFadeOutDuration(), 1.5);
        EXPECT_EQ(target.strMotionName(), "Zoom In");
        EXPECT_EQ(target.enumMotionType(), 4);
        EXPECT_DOUBLE_EQ(target.dMaxDuration(), c.ownMax);
    }
}

TEST(MotionItem, TextMotionsResetTiming)
{
    MotionItem m;
    setUserValues(m, 9, 9, 3, 3);
    m.checkMotionInfo();
    // Raised after the values were derived, so the 20 expected below can only come from the reset.
    m.setDMaxDuration(40);
    m.makeMotionUpToDown();
    EXPECT_EQ(m.strMotionName(), "UpToDown");
    EXPECT_DOUBLE_EQ(m.dMaxDuration(), 20);
    // No checkMotionInfo call comes between, so the reset must set the effective values itself.
    expectTiming(m, 5, 5, 1, 1);
    EXPECT_DOUBLE_EQ(m.dUIFadeInDuration(), 1);
    m.makeMotionDownToUp();
    EXPECT_EQ(m.strMotionName(), "DownToUp");
}

TEST(MotionItem, RoundTripsEveryField)
{
    auto m = std::make_shared<MotionItem>();
    // As an unsigned value -2 is 4294967294, and reading must turn that back into -2.
    m->setEnumMotionType(-2); // stored as an unsigned 32-bit value
    m->setStrMotionName("Pan 1.5x");
    m->setDMaxDuration(33.5);
    setUserValues(*m, 12.25, 7.5, 2.5, 1.25);
    m->checkMotionInfo();
    auto read = roundTrip(m);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->enumMotionType(), -2);
    EXPECT_EQ(read->strMotionName(), "Pan 1.5x"); // a dot that is no template extension stays
    // The description prints the maximum and both sets of timing with two decimals. The inputs
    // have no more than two, so rounding hides no difference.
    EXPECT_EQ(read->description(), m->description());

    // No name stays no name.
    auto unnamed = roundTrip(std::make_shared<MotionItem>());
    // Null and empty are different for a QString, so this check would fail if the name came back
    // merely empty.
    EXPECT_TRUE(unnamed->strMotionName().isNull());
}

TEST(MotionItem, ArchiveReadingDropsOnlyTheTemplateExtensionAndMissingKeysReadZero)
{
    // The extension is matched without regard to case, and other text after a dot is kept.
    const std::pair<QString, QString> names[] = {
        {"Custom.qtz", "Custom"}, {"Zoom.QTZ", "Zoom"}, {"Pan 1.5x", "Pan 1.5x"}, {"Ken Burns", "Ken Burns"}};
    for (const auto& name : names) {
        const QString& stored = name.first;
        const QString& expected = name.second;
        // Only the name is written, so the other fields must read 0 and not keep a new item's 20,
        // 5 and 1.
        auto m = readFromKeys<MotionItem>(
            [&](fm::KeyedArchiver& a) { a.encodeString("MI_MotionName", stored); });
        EXPECT_EQ(m->strMotionName(), expected);
        EXPECT_DOUBLE_EQ(m->dMaxDuration(), 0);
        EXPECT_DOUBLE_EQ(m->dDuration(), 0);
        EXPECT_DOUBLE_EQ(m->dUIFadeInDuration(), 0);
        EXPECT_EQ(m->enumMotionType(), 0);
    }
    auto damaged = readFromKeys<MotionItem>([](fm::KeyedArchiver& a) {
        a.encodeDouble("MI_WholeDuration", kNaN);
        a.encodeDouble("MI_UIDuration", 4);
    });
    // A damaged duration reads as a new item's, not as 0: a show would shrink unseen.
    EXPECT_DOUBLE_EQ(damaged->dDuration(), 5);
    // The effective duration is 5 while the typed one is 4, so reading does not derive one from
    // the other.
    EXPECT_DOUBLE_EQ(damaged->dUIDuration(), 4);
}

TEST(MotionStatusItem, DefaultsTextScrollsAndStandardize)
{
    MotionStatusItem s;
    EXPECT_EQ(s.sMotionStatusStart(), (_MotionStatus_ {0, 0, 1}));
    EXPECT_EQ(s.sMotionStatusEnd(), (_MotionStatus_ {0, 0, 1}));
    EXPECT_TRUE(s.bSmall());
    EXPECT_EQ(s.iVersion(), 1);

    // Values other than the defaults, to show what each call leaves alone: the scrolls keep the
    // rotation, standardize clears it, and the small flag stays false through both.
    s.setEnumRotationDegree(3);
    s.setBSmall(false);
    s.makeMotionUpToDown();
    EXPECT_EQ(s.sMotionStatusStart(), (_MotionStatus_ {0, 1.95, 1}));
    EXPECT_EQ(s.sMotionStatusEnd(), (_MotionStatus_ {0, -1.95, 1}));
    s.makeMotionDownToUp();
    EXPECT_EQ(s.sMotionStatusStart(), (_MotionStatus_ {0, -1.95, 1}));
    EXPECT_EQ(s.sMotionStatusEnd(), (_MotionStatus_ {0, 1.95, 1}));
    EXPECT_EQ(s.enumRotationDegree(), 3);
    s.standardize();
    EXPECT_EQ(s.sMotionStatusEnd(), (_MotionStatus_ {0, 0, 1}));
    EXPECT_EQ(s.enumRotationDegree(), 0);
    EXPECT_FALSE(s.bSmall());

    // Numbers may arrive as text, as "1.5" does here. Y is absent from the end values and comes
    // out as 0.
    s.updateWithStartInfo({{"X", 0.5}, {"Y", -0.25}, {"Zoom", 0.8}}, {{"X", "1.5"}, {"Zoom", 1.2}});
    EXPECT_EQ(s.sMotionStatusStart(), (_MotionStatus_ {0.5, -0.25, 0.8}));
    EXPECT_EQ(s.sMotionStatusEnd(), (_MotionStatus_ {1.5, 0, 1.2}));
}

TEST(MotionStatusItem, RoundTripsAndOldArchivesHaveTheirZoomsSwapped)
{
    auto s = std::make_shared<MotionStatusItem>();
    s->setSMotionStatusStart({0.1, 0.2, 0.7});
    s->setSMotionStatusEnd({-0.3, 0.4, 1.6});
    s->setEnumRotationDegree(2);
    s->setBSmall(false);
    auto read = roundTrip(s);
    EXPECT_EQ(read->sMotionStatusStart(), s->sMotionStatusStart());
    EXPECT_EQ(read->sMotionStatusEnd(), s->sMotionStatusEnd());
    EXPECT_EQ(read->enumRotationDegree(), 2);
    EXPECT_FALSE(read->bSmall());

    // No "MSI_Version" (or any version but 1): the zooms are read the other way round.
    for (int version : {-1, 0, 2}) {
        auto old = readFromKeys<MotionStatusItem>([&](fm::KeyedArchiver& a) {
            if (version >= 0) {
                a.encodeInt("MSI_Version", version);
            }
            a.encodeDouble("MSI_StartXRatio", 0.25);
            a.encodeDouble("MSI_EndYRatio", -0.5);
            a.encodeDouble("MSI_StartWidthRatio", 0.8);
            a.encodeDouble("MSI_EndWidthRatio", 1.2);
        });
        // Only the zooms change places: the start takes 1.2 from the end's key and the end takes
        // 0.8 from the start's. The X and Y ratios stay on their own side, and those without a key
        // read 0.
        EXPECT_EQ(old->sMotionStatusStart(), (_MotionStatus_ {0.25, 0, 1.2}));
        EXPECT_EQ(old->sMotionStatusEnd(), (_MotionStatus_ {0, -0.5, 0.8}));
        // The version has to become 1 along with the swap; otherwise the next save and load would
        // swap the zooms back.
        EXPECT_EQ(old->iVersion(), 1);
        EXPECT_TRUE(old->bSmall()) << "missing MSI_Small reads YES";

        // Written again: today's order with version 1; read again: unchanged.
        auto keys = keysWrittenBy(*old);
        EXPECT_EQ(keys->decodeInt("MSI_Version"), 1);
        EXPECT_DOUBLE_EQ(keys->decodeDouble("MSI_StartWidthRatio"), 1.2);
        EXPECT_DOUBLE_EQ(keys->decodeDouble("MSI_EndWidthRatio"), 0.8);
        auto again = roundTrip(old);
        EXPECT_EQ(again->sMotionStatusStart().dZoomRatio, 1.2);
        EXPECT_EQ(again->sMotionStatusEnd().dZoomRatio, 0.8);
    }
}

TEST(ImageCropItem, IsCroppedUsesAnInclusiveToleranceOnCentreAndSizeOnly)
{
    struct Case {
        double cx, cy, w, h;
        bool cropped;
    };
    // The accepted deviation lies between 0.0009 and 0.0011: a height of 0.9991 still counts as
    // whole, a centre of 0.5011 does not.
    const Case cases[] = {
        {0.5, 0.5, 1, 1, false},
        {0.5005, 0.5, 1, 0.9991, false},
        {0.5011, 0.5, 1, 1, true},
        {0.5, 0.5, 0.998, 1, true},
        {0.5, 0.5, 1, 0, true},
    };
    for (const Case& c : cases) {
        ImageCropItem crop;
        crop.setDCenterXRatio(c.cx);
        crop.setDCenterYRatio(c.cy);
        crop.setDWidthRatio(c.w);
        crop.setDHeightRatio(c.h);
        // Rotation and the free-crop flag are set in each case, and the uncropped rows must still
        // report false.
        crop.setEnumRotationDegree(1);
        crop.setBIsFreeCroped(false);
        EXPECT_EQ(crop.isCropped(), c.cropped) << c.cx << " " << c.w << " " << c.h;
    }
    // The difference is exactly 0.5, so the limit itself is accepted, and the sign of the
    // tolerance does not matter. These numbers are exact in binary, so rounding cannot blur the
    // limit.
    EXPECT_TRUE(ImageCropItem::compareFloat(1.5, 1.0, -0.5));
    EXPECT_FALSE(ImageCropItem::compareFloat(1.51, 1.0, 0.5));
}

TEST(ImageCropItem, StandardizeKeepsRotationAndArchiveRoundTripsOrReadsZero)
{
    auto crop = std::make_shared<ImageCropItem>();
    EXPECT_FALSE(crop->isCropped());
    EXPECT_TRUE(crop->bIsFreeCroped());
    crop->setEnumRotationDegree(3);
    crop->setDCenterXRatio(0.3);
    crop->setDHeightRatio(0.4);
    crop->setBIsFreeCroped(false);
    auto read = roundTrip(crop);
    EXPECT_EQ(read->enumRotationDegree(), 3);
    EXPECT_DOUBLE_EQ(read->dCenterXRatio(), 0.3);
    EXPECT_DOUBLE_EQ(read->dCenterYRatio(), 0.5);
    EXPECT_DOUBLE_EQ(read->dHeightRatio(), 0.4);
    EXPECT_FALSE(read->bIsFreeCroped());
    // Resets centre and size, so the crop is gone, but the rotation of 3 stays.
    read->standardize();
    EXPECT_FALSE(read->isCropped());
    EXPECT_EQ(read->enumRotationDegree(), 3);

    // Missing keys read 0 or false, not a new item's whole image and true flag. A width of 0 then
    // counts as cropped.
    auto missing
        = readFromKeys<ImageCropItem>([](fm::KeyedArchiver& a) { a.encodeDouble("ICI_CenterXRatio", 0.5); });
    EXPECT_DOUBLE_EQ(missing->dWidthRatio(), 0);
    EXPECT_DOUBLE_EQ(missing->dCenterYRatio(), 0);
    EXPECT_FALSE(missing->bIsFreeCroped());
    EXPECT_TRUE(missing->isCropped());
}

TEST(FrameGeometry, FitsAndWrapsCentredRectangles)
{
    struct Case {
        QRectF frame;
        double ratio;
        QRectF inside, around;
    };
    // First row: inside, the full width 400 gives a height of 400 / (16 / 9) = 225 and a top of
    // (300 - 225) / 2 = 37.5. Around, the full height 300 gives a width of 533.33 and a left edge
    // of (400 - 533.33) / 2 = -66.67, outside the frame.
    const Case cases[] = {
        {{0, 0, 400, 300}, 16.0 / 9, {0, 37.5, 400, 225}, {-66.6667, 0, 533.3333, 300}},
        {{10, 20, 160, 90}, 16.0 / 9, {10, 20, 160, 90}, {10, 20, 160, 90}},
        {{0, 0, 1600, 900}, 4.0 / 3, {200, 0, 1200, 900}, {0, -150, 1600, 1200}},
        {{-50, 10, 100, 100}, 1.0, {-50, 10, 100, 100}, {-50, 10, 100, 100}},
    };
    for (const Case& c : cases) {
        const QRectF in = fcMaxStretchFrame(c.frame, c.ratio);
        const QRectF out = fcMinContainFrame(c.frame, c.ratio);
        for (const auto& [got, want] : {std::pair {in, c.inside}, std::pair {out, c.around}}) {
            // The expected values are rounded to four decimals, so an exact comparison would fail.
            EXPECT_NEAR(got.x(), want.x(), 0.01);
            EXPECT_NEAR(got.y(), want.y(), 0.01);
            EXPECT_NEAR(got.width(), want.width(), 0.01);
            EXPECT_NEAR(got.height(), want.height(), 0.01);
        }
    }
}

TEST(FrameGeometry, DegenerateInputGivesAnEmptyFiniteRectangle)
{
    struct Case {
        QRectF frame;
        double ratio;
    };
    const Case cases[] = {
        {{0, 0, 400, 0}, 16.0 / 9},
        {{0, 0, 0, 300}, 16.0 / 9},
        {{0, 0, 0, 0}, 1.0},
        {{0, 0, 400, 300}, 0.0},
        {{0, 0, 400, 300}, -1.0},
        {{0, 0, 400, 300}, kNaN},
        {{0, 0, 400, 300}, kInf},
        {{0, 0, kNaN, 300}, 1.0},
    };
    for (const Case& c : cases) {
        for (bool contain : {false, true}) {
            const QRectF r = fcCorrectCuFrame(contain, c.frame, c.ratio);
            SCOPED_TRACE(
                testing::Message() << c.frame.width() << "x" << c.frame.height() << " r " << c.ratio);
            // A rectangle can be empty and still have a NaN or infinite corner, so position and
            // size are checked separately from emptiness.
            EXPECT_TRUE(std::isfinite(r.x()) && std::isfinite(r.y()));
            EXPECT_TRUE(std::isfinite(r.width()) && std::isfinite(r.height()));
            EXPECT_TRUE(r.isEmpty());
        }
    }
    // The empty result keeps the frame's centre: half of 400 across, and 0 down because the height
    // is 0.
    EXPECT_EQ(fcMaxStretchFrame(QRectF(0, 0, 400, 0), 2.0).center(), QPointF(200, 0));
    // Wrapping with a vanishing ratio would need an infinite height.
    const QRectF huge = fcMinContainFrame(QRectF(0, 0, 400, 300), 1e-320);
    // The ratio is positive and finite, so checking it alone would not catch this case: 400 /
    // 1e-320 is beyond the largest double, about 1.8e308.
    EXPECT_TRUE(huge.isEmpty() && std::isfinite(huge.height()));
}
