// The render controllers over the fixture templates: a clip's transition (from black
// before the first block) and eased motion, a slideshow block's slot pictures and theme
// clock, and a title's ports and ratio.

#include "Fenmoor/Timeline/Common/SlideshowRenderController.h"
#include "Fenmoor/Timeline/Common/TextRenderController.h"
#include "Fenmoor/Timeline/Common/UnionRenderController.h"
#include "render/render_support.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using fmtest::colorAt;
using fmtest::FakeClip;
using fmtest::renderFrame;

// Both tests and controllers work in this 160 by 90 frame, so the pixel (80, 45) they sample lies
// next to its centre.
const QSizeF kOutput(160, 90);

// Compares red, green and blue one by one and leaves alpha out. The default tolerance of 10
// absorbs the rounding of blends: half of white over black is 127.5, which may come out as 127 or
// 128.
bool near(const QColor& c, int r, int g, int b, int tolerance = 10)
{
    return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance
        && std::abs(c.blue() - b) <= tolerance;
}

// A white photo whose start and end framing are the same, so any colour but white in a frame must
// come from the transition. The controller is given the address of the catalogue, so it is
// declared after the templates and destroyed before them.
class ClipController : public ::testing::Test {
protected:
    std::shared_ptr<FakeClip> clip = FakeClip::photo(fmtest::solid(Qt::white, QSize(320, 180)));
    fmtest::FixtureTemplates templates;
    UnionRenderController controller;

    void SetUp() override
    {
        clip->setMotion({0, 0, 1}, {0, 0, 1}, true);
        // The motion lasts 4 s and the transition 1 s. Tests that need other values set them again
        // before they call setupWith.
        clip->setTiming(4.0, 4.0, 1.0, 1.0);
        clip->setTransition(true, 1.0);
        controller.setORenderController(&templates.catalogue());
    }
};

// The background is given after setupWith, which makes the transition renderer. Two empty images
// stand for "nothing came before" and give black, and the dissolve lays the clip over it by the
// share of the transition gone: at 0.5 s of 1 s, half of 255 is about 128.
TEST_F(ClipController, TheFirstTransitionStartsFromBlackAndEndsOnTheFirstFraming)
{
    controller.setupWith(clip, kOutput, 0);
    ASSERT_NE(controller.oTransitionRenderer(), nullptr);
    controller.setupTransitionBackground({}, {});
    EXPECT_TRUE(near(colorAt(renderFrame(controller.snapshotImageAtTime(0.0), kOutput), 80, 45), 0, 0, 0));
    EXPECT_TRUE(
        near(colorAt(renderFrame(controller.snapshotImageAtTime(0.5), kOutput), 80, 45), 128, 128, 128));
    EXPECT_TRUE(
        near(colorAt(renderFrame(controller.snapshotImageAtTime(1.0), kOutput), 80, 45), 255, 255, 255));

    // The last frame of what came before, when there is one.
    controller.setupTransitionBackground(
        {}, fm::EffectImage::fromImage(fmtest::solid(Qt::blue, QSize(160, 90))));
    // The new background counts at once, without another setupWith: the same controller now starts
    // from blue at 0 s.
    EXPECT_TRUE(near(colorAt(renderFrame(controller.snapshotImageAtTime(0.0), kOutput), 80, 45), 0, 0, 255));
}

