// Compositing, crops and masks, checked pixel by pixel.
#include "effect_layer/cards.h"
#include "platform/image/EffectImage.h"

#include <gtest/gtest.h>

using fm::EffectImage;

namespace {

constexpr QRgb kOpaqueBlack = 0xff000000u;

// Counts the pixels of a render that differ from `value` in the y-down rows and
// columns of `where`.
int differing(const QImage& img, const QRect& where, QRgb value)
{
    int n = 0;
    for (int y = where.top(); y <= where.bottom(); ++y) {
        for (int x = where.left(); x <= where.right(); ++x) {
            n += img.pixel(x, y) != value ? 1 : 0;
        }
    }
    return n;
}

} // namespace

TEST(Compositing, LetterboxOverEndlessBlackHasExactBlackBorders)
{
    // A 16:9 card fitted into a 4:3 frame: 320 x 180 at y 30, bars 30 high.
    const EffectImage card = EffectImage::fromImage(fmtest::solidImage(160, 90, qRgb(255, 255, 255)));
    const EffectImage black = EffectImage::constantColor(Qt::black);
    const QRectF frame(0, 0, 320, 240);
    const EffectImage placed = card.scaled(2, 2).translated(0, 30).compositedOver(black).cropped(frame);
    EXPECT_EQ(placed.extent(), frame);

    const QImage out = placed.render(frame);
    EXPECT_EQ(differing(out, QRect(0, 0, 320, 30), kOpaqueBlack), 0) << "top bar";
    EXPECT_EQ(differing(out, QRect(0, 210, 320, 30), kOpaqueBlack), 0) << "bottom bar";
    EXPECT_EQ(differing(out, QRect(0, 30, 320, 180), qRgb(255, 255, 255)), 0) << "picture";

    // Rendered wider than the crop: transparent outside, still exact black inside.
    const QRectF wider(-10, -10, 340, 260);
    const QImage big = placed.render(wider);
    EXPECT_EQ(differing(big, QRect(0, 0, 340, 10), 0u), 0);
    EXPECT_EQ(differing(big, QRect(0, 0, 10, 260), 0u), 0);
    EXPECT_EQ(differing(big, QRect(10, 10, 320, 30), kOpaqueBlack), 0);
}

TEST(Compositing, SubPixelPlacementKeepsBordersBlack)
{
    // Placed at a fractional scale and offset, and turned slightly: every pixel farther
    // than one from the picture is exactly black, and nothing outside the crop is drawn.
    const EffectImage card = EffectImage::fromImage(fmtest::solidImage(200, 100, qRgb(200, 180, 20)));
    const QTransform t = QTransform::fromTranslate(-100, -50) * QTransform().rotate(3).scale(1.37, 1.37)
        * QTransform::fromTranslate(160.3, 120.6);
    const QRectF frame(0, 0, 320, 240);
    const QImage out = card.transformed(t)
                           .compositedOver(EffectImage::constantColor(Qt::black))
                           .cropped(frame)
                           .render(frame);
    const QPolygonF picture = t.map(QPolygonF(QRectF(0, 0, 200, 100)));
    int notBlack = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const QPointF centre(x + 0.5, 240 - y - 0.5);
            const bool near = QRectF(centre.x() - 1, centre.y() - 1, 2, 2).intersects(picture.boundingRect())
                && (picture.containsPoint(centre, Qt::OddEvenFill)
                    || picture.containsPoint(centre + QPointF(1, 1), Qt::OddEvenFill)
                    || picture.containsPoint(centre - QPointF(1, 1), Qt::OddEvenFill)
                    || picture.containsPoint(centre + QPointF(1, -1), Qt::OddEvenFill)
                    || picture.containsPoint(centre + QPointF(-1, 1), Qt::OddEvenFill));
            if (!near && out.pixel(x, y) != kOpaqueBlack) {
                ++notBlack;
            }
        }
    }
    EXPECT_EQ(notBlack, 0);
}

