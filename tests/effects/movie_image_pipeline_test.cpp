// The frame effect pipeline as pixels: placement by zoom type, crop and stretch, mirror
// and rotation, colour filters, named effects, watermark, and the fixed order.
#include "QuorvinMedia/effects/LMMovieImage.h"
#include "effects/effects_support.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

using fm::EffectImage;

namespace {

// A movie image showing `picture` whole (crop = the picture) in an output frame.
LMMovieImage::Ptr movieImage(const QImage& picture, QSizeF output, int32_t zoom = 5)
{
    auto m = LMMovieImage::create();
    m->setCi_frame_image(EffectImage::fromImage(picture));
    m->setOriginSize(picture.size());
    m->setCropRect(QRectF(QPointF(0, 0), picture.size()));
    m->setOutputSize(output);
    m->setZoomType(zoom);
    return m;
}

QImage frameOf(const LMMovieImage& m)
{
    const QImage out = m.currentEffectQImage();
    EXPECT_EQ(out.size(), m.outputSize().toSize());
    return out;
}

bool isBlack(QRgb p)
{
    return qRed(p) < 3 && qGreen(p) < 3 && qBlue(p) < 3 && qAlpha(p) == 255;
}

} // namespace

TEST(MovieImagePipeline, DefaultSettingsLeaveAFullFramePictureUnchanged)
{
    QImage picture(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 1080; ++y) {
        for (int x = 0; x < 1920; ++x) {
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x / 7 + y) % 256));
        }
    }
    auto m = movieImage(picture, QSizeF(1920, 1080));
    EXPECT_TRUE(m->effectFilter().isEmpty());
    EXPECT_FALSE(m->hasEffects());
    const QImage out = frameOf(*m);
    int worst = 0;
    for (int y = 0; y < 1080; y += 7) {
        for (int x = 0; x < 1920; x += 5) {
            worst = std::max(worst, efftest::channelDistance(out.pixel(x, y), picture.pixel(x, y)));
        }
    }
    EXPECT_LE(worst, 1);
}