// The controller counts in seconds and the motion renderer in fractions of the motion. With a
// duration of 4 s, 4.0 here must match 1.0 there, and 9.0, past the end, must be held at 1.0 as
// well. The frames are compared pixel for pixel.
TEST_F(ClipController, WithoutATransitionTheFirstFrameIsTheStartFraming)
{
    // Start and end differ in place and in zoom, so a frame taken at the wrong end of the motion
    // would not compare equal.
    clip->setMotion({-0.5, 0, 1}, {0.5, 0, 0.5}, true);
    clip->setTransition(false, 1.0);
    controller.setupWith(clip, kOutput, 0);
    EXPECT_EQ(controller.oTransitionRenderer(), nullptr);
    MotionRenderer reference;
    reference.setSzDisplaySize(kOutput);
    reference.setupWith(clip, 0);
    EXPECT_EQ(renderFrame(controller.snapshotImageAtTime(0.0), kOutput),
        renderFrame(reference.snapshotCIImageAtTime(0.0), kOutput));
    // From the motion's end on, the end framing holds.
    EXPECT_EQ(renderFrame(controller.snapshotImageAtTime(4.0), kOutput),
        renderFrame(reference.snapshotCIImageAtTime(1.0), kOutput));
    EXPECT_EQ(renderFrame(controller.snapshotImageAtTime(9.0), kOutput),
        renderFrame(reference.snapshotCIImageAtTime(1.0), kOutput));
}

// With a duration of zero or NaN, the time divided by the duration gives no usable fraction. The
// controller has to fall back to fraction 1, the end framing, already at 0 s.
TEST_F(ClipController, AMotionWithoutDurationShowsItsEndFraming)
{
    clip->setMotion({-0.5, 0, 1}, {0.5, 0, 0.5}, true);
    clip->setTransition(false, 0);
    for (double duration : {0.0, std::nan("")}) {
        clip->setTiming(duration, duration, 0, 0);
        // Set up again in each round, after the timing changed, so that the controller works with
        // the new duration.
        controller.setupWith(clip, kOutput, 0);
        MotionRenderer reference;
        reference.setSzDisplaySize(kOutput);
        reference.setupWith(clip, 0);
        EXPECT_EQ(renderFrame(controller.snapshotImageAtTime(0.0), kOutput),
            renderFrame(reference.snapshotCIImageAtTime(1.0), kOutput));
    }
}

// The transition comes first and the video's own clock starts after it, so 3.0 s on the controller
// is 3.0 - 1.0 = 2.0 s into the video.
TEST_F(ClipController, AVideoClipTakesItsFrameOfTheMomentAfterTheTransition)
{
    // The red level tells which moment was drawn: at 2.0 s it is 2.0 x 50 = 100, and a tolerance
    // of 4 is less than a tenth of a second.
    auto video = FakeClip::video(
        3.0, [](double t) { return fmtest::solid(QColor(int(t * 50), 0, 0), QSize(160, 90)); });
    video->setTiming(3.0, 3.0, 0, 0);
    video->setTransition(true, 1.0);
    controller.setupWith(video, kOutput, 0);
    // Drops what the setup asked for, so that the count below covers the one snapshot alone.
    video->requests.clear();
    const QImage frame = renderFrame(controller.snapshotImageAtTime(3.0), kOutput);
    ASSERT_EQ(video->requests.size(), 1u);
    EXPECT_EQ(video->requests[0].kind, QStringLiteral("smallMotion"));
    EXPECT_DOUBLE_EQ(video->requests[0].seconds, 2.0);
    EXPECT_TRUE(near(colorAt(frame, 80, 45), 100, 0, 0, 4));
}

// A second setupWith of the same size must keep the renderer object itself, hence the comparison
// of pointers. After a change of size only the renderer's new size is checked, not whether it is
// another object.
TEST_F(ClipController, TheMotionRendererStaysWhileTheSizeStaysAndNothingOutlivesTheClip)
{
    controller.setupWith(clip, kOutput, 0);
    const MotionRenderer* first = controller.oMotionRenderer();
    controller.setupWith(clip, kOutput, 0);
    EXPECT_EQ(controller.oMotionRenderer(), first);
    controller.setupWith(clip, QSizeF(320, 180), 0);
    EXPECT_EQ(controller.oMotionRenderer()->szDisplaySize(), QSizeF(320, 180));

    // With the transition disabled (the motion editor's own preview) none is made.
    UnionRenderController editor;
    editor.setORenderController(&templates.catalogue());
    // Set before setupWith, which decides whether a transition renderer is made. The clip's own
    // transition is still switched on here, so the null below comes from this setting.
    editor.setDisableTransition(true);
    editor.setupWith(clip, kOutput, 0);
    EXPECT_EQ(editor.oTransitionRenderer(), nullptr);

    // The fixture holds the owning pointer. Once it is gone the controllers must have nothing left
    // to draw, so neither may keep the clip alive by itself.
    clip.reset();
    EXPECT_TRUE(controller.snapshotImageAtTime(2.0).isNull());
}