TEST(Compositing, SourceOverBlendsPremultipliedColours)
{
    // Half-transparent red over opaque blue: (128, 0, 127) opaque.
    const EffectImage red = EffectImage::fromImage(fmtest::solidImage(4, 4, qRgba(255, 0, 0, 128)));
    const EffectImage blue = EffectImage::constantColor(QColor(0, 0, 255));
    const QRgb p = red.compositedOver(blue).render(QRectF(0, 0, 4, 4)).pixel(1, 1);
    EXPECT_NEAR(qRed(p), 128, 1);
    EXPECT_EQ(qGreen(p), 0);
    EXPECT_NEAR(qBlue(p), 127, 1);
    EXPECT_EQ(qAlpha(p), 255);
    // Null sides give the other side.
    EXPECT_EQ(EffectImage().compositedOver(blue).extent(), blue.extent());
    EXPECT_EQ(red.compositedOver(EffectImage()).extent(), red.extent());
}

TEST(Compositing, SourceInKeepsThePictureInsideTheMask)
{
    // A mask opaque on its left half and half transparent on its right.
    QImage maskImage = fmtest::solidImage(20, 10, qRgba(255, 255, 255, 255));
    for (int y = 0; y < 10; ++y) {
        for (int x = 10; x < 20; ++x) {
            maskImage.setPixel(x, y, qPremultiply(qRgba(255, 255, 255, 128)));
        }
    }
    const EffectImage picture = EffectImage::fromImage(fmtest::solidImage(30, 10, qRgb(40, 80, 160)));
    const EffectImage masked = picture.sourceIn(EffectImage::fromImage(maskImage).translated(5, 0));
    EXPECT_EQ(masked.extent(), QRectF(5, 0, 20, 10));
    const QRectF r(0, 0, 30, 10);
    const QImage out = masked.render(r);
    EXPECT_EQ(fmtest::pixelAt(out, r, 2, 5), 0u) << "left of the mask";
    EXPECT_EQ(fmtest::pixelAt(out, r, 8, 5), qRgb(40, 80, 160)) << "inside the opaque half";
    const QRgb half = fmtest::pixelAt(out, r, 20, 5);
    EXPECT_NEAR(qAlpha(half), 128, 1);
    EXPECT_NEAR(qBlue(half), 80, 1) << "premultiplied by the mask's alpha";
    EXPECT_EQ(fmtest::pixelAt(out, r, 27, 5), 0u) << "right of the mask";
    EXPECT_TRUE(picture.sourceIn(EffectImage()).isNull());
}

TEST(Compositing, AlphaMultiplyScalesEveryChannel)
{
    const EffectImage pic = EffectImage::fromImage(fmtest::solidImage(3, 3, qRgb(200, 100, 50)));
    const QRgb p = pic.alphaMultiplied(0.5).render(QRectF(0, 0, 3, 3)).pixel(1, 1);
    EXPECT_NEAR(qRed(p), 100, 1);
    EXPECT_NEAR(qGreen(p), 50, 1);
    EXPECT_NEAR(qBlue(p), 25, 1);
    EXPECT_NEAR(qAlpha(p), 128, 1);
    EXPECT_EQ(pic.alphaMultiplied(0).render(QRectF(0, 0, 3, 3)).pixel(1, 1), 0u);
    EXPECT_EQ(pic.alphaMultiplied(7).render(QRectF(0, 0, 3, 3)).pixel(1, 1), qRgb(200, 100, 50)) << "clamped";
}

TEST(Compositing, ConstantColourCoversAnyRectangle)
{
    const EffectImage teal = EffectImage::constantColor(QColor(0, 128, 128));
    for (const QRectF& r : {QRectF(0, 0, 5, 5), QRectF(-1e6, 3e5, 7, 2), QRectF(0.5, 0.5, 3, 3)}) {
        const QImage out = teal.render(r);
        EXPECT_EQ(differing(out, out.rect(), qRgb(0, 128, 128)), 0) << r.x();
    }
    EXPECT_EQ(EffectImage::constantColor(Qt::transparent).render(QRectF(0, 0, 2, 2)).pixel(0, 0), 0u);
}

TEST(Compositing, RotatedCropClipsAlongItsEdges)
{
    // A crop made in a card's own coordinates turns with the card.
    const EffectImage card = EffectImage::fromImage(fmtest::solidImage(40, 40, qRgb(255, 255, 255)));
    const EffectImage half
        = card.cropped(QRectF(0, 0, 20, 40)).translated(-20, -20).rotated(90).translated(20, 20);
    // The left half turned a quarter counter-clockwise is the bottom half.
    const QRectF r(0, 0, 40, 40);
    const QImage out = half.render(r);
    EXPECT_EQ(qAlpha(fmtest::pixelAt(out, r, 20, 5)), 255);
    EXPECT_EQ(qAlpha(fmtest::pixelAt(out, r, 20, 35)), 0);
    EXPECT_NEAR(half.extent().top(), 0, 1e-9);
    EXPECT_NEAR(half.extent().height(), 20, 1e-9);
}

