// Framing of the pan-and-zoom renderer on synthetic pictures: cover against fit, where
// the centre puts the picture, the mask, ratios out of range, broken states, and that a
// photo is fetched once per clip.

#include "Fenmoor/Timeline/Common/MotionRenderer.h"
#include "render/render_support.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using fmtest::colorAt;
using fmtest::FakeClip;
using fmtest::renderFrame;

// A 16:9 frame against the 4:3 pictures of most tests, so that cover and fit give different
// framings.
const QSizeF kOutput(160, 90);

// A 320 x 240 picture in four colours, y up: bottom-left red, bottom-right green,
// top-left blue, top-right white.
QImage quadrants()
{
    QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.fillRect(0, 120, 160, 120, Qt::red); // QImage rows run downwards: bottom half
    p.fillRect(160, 120, 160, 120, Qt::green);
    p.fillRect(0, 0, 160, 120, Qt::blue);
    p.fillRect(160, 0, 160, 120, Qt::white);
    return image;
}

// The small allowance accepts a trace of light left by resampling near an edge.
bool isBlack(const QColor& c)
{
    return c.red() < 8 && c.green() < 8 && c.blue() < 8;
}

// Up to 23 levels a channel may differ, room for filtering and sharpening while the four quadrant
// colours stay far apart.
bool isNear(const QColor& c, const QColor& want)
{
    return std::abs(c.red() - want.red()) < 24 && std::abs(c.green() - want.green()) < 24
        && std::abs(c.blue() - want.blue()) < 24;
}

// The clip is kept beside the renderer so that a test can read the requests the renderer made of
// it.
struct Rendered {
    std::shared_ptr<FakeClip> clip;
    std::unique_ptr<MotionRenderer> renderer;
};

// Gives the clip its motion and the renderer its output size before setupWith, because the tests
// read the resulting zoom and image size straight afterwards. The tests use small = true for cover
// framing and false for fit; type is 0 for preview and 1 for export.
Rendered setUp(const QImage& picture, const _MotionStatus_& start, const _MotionStatus_& end, bool small,
    int32_t type = 0, QSizeF output = kOutput)
{
    Rendered r {FakeClip::photo(picture), std::make_unique<MotionRenderer>()};
    r.clip->setMotion(start, end, small);
    r.renderer->setSzDisplaySize(output);
    r.renderer->setupWith(r.clip, type);
    return r;
}

// Cover takes the larger of 160/320 = 0.5 and 90/240 = 0.375, so the picture becomes 160 x 120 and
// loses 15 rows at the top and at the bottom. The four colours still meet at the frame's centre,
// and each sample lies in the middle of one quarter.
TEST(MotionRenderer, CoverFillsTheFrameAndFitShowsTheWholePictureBetweenBars)
{
    auto cover = setUp(quadrants(), {0, 0, 1}, {0, 0, 1}, true);
    const QImage covered = renderFrame(cover.renderer->snapshotCIImageAtTime(0), kOutput);
    ASSERT_FALSE(covered.isNull());
    EXPECT_EQ(covered.size(), QSize(160, 90));
    EXPECT_TRUE(isNear(colorAt(covered, 40, 22), Qt::red));
    EXPECT_TRUE(isNear(colorAt(covered, 120, 22), Qt::green));
    EXPECT_TRUE(isNear(colorAt(covered, 40, 67), Qt::blue));
    EXPECT_TRUE(isNear(colorAt(covered, 120, 67), Qt::white));
    // Bars on any side would reach at least two corners, so the corners are enough to rule them
    // out.
    for (auto [x, y] : {std::pair {0, 0}, {159, 0}, {0, 89}, {159, 89}}) {
        EXPECT_FALSE(isBlack(colorAt(covered, x, y))) << x << "," << y;
    }

    // Without the small flag, zoom 1 is the smallest 16:9 frame around the 4:3 picture:
    // 120 x 90, with 20-pixel black bars left and right.
    auto fit = setUp(quadrants(), {0, 0, 1}, {0, 0, 1}, false);
    const QImage fitted = renderFrame(fit.renderer->snapshotCIImageAtTime(0), kOutput);
    // Zoom is counted relative to cover: the fit scale 0.375 over the cover scale 0.5 is 0.75.
    EXPECT_NEAR(fit.renderer->dImageZoomStart(), 0.75, 1e-9);
    // The picture spans columns 20 to 139. The samples at 24 and 136 stay a few pixels inside it,
    // clear of blending at the edge.
    for (int y : {2, 45, 87}) {
        EXPECT_TRUE(isBlack(colorAt(fitted, 10, y)));
        EXPECT_TRUE(isBlack(colorAt(fitted, 150, y)));
        EXPECT_FALSE(isBlack(colorAt(fitted, 24, y)));
        EXPECT_FALSE(isBlack(colorAt(fitted, 136, y)));
    }
    EXPECT_TRUE(isNear(colorAt(fitted, 22, 1), Qt::red));
    EXPECT_TRUE(isNear(colorAt(fitted, 137, 88), Qt::white));
}