// A block on the fixture theme: 2 s template slots played at 4 s (meta ratio 2), the
// first 1.5 and the last 0.5 times as long.
class BlockController : public ::testing::Test {
protected:
    fmtest::FixtureTemplates templates;
    std::shared_ptr<SlideLineItem> block = std::make_shared<SlideLineItem>();
    SlideshowRenderController controller;

    // The meta ratio is 4.0 / 2.0 = 2. A first slot lasts 4 x 1.5 = 6 s, a last one 4 x 0.5 = 2 s
    // and one between them 4 s. The block is still empty here: each test adds its clips before it
    // calls setupWith.
    void SetUp() override
    {
        const auto theme = block->oSlideshowItem();
        theme->setStrSlideshowName(QStringLiteral("Theme.qtz"));
        theme->setDDuration(4.0);
        theme->setDStandardDuration(2.0);
        theme->setDFirstRatio(1.5);
        theme->setDLastRatio(0.5);
        theme->setDVideoStartRatio(0.5);
        block->oTransitionItem()->setStrTransitionName(QStringLiteral("Fixture Dissolve.qtz"));
        block->oTransitionItem()->setDDuration(1.0);
        block->useTransitionOrNot(true);
        controller.setORenderController(&templates.catalogue());
    }

    // Hands the clip back, so that a test can add it in one expression and read its recorded
    // requests later.
    std::shared_ptr<FakeClip> add(const std::shared_ptr<FakeClip>& clip)
    {
        block->addPhotoLineItem(clip);
        return clip;
    }

    // Takes block time, which includes the transition. With the 1 s transition on, 8.0 here is 7 s
    // on the theme clock; with it off the two are the same.
    QColor centre(double seconds)
    {
        return colorAt(renderFrame(controller.snapshotImageAtTime(seconds), kOutput), 80, 45);
    }
};

// Walks one block through its three slots and checks that a slot holds a picture only while it is
// visible. The setup at block time 1.0 is theme time 0, so only the red clip has been asked for a
// picture by then.
TEST_F(BlockController, SlotPicturesFollowTheVisibleSlotsAndTheThemeClock)
{
    const auto red = add(FakeClip::photo(fmtest::solid(Qt::red, QSize(160, 90))));
    const auto green = add(FakeClip::photo(fmtest::solid(Qt::green, QSize(160, 90))));
    const auto blue = add(FakeClip::photo(fmtest::solid(Qt::blue, QSize(160, 90))));
    controller.setupWith(block, kOutput, 0, 1.0);
    ASSERT_NE(controller.oSlideshowRenderer(), nullptr);
    ASSERT_NE(controller.oIndexsRenderer(), nullptr);
    // Slots on the theme clock: 0-6 s red, 6-10 s green, 10-12 s blue.
    EXPECT_TRUE(controller.mtAryImageDics()[0].toMap().contains("Image"));
    EXPECT_FALSE(controller.mtAryImageDics()[1].toMap().contains("Image"));
    ASSERT_EQ(red->requests.size(), 1u);
    EXPECT_EQ(red->requests[0].kind, QStringLiteral("smallSlideshow"));
    EXPECT_EQ(red->requests[0].size, kOutput);
    EXPECT_TRUE(near(centre(3.0), 255, 0, 0));

    // Theme time 7 lies in the second slot, 6 to 10 s. The first slot's picture is dropped as the
    // second one's is made.
    controller.updateImagesContentAtTime(1.0 + 7.0);
    EXPECT_FALSE(controller.mtAryImageDics()[0].toMap().contains("Image"));
    EXPECT_TRUE(controller.mtAryImageDics()[1].toMap().contains("Image"));
    EXPECT_TRUE(near(centre(8.0), 0, 255, 0));
    // The theme runs at its own pace: 7 s of block time are 3.5 s of template time.
    EXPECT_DOUBLE_EQ(controller.oSlideshowRenderer()->renderer().valueForInputKey("Time").toDouble(), 3.5);

    // Theme time 11 lies in the last slot, which is half as long and runs from 10 to 12 s.
    controller.updateImagesContentAtTime(1.0 + 11.0);
    EXPECT_TRUE(near(centre(12.0), 0, 0, 255));
    // Each picture is made once, when its slot comes into view.
    EXPECT_EQ(green->requests.size(), 1u);
    EXPECT_EQ(blue->requests.size(), 1u);

    // Export makes them from the sources at 1.2 times the output size.
    SlideshowRenderController exporter;
    exporter.setORenderController(&templates.catalogue());
    // The third argument, 1 instead of 0, turns the requests from "small" to "source" pictures.
    // The sizes follow as 160 x 1.2 = 192 and 90 x 1.2 = 108.
    exporter.setupWith(block, kOutput, 1, 1.0);
    EXPECT_EQ(red->requests.back().kind, QStringLiteral("sourceSlideshow"));
    EXPECT_EQ(red->requests.back().size, QSizeF(192, 108));
}