TEST(MovieImagePipeline, ZoomTypesPlaceAPalPictureInAHdFrame)
{
    const QImage pal = efftest::solid(720, 576, Qt::white);
    struct Case {
        int32_t zoom;
        QRectF bounds; // of the picture in the 1280 x 720 frame; empty = nothing shows
    };
    const Case cases[] = {
        {1, QRectF(0, 0, 1280, 720)}, // stretched
        {3, QRectF(0, 0, 1280, 720)}, // stretched to 16:9 fills the frame
        {4, QRectF(160, 0, 960, 720)}, // 4:3 between bars of 160
        {2, QRectF(190, 0, 900, 720)}, // own aspect 5:4
        {5, QRectF(190, 0, 900, 720)},
        {6, QRectF(0, 0, 1280, 720)}, // fills the width, top and bottom cut
        {7, QRectF()}, // shows nothing
        {0, QRectF()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        const QImage out = frameOf(*movieImage(pal, QSizeF(1280, 720), c.zoom));
        const QRectF got = efftest::brightBounds(out);
        if (c.bounds.isEmpty()) {
            EXPECT_TRUE(got.isEmpty()) << "black frame";
            EXPECT_TRUE(isBlack(out.pixel(640, 360)));
            continue;
        }
        EXPECT_NEAR(got.left(), c.bounds.left(), 2);
        EXPECT_NEAR(got.right(), c.bounds.right(), 2);
        EXPECT_NEAR(got.top(), c.bounds.top(), 2);
        EXPECT_NEAR(got.bottom(), c.bounds.bottom(), 2);
        if (c.bounds.left() > 0) {
            EXPECT_TRUE(isBlack(out.pixel(int(c.bounds.left()) - 5, 360))) << "bars are black";
        }
    }
}

TEST(MovieImagePipeline, PanScanCutsTopAndBottom)
{
    // A 4:3 picture with red bands at top and bottom: zoom 6 fills a 16:9 width and
    // loses the bands.
    QImage picture = efftest::solid(640, 480, Qt::white);
    QPainter p(&picture);
    p.fillRect(QRect(0, 0, 640, 40), Qt::red);
    p.fillRect(QRect(0, 440, 640, 40), Qt::red);
    p.end();
    const QImage out = frameOf(*movieImage(picture, QSizeF(1280, 720), 6));
    for (int y = 0; y < 720; y += 10) {
        EXPECT_GT(qGreen(out.pixel(640, y)), 200) << "no red band at row " << y;
    }
}

TEST(MovieImagePipeline, ZeroCropAndZeroOutputShowNothing)
{
    auto m = movieImage(efftest::solid(64, 48, Qt::white), QSizeF(64, 48));
    m->setCropRect(QRectF());
    const QImage black = frameOf(*m);
    EXPECT_TRUE(efftest::brightBounds(black, 2).isEmpty());
    EXPECT_TRUE(isBlack(black.pixel(32, 24)));

    m->setCropRect(QRectF(0, 0, 64, 48));
    for (const QSizeF& none : {QSizeF(0, 0), QSizeF(), QSizeF(-64, 48), QSizeF(64, 0)}) {
        m->setOutputSize(none);
        EXPECT_TRUE(m->currentEffectImage().extent().isEmpty()) << none.width() << " x " << none.height();
        EXPECT_TRUE(m->currentEffectQImage().isNull());
    }

    auto none = LMMovieImage::create();
    EXPECT_TRUE(none->currentCIImage().isNull());
    EXPECT_TRUE(none->currentEffectImage().isNull());
}

TEST(MovieImagePipeline, CropIsStretchedByTheDisplaySizeFactors)
{
    // The left half of a 720 x 480 picture (white on the left half, grey on the right).
    QImage picture = efftest::solid(720, 480, Qt::gray);
    QPainter(&picture).fillRect(QRect(0, 0, 360, 480), Qt::white);
    auto m = movieImage(picture, QSizeF(720, 480), 2);
    m->setCropRect(QRectF(0, 0, 360, 480));
    const QRectF plain = efftest::brightBounds(frameOf(*m), 200);
    EXPECT_NEAR(plain.width(), 360, 2) << "without a display size the crop is letterboxed";

    // Shown twice as wide: the crop becomes 720 x 480 and fills the frame.
    m->setDisplaySize(QSizeF(1440, 480));
    const QRectF stretched = efftest::brightBounds(frameOf(*m), 200);
    EXPECT_NEAR(stretched.width(), 720, 2);
    EXPECT_NEAR(stretched.height(), 480, 2);
}

TEST(MovieImagePipeline, MirrorThenRotateCounterClockwise)
{
    // A 200 x 200 card with a red marker centred at y-up (20, 140), i.e. (-80, 40) from
    // the centre. Mirrored: (80, 40); then turned 90° counter-clockwise: (-40, 80).
    QImage card = efftest::solid(200, 200, Qt::gray);
    QPainter(&card).fillRect(QRect(10, 50, 20, 20), Qt::red); // rows 50..70 = y-up 130..150
    auto m = movieImage(card, QSizeF(200, 200), 1);
    m->setHflip(true);
    m->setRotate(90);
    const QImage out = frameOf(*m);
    auto isRed = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60; };
    EXPECT_TRUE(isRed(efftest::at(out, 100 - 40, 100 + 80)));
    // Not where the other orders would put it.
    EXPECT_FALSE(isRed(efftest::at(out, 100 + 40, 100 - 80))) << "rotate first, then mirror";
    EXPECT_FALSE(isRed(efftest::at(out, 100 - 40, 100 - 80))) << "rotate without mirror";
    EXPECT_FALSE(isRed(efftest::at(out, 100 + 80, 100 + 40))) << "mirror without rotate";
    EXPECT_TRUE(m->hasEffects());
}