// A centre is given in half-sizes of the picture from its middle, so (1, 1) is its top-right
// corner. With that corner at (80, 45), the picture covers only the lower left quarter of the
// frame; the samples stand about two pixels to either side of its edges.
TEST(MotionRenderer, CentreOneOnePutsTheTopRightCornerAtTheCentre)
{
    auto r = setUp(fmtest::solid(Qt::white, QSize(320, 240)), {1, 1, 1}, {1, 1, 1}, true);
    const QImage frame = renderFrame(r.renderer->snapshotCIImageAtTime(0.5), kOutput);
    EXPECT_TRUE(isNear(colorAt(frame, 78, 43), Qt::white));
    EXPECT_TRUE(isNear(colorAt(frame, 0, 0), Qt::white));
    EXPECT_TRUE(isBlack(colorAt(frame, 82, 43)));
    EXPECT_TRUE(isBlack(colorAt(frame, 78, 47)));
    EXPECT_TRUE(isBlack(colorAt(frame, 159, 89)));
}

// The mask is set on the clip's own item before setupWith, which prepares the mask image. Its
// values are fractions of the output: 0.25 x 160 = 40 is the left edge and 0.5 x 90 = 45 the lower
// one.
TEST(MotionRenderer, TheMaskBlacksOutWhatLiesOutsideIt)
{
    auto clip = FakeClip::photo(fmtest::solid(Qt::white, QSize(320, 240)));
    const auto mask = clip->oMaskItem();
    mask->setDX(0.25);
    mask->setDY(0.5); // from the bottom
    mask->setDWidth(0.5);
    mask->setDHeight(0.25);
    MotionRenderer renderer;
    renderer.setSzDisplaySize(kOutput);
    renderer.setupWith(clip, 0);
    ASSERT_FALSE(renderer.cimgMaskImage().isNull());
    const QImage frame = renderFrame(renderer.snapshotCIImageAtTime(0), kOutput);
    // Visible: x 40..120, y (up) 45..67.5.
    EXPECT_TRUE(isNear(colorAt(frame, 80, 56), Qt::white));
    EXPECT_TRUE(isNear(colorAt(frame, 42, 47), Qt::white));
    EXPECT_TRUE(isNear(colorAt(frame, 118, 65), Qt::white));
    // One point beyond each side of the opening, then two corners of the frame.
    for (auto [x, y] : {std::pair {80, 40}, {80, 70}, {36, 56}, {124, 56}, {0, 0}, {159, 89}}) {
        EXPECT_TRUE(isBlack(colorAt(frame, x, y))) << x << "," << y;
    }
}

TEST(MotionRenderer, RatiosOutsideTheMotionGiveItsEndsAndBrokenStatesStillDraw)
{
    auto r = setUp(quadrants(), {-0.5, 0.2, 1.0}, {0.4, -0.3, 0.6}, true);
    const QImage start = renderFrame(r.renderer->snapshotCIImageAtTime(0), kOutput);
    const QImage end = renderFrame(r.renderer->snapshotCIImageAtTime(1), kOutput);
    // The two ends must differ, or the comparisons below could not tell which end was drawn.
    EXPECT_NE(start, end);
    EXPECT_EQ(renderFrame(r.renderer->snapshotCIImageAtTime(-3), kOutput), start);
    // NaN fails every ordering comparison, so a plain range check may let it through; it has to
    // count as the start.
    EXPECT_EQ(renderFrame(r.renderer->snapshotCIImageAtTime(std::nan("")), kOutput), start);
    EXPECT_EQ(renderFrame(r.renderer->snapshotCIImageAtTime(7), kOutput), end);

    // Zoom 0 or below would be an infinite picture; NaN zoom and centres are neutral.
    const double inf = std::numeric_limits<double>::infinity();
    for (const _MotionStatus_& bad : {_MotionStatus_ {0, 0, 0}, _MotionStatus_ {0, 0, -2},
             _MotionStatus_ {std::nan(""), inf, std::nan("")}, _MotionStatus_ {0, 0, inf}}) {
        auto broken = setUp(quadrants(), bad, bad, true);
        EXPECT_TRUE(std::isfinite(broken.renderer->dImageZoomStart()));
        // The zoom is the reciprocal of the ratio, so the smallest ratio allowed sets the largest
        // zoom.
        EXPECT_LE(broken.renderer->dImageZoomStart(), 1.0 / MotionRenderer::kMinZoomRatio);
        EXPECT_FALSE(renderFrame(broken.renderer->snapshotCIImageAtTime(0.5), kOutput).isNull());
    }
    auto nanZoom = setUp(quadrants(), {0, 0, std::nan("")}, {0, 0, std::nan("")}, true);
    // A NaN ratio counts as 1, which gives exactly 1 / 1 = 1 under cover framing.
    EXPECT_EQ(nanZoom.renderer->dImageZoomStart(), 1.0);
}