// The same course from black as for a single clip, here with the theme's frame as the picture that
// fades in: 0, half and full white over the 1 s transition.
TEST_F(BlockController, TheFirstBlocksTransitionStartsFromBlack)
{
    add(FakeClip::photo(fmtest::solid(Qt::white, QSize(160, 90))));
    controller.setupWith(block, kOutput, 0, 0.0);
    ASSERT_NE(controller.oTransitionRenderer(), nullptr);
    controller.setupTransitionBackground({}, {});
    EXPECT_TRUE(near(centre(0.0), 0, 0, 0));
    EXPECT_TRUE(near(centre(0.5), 128, 128, 128));
    EXPECT_TRUE(near(centre(1.0), 255, 255, 255));
}

// The video sits in the last slot, so it starts after that slot's 2 s share: 6 + 2 = 8 s, and ends
// at 8 + 3 = 11 s. While it plays, the theme's time stands at 8 s.
TEST_F(BlockController, AVideoSlotPlaysWhileTheThemeWaits)
{
    add(FakeClip::photo(fmtest::solid(Qt::red, QSize(160, 90))));
    const auto video = add(FakeClip::video(
        3.0, [](double t) { return fmtest::solid(QColor(0, 0, int(t * 80)), QSize(160, 90)); }));
    // Without a transition, block time and theme clock agree, so the times below need no offset.
    block->useTransitionOrNot(false);
    // Theme clock: slot 0 for 6 s, then the video's slot (2 s + 3 s), its video from 6 + 2 s.
    controller.setupWith(block, kOutput, 0, 7.0);
    ASSERT_FALSE(video->requests.empty());
    EXPECT_EQ(video->requests.back().seconds, 0.0); // its first frame, before it plays
    video->requests.clear();

    // The snapshot brings the controller to 9.5 s, so it has to come before the reads of the video
    // window. The video is then 9.5 - 8 = 1.5 s in, and its blue level is 1.5 x 80 = 120.
    const QColor playing = centre(9.5);
    EXPECT_TRUE(controller.bIsDisplayingVideo());
    EXPECT_EQ(controller.dVideoStartTime(), 8.0);
    EXPECT_EQ(controller.dVideoEndTime(), 11.0);
    ASSERT_EQ(video->requests.size(), 1u);
    EXPECT_DOUBLE_EQ(video->requests[0].seconds, 1.5);
    EXPECT_EQ(video->requests[0].size, kOutput);
    EXPECT_TRUE(near(playing, 0, 0, 120, 4));
    const double frozen = controller.oSlideshowRenderer()->renderer().valueForInputKey("Time").toDouble();
    // Drawn only to move the controller on by a second; the colour is not needed. The template
    // time must not have moved with it.
    centre(10.5);
    EXPECT_DOUBLE_EQ(controller.oSlideshowRenderer()->renderer().valueForInputKey("Time").toDouble(), frozen);
    EXPECT_DOUBLE_EQ(frozen, 4.0); // 8 s of theme clock at half pace

    // Past the block's end the video's slot shows its last frame.
    SlideshowRenderController after;
    after.setORenderController(&templates.catalogue());
    after.setupWith(block, kOutput, 0, 20.0);
    EXPECT_EQ(video->requests.back().seconds, 3.0);
}