TEST(MovieImagePipeline, ColourFiltersOnlyAwayFromNeutral)
{
    auto m = LMMovieImage::create();
    m->setBrightness(0.5004f);
    EXPECT_TRUE(m->colorFilter().isEmpty());
    m->setBrightness(0.502f);
    const QList<fm::EffectFilter> one = m->colorFilter();
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].name(), "CIColorControls");
    EXPECT_NEAR(one[0].value("inputBrightness").toDouble(), 0.004, 1e-5);
    EXPECT_NEAR(one[0].value("inputSaturation").toDouble(), 1.0, 1e-6);
    EXPECT_NEAR(one[0].value("inputContrast").toDouble(), 1.0, 1e-6);

    m->setBrightness(0.5f);
    m->setHue(0.75f);
    m->setSharpness(0.6f);
    const QList<fm::EffectFilter> two = m->colorFilter();
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].name(), "CIHueAdjust");
    EXPECT_NEAR(two[0].value("inputAngle").toDouble(), 0.25 * 6.28, 1e-5);
    EXPECT_EQ(two[1].name(), "CISharpenLuminance");
    EXPECT_NEAR(two[1].value("inputSharpness").toDouble(), 2.0 * 0.1, 1e-5);

    m->setEffectName("Classical");
    EXPECT_EQ(m->effectFilter().size(), 3);
    m->setEffectName("No Such Effect");
    EXPECT_EQ(m->effectFilter().size(), 2) << "an unknown name adds nothing";
}

TEST(MovieImagePipeline, ColourControlsChangeThePixels)
{
    auto m = movieImage(efftest::solid(32, 32, QColor(100, 100, 100)), QSizeF(32, 32), 1);
    m->setBrightness(0.6f); // + 0.2
    EXPECT_NEAR(qRed(frameOf(*m).pixel(16, 16)), 100 + 51, 2);
    m->setBrightness(0.5f);
    m->setSaturation(0); // grey stays grey under any saturation
    m->setContrast(0.5f); // × 2 about mid grey
    EXPECT_NEAR(qRed(frameOf(*m).pixel(16, 16)), 2 * (100 - 127.5) + 127.5, 2);
}

TEST(MovieImagePipeline, NamedEffectRunsAfterPlacementAndBeforeBlack)
{
    // Invert after placement: the picture inverts, but the bars stay black because the
    // picture goes over black only after the effect.
    auto m = movieImage(efftest::solid(720, 576, QColor(40, 80, 120)), QSizeF(1280, 720), 4);
    m->setEffectName("Color Invert");
    const QImage out = frameOf(*m);
    EXPECT_LE(efftest::channelDistance(out.pixel(640, 360), qRgb(215, 175, 135)), 1);
    EXPECT_TRUE(isBlack(out.pixel(80, 360)));
}

TEST(MovieImagePipeline, WatermarkAndMediaSubtitle)
{
    auto m = movieImage(efftest::solid(640, 360, Qt::gray), QSizeF(1280, 720), 2);
    // The watermark is in output coordinates, over everything, even a black frame.
    m->setWatermark(EffectImage::fromImage(efftest::solid(100, 50, Qt::blue)).translated(1100, 600));
    QImage out = frameOf(*m);
    EXPECT_LE(efftest::channelDistance(efftest::at(out, 1150, 625), qRgb(0, 0, 255)), 1);
    m->setZoomType(7);
    out = frameOf(*m);
    EXPECT_LE(efftest::channelDistance(efftest::at(out, 1150, 625), qRgb(0, 0, 255)), 1);
    EXPECT_TRUE(isBlack(efftest::at(out, 640, 360)));

    // A picture subtitle is in picture coordinates and is placed with the picture: at
    // picture (10..110, 10..30) it lands at twice that in the doubled output.
    m->setZoomType(2);
    m->setWatermark(EffectImage());
    m->setMediaSubtitleImage(EffectImage::fromImage(efftest::solid(100, 20, Qt::yellow)).translated(10, 10));
    out = frameOf(*m);
    const QRgb sub = efftest::at(out, 120, 40);
    EXPECT_GT(qRed(sub), 240);
    EXPECT_LT(qBlue(sub), 20);
    // Cropped away with the picture when the crop excludes it.
    m->setCropRect(QRectF(0, 180, 640, 180));
    out = frameOf(*m);
    EXPECT_TRUE(efftest::brightBounds(out, 250).isEmpty()) << "no yellow left";
}