// Three ways to have nothing to draw: no picture, an output of no area, and a renderer cleared
// after a good setup. After clear() the framing values must be back at zero too.
TEST(MotionRenderer, NothingToDrawGivesNullSnapshots)
{
    auto noPicture = setUp(QImage(), {0, 0, 1}, {0, 0, 1}, true);
    EXPECT_TRUE(noPicture.renderer->snapshotCIImageAtTime(0).isNull());
    auto noSize = setUp(quadrants(), {0, 0, 1}, {0, 0, 1}, true, 0, QSizeF(0, 0));
    EXPECT_TRUE(noSize.renderer->snapshotCIImageAtTime(0).isNull());
    auto cleared = setUp(quadrants(), {0, 0, 1}, {0, 0, 1}, true);
    cleared.renderer->clear();
    EXPECT_TRUE(cleared.renderer->snapshotCIImageAtTime(0).isNull());
    EXPECT_EQ(cleared.renderer->dImageZoomStart(), 0.0);
    EXPECT_EQ(cleared.renderer->pntCenterEnd(), QPointF());
}

// Each renderer draws eleven frames but may ask its clip only once. The export request is 1.2 x
// 160 by 1.2 x 90 = 192 x 108. The preview stays at 160 x 90 although the motion ends at ratio
// 0.5, a magnification of 2.
TEST(MotionRenderer, ExportAsksForTheSourceAtOnePointTwoTimesAndAPhotoIsFetchedOnce)
{
    auto preview = setUp(quadrants(), {0, 0, 1}, {0, 0, 0.5}, true, 0);
    auto source = setUp(quadrants(), {0, 0, 1}, {0, 0, 0.5}, true, 1);
    for (int i = 0; i <= 10; ++i) {
        preview.renderer->snapshotCIImageAtTime(i / 10.0);
        source.renderer->snapshotCIImageAtTime(i / 10.0);
    }
    // Fatal, because requests[0] is read next.
    ASSERT_EQ(preview.clip->requests.size(), 1u);
    EXPECT_EQ(preview.clip->requests[0].kind, QStringLiteral("smallMotion"));
    EXPECT_EQ(preview.clip->requests[0].size, kOutput);
    EXPECT_EQ(preview.clip->requests[0].seconds, 0.0);
    ASSERT_EQ(source.clip->requests.size(), 1u);
    EXPECT_EQ(source.clip->requests[0].kind, QStringLiteral("sourceMotion"));
    EXPECT_EQ(source.clip->requests[0].size, QSizeF(192, 108));
}

// With type 1 the renderer no longer holds the display image after setup, yet it must still know
// the image size and draw every frame exactly as the type 0 renderer does, pixel for pixel.
TEST(MotionRenderer, AnExportSetUpLetsThePictureGoAndDrawsTheSameFrames)
{
    const QSizeF output(150, 84);
    auto kept = setUp(quadrants(), {0.2, -0.1, 1}, {-0.3, 0.2, 0.6}, false, 0, output);
    auto exported = setUp(quadrants(), {0.2, -0.1, 1}, {-0.3, 0.2, 0.6}, false, 1, output);
    ASSERT_FALSE(kept.renderer->cimgDisplayImage().isNull());
    EXPECT_TRUE(exported.renderer->cimgDisplayImage().isNull());
    EXPECT_EQ(exported.renderer->szImageSize(), kept.renderer->szImageSize());
    for (int i = 0; i <= 10; ++i) {
        const QImage frame = renderFrame(exported.renderer->snapshotCIImageAtTime(i / 10.0), output);
        ASSERT_FALSE(frame.isNull()) << i;
        EXPECT_EQ(frame, renderFrame(kept.renderer->snapshotCIImageAtTime(i / 10.0), output)) << i;
    }
}

// Columns 0 to 79 are grey 40 and the rest 128. Forty pixels from the edge the values must be
// unchanged, while column 79 must fall below 40 and column 80 rise above 128.
TEST(MotionRenderer, FramesAreSharpenedAlways)
{
    // A picture exactly the output's size at zoom 1: a black | grey edge gains an
    // overshoot on both sides.
    QImage edge(160, 90, QImage::Format_ARGB32_Premultiplied);
    edge.fill(QColor(128, 128, 128));
    // The temporary painter ends with this statement, so the drawing is finished before the
    // picture is used.
    QPainter(&edge).fillRect(0, 0, 80, 90, QColor(40, 40, 40));
    auto r = setUp(edge, {0, 0, 1}, {0, 0, 1}, true);
    const QImage frame = renderFrame(r.renderer->snapshotCIImageAtTime(0), kOutput);
    EXPECT_EQ(colorAt(frame, 40, 45).red(), 40);
    EXPECT_EQ(colorAt(frame, 120, 45).red(), 128);
    EXPECT_LT(colorAt(frame, 79, 45).red(), 40);
    EXPECT_GT(colorAt(frame, 80, 45).red(), 128);
}

} // namespace