// The cases would give ratios of 0, infinity, NaN, -2 and NaN. Template time is theme time divided
// by the ratio, so at time 0 a ratio of 0 would mean 0 / 0. With the ratio taken as 1, the "Time"
// input stays finite.
TEST_F(BlockController, ARatioThatIsNotAPositiveNumberCountsAsOne)
{
    add(FakeClip::photo(fmtest::solid(Qt::red, QSize(160, 90))));
    add(FakeClip::photo(fmtest::solid(Qt::green, QSize(160, 90))));
    block->useTransitionOrNot(false);
    const auto theme = block->oSlideshowItem();
    struct Case {
        double duration, standard;
    };
    for (const Case& c : {Case {0, 2}, {4, 0}, {0, 0}, {-4, 2}, {std::nan(""), 2}}) {
        theme->setDDuration(c.duration);
        theme->setDStandardDuration(c.standard);
        controller.setupWith(block, kOutput, 0, 0.0);
        EXPECT_EQ(controller.metaRatio(), 1.0) << c.duration << "/" << c.standard;
        controller.snapshotImageAtTime(0.0);
        EXPECT_TRUE(
            std::isfinite(controller.oSlideshowRenderer()->renderer().valueForInputKey("Time").toDouble()));
    }
}

// The theme's name is in no template of the catalogue, so no index renderer can be made. Without
// it no slot counts as visible: no picture is put in, even for the photo that was added, and the
// snapshot is empty.
TEST_F(BlockController, WithoutAnIndexCompositionEverySlotIsEmpty)
{
    add(FakeClip::photo(fmtest::solid(Qt::red, QSize(160, 90))));
    block->oSlideshowItem()->setStrSlideshowName(QStringLiteral("No Such Theme.qtz"));
    controller.setupWith(block, kOutput, 0, 2.0);
    EXPECT_EQ(controller.oIndexsRenderer(), nullptr);
    EXPECT_FALSE(controller.mtAryImageDics()[0].toMap().contains("Image"));
    EXPECT_TRUE(controller.snapshotImageAtTime(3.0).isNull());
}

// Sharpening overshoots on both sides of an edge. The picture steps from 40 to 128 between columns
// 79 and 80, so the dark side must fall below 40 and the bright side rise above 128; an
// unsharpened frame would keep both levels.
TEST_F(BlockController, ThemeFramesAreSharpened)
{
    QImage edge = fmtest::solid(QColor(40, 40, 40), QSize(160, 90));
    // The painter is a temporary and ends with this statement, so the picture is no longer being
    // painted on when the clip takes it.
    QPainter(&edge).fillRect(80, 0, 80, 90, QColor(128, 128, 128));
    add(FakeClip::photo(edge));
    block->useTransitionOrNot(false);
    controller.setupWith(block, kOutput, 0, 0.0);
    const QImage frame = renderFrame(controller.snapshotImageAtTime(1.0), kOutput);
    EXPECT_LT(colorAt(frame, 79, 45).red(), 40);
    EXPECT_GT(colorAt(frame, 80, 45).red(), 128);
}