TEST(Compositing, OpaqueFramesAreKnownFromTheirRecipe)
{
    // What the recipe alone says about a render's alpha. Where it says opaque, every
    // pixel of the render must be; where it cannot tell, the render shows why in the
    // cases that are really translucent.
    const QRectF frame(0, 0, 48, 27);
    const EffectImage black = EffectImage::constantColor(Qt::black);
    const EffectImage photo = EffectImage::fromImage(fmtest::noisePicture(30, 20, 3)).translated(7.5, 3.25);
    const EffectImage framed = photo.compositedOver(black).cropped(frame);
    QImage filled = fmtest::noisePicture(48, 27, 5);
    for (int y = 0; y < filled.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(filled.scanLine(y));
        for (int x = 0; x < filled.width(); ++x) {
            row[x] |= 0xff000000u; // premultiplied over black
        }
    }
    const EffectImage known = EffectImage::fromOpaqueImage(filled);
    struct Case {
        const char* what;
        EffectImage picture;
        bool opaque;
        bool translucentSomewhere; // checked where the recipe is not known opaque
    };
    const Case cases[] = {
        {"black cropped to the frame", black.cropped(frame), true, false},
        {"black cropped wider, at fractions", black.cropped(QRectF(-0.5, -0.25, 49, 28)), true, false},
        {"a photo over black, cropped", framed, true, false},
        {"a translucent title over that",
            EffectImage::fromImage(fmtest::noisePicture(20, 8, 4)).compositedOver(framed), true, false},
        {"that sharpened", framed.applyingFilter("CISharpenLuminance", {{"inputSharpness", 0.8}}), true,
            false},
        {"turned inside a wide crop",
            black.cropped(QRectF(-100, -100, 300, 300)).rotated(20).compositedOver(EffectImage()), true,
            false},
        {"a raster known opaque, filling the frame", known, true, false},
        {"the same sharpened", known.applyingFilter("CISharpenLuminance", {{"inputSharpness", 0.8}}), true,
            false},
        {"a raster without alpha", EffectImage::fromImage(filled.convertToFormat(QImage::Format_RGB32)), true,
            false},
        {"a raster known opaque, short of the frame", EffectImage::fromOpaqueImage(filled.copy(0, 0, 40, 27)),
            false, true},
        {"a raster known opaque, moved by a fraction", known.translated(0.5, 0), false, true},
        {"black cropped short of the edge", black.cropped(QRectF(0, 0, 46.5, 27)), false, true},
        {"a colour not quite opaque", EffectImage::constantColor(QColor(0, 0, 0, 254)).cropped(frame), false,
            true},
        {"the photo alone", photo, false, true},
        {"black under a mask", framed.alphaMultiplied(0.5), false, true},
        {"black blurred", framed.applyingFilter("CIGaussianBlur", {{"inputRadius", 2.0}}), false, true},
        {"a small crop turned", black.cropped(QRectF(10, 5, 20, 10)).rotated(20), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.picture.isNull());
        EXPECT_EQ(c.picture.isOpaqueOver(frame), c.opaque);
        const QImage render = c.picture.render(frame);
        int translucent = 0;
        for (int y = 0; y < render.height(); ++y) {
            for (int x = 0; x < render.width(); ++x) {
                translucent += qAlpha(render.pixel(x, y)) != 255 ? 1 : 0;
            }
        }
        EXPECT_EQ(translucent > 0, c.translucentSomewhere);
        // Rendered into a buffer that still holds an old frame (as pooled buffers do), the
        // picture comes out the same whatever that frame held: a recipe judged opaque is
        // drawn without clearing first, so it must write every pixel.
        for (const int seed : {11, 12}) {
            QImage reused = fmtest::noisePicture(48, 27, seed);
            ASSERT_TRUE(c.picture.renderInto(reused, frame, render.size()));
            EXPECT_EQ(reused, render) << "over old frame " << seed;
        }
    }
    // Only a rectangle of whole pixels is judged.
    EXPECT_FALSE(black.cropped(frame).isOpaqueOver(QRectF(0, 0, 10.5, 10)));
    EXPECT_FALSE(EffectImage().isOpaqueOver(frame));
}