// The move-in ends at moveIn / duration, at most 1, and the move-out starts at (duration -
// moveOut) / duration, but never before the move-in has ended. For 4, 3 and 6 that would be 3/6,
// which is raised to 4/6. A duration that is not positive gives 1 and 1; moves of NaN and -1 count
// as none and give 0 and 1.
TEST(TextRenderer, MoveFractionsOfTheTemplateDuration)
{
    struct Case {
        double moveIn, moveOut, duration, in, out;
    };
    const double nan = std::nan("");
    for (const Case& c : {Case {1, 1, 6, 1.0 / 6, 5.0 / 6}, {4, 3, 6, 4.0 / 6, 4.0 / 6}, {8, 1, 6, 1, 1},
             {1, 1, 0, 1, 1}, {1, 1, -2, 1, 1}, {1, 1, nan, 1, 1}, {nan, -1, 4, 0, 1}}) {
        const auto [in, out] = TextRenderer::moveFractions(c.moveIn, c.moveOut, c.duration);
        EXPECT_NEAR(in, c.in, 1e-12) << c.moveIn << " " << c.moveOut << " " << c.duration;
        EXPECT_NEAR(out, c.out, 1e-12) << c.moveIn << " " << c.moveOut << " " << c.duration;
    }
}

// With 4 s in all, a 1 s move-in ends at 1 / 4 = 0.25 and a 2 s move-out starts at (4 - 2) / 4 =
// 0.5. Text, font, colour and position must reach the composition's inputs unchanged.
TEST(TextRenderController, TheTitleGetsItsSettingsAndItsRatio)
{
    fmtest::FixtureTemplates templates;
    auto title = TextLineItem::itemWithText(QStringLiteral("Hello"));
    title->oTemplateItem()->setStrTemplateName(QStringLiteral("Title.qtz"));
    title->oTemplateItem()->setDDuration(4.0);
    title->oTemplateItem()->setDMoveInDuration(1.0);
    title->oTemplateItem()->setDMoveOutDuration(2.0);
    title->oTextItem()->setStrFontName(QStringLiteral("DejaVu Sans"));
    title->oTextItem()->setDFontSize(48);
    title->oTextItem()->setClFontColor(Qt::yellow);
    title->setDPositionX(0.25);
    title->setDPositionY(0.75);
    TextRenderController controller;
    controller.setORenderController(&templates.catalogue());
    controller.setupWith(title, kOutput, 0);
    ASSERT_NE(controller.oTextRenderer(), nullptr);
    // A reference to the controller's own renderer, so the later reads see the inputs as each
    // snapshot left them.
    const TollmerRenderer& r = controller.oTextRenderer()->renderer();
    EXPECT_EQ(r.valueForInputKey("Content").toString(), QStringLiteral("Hello"));
    EXPECT_EQ(r.valueForInputKey("FontName").toString(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(r.valueForInputKey("FontSize").toDouble(), 48.0);
    EXPECT_EQ(r.valueForInputKey("FontColor").value<QColor>(), QColor(Qt::yellow));
    EXPECT_EQ(r.valueForInputKey("MoveIn").toDouble(), 0.25);
    EXPECT_EQ(r.valueForInputKey("MoveOut").toDouble(), 0.5);
    EXPECT_EQ(r.valueForInputKey("X").toDouble(), 0.25);
    EXPECT_EQ(r.valueForInputKey("Y").toDouble(), 0.75);
    EXPECT_FALSE(r.bBeSharpen());

    // Titles are not sharpened: the snapshot is the composition's frame as drawn.
    const fm::EffectImage frame = controller.snapshotImageAtTime(1.0);
    // One second of the title's four.
    EXPECT_EQ(r.valueForInputKey("Time").toDouble(), 0.25);
    EXPECT_EQ(renderFrame(frame, kOutput), r.snapshotImage());

    // With no duration the fraction 3.0 / 0 has no value, so the title's time must be 0.
    title->setRenderDuration(0);
    controller.snapshotImageAtTime(3.0);
    EXPECT_EQ(r.valueForInputKey("Time").toDouble(), 0.0);
    // As with the clip, the controller must not keep the title alive.
    title.reset();
    EXPECT_TRUE(controller.snapshotImageAtTime(1.0).isNull());
}

} // namespace
