// Where transformed pictures land, in y-up coordinates.
#include "effect_layer/cards.h"
#include "platform/image/EffectImage.h"
#include "platform/image/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using fm::EffectImage;
using fmtest::kMarkerCentre;

namespace {

const QRectF kCanvas(-60, -60, 160, 160);

QTransform aboutCardCentre(const QTransform& t)
{
    return QTransform::fromTranslate(-20, -15) * t * QTransform::fromTranslate(20, 15);
}

} // namespace

TEST(Placement, MarkedCardLandsWhereYUpGeometryPutsIt)
{
    struct Case {
        const char* what;
        QTransform transform;
        QPointF marker; // worked out by hand
    };
    const Case cases[] = {
        {"identity", QTransform(), {6, 24}},
        {"translate", QTransform::fromTranslate(10.5, -7.25), {16.5, 16.75}},
        {"scale up", QTransform::fromScale(2, 3), {12, 72}},
        {"scale down past the reduction threshold", QTransform::fromScale(0.25, 0.25), {1.5, 6}},
        // Counter-clockwise a quarter turn: the top-left corner goes to the bottom-left.
        {"rotate 90 about the centre", aboutCardCentre(QTransform().rotate(90)), {11, 1}},
        {"rotate 180 about the centre", aboutCardCentre(QTransform().rotate(180)), {34, 6}},
        {"rotate 30 about the centre", aboutCardCentre(QTransform().rotate(30)),
            {20 - 14 * std::cos(M_PI / 6) - 9 * std::sin(M_PI / 6),
                15 - 14 * std::sin(M_PI / 6) + 9 * std::cos(M_PI / 6)}},
        {"mirror left-right", aboutCardCentre(QTransform::fromScale(-1, 1)), {34, 24}},
        {"mirror top-bottom", aboutCardCentre(QTransform::fromScale(1, -1)), {6, 6}},
        // Mirrored first, then turned a quarter counter-clockwise (the movie's hflip and rotate).
        {"mirror then rotate 90", aboutCardCentre(QTransform().rotate(90).scale(-1, 1)), {11, 29}},
    };
    const EffectImage card = EffectImage::fromImage(fmtest::markedCard());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage out = card.transformed(c.transform).render(kCanvas);
        const QPointF got = fmtest::redCentroid(out, kCanvas);
        EXPECT_NEAR(got.x(), c.marker.x(), 1.0);
        EXPECT_NEAR(got.y(), c.marker.y(), 1.0);
        EXPECT_EQ(c.transform.map(kMarkerCentre), c.marker) << "the hand-worked position is the transform's";
        // The card itself covers its transformed extent.
        const QRectF expected = c.transform.mapRect(QRectF(0, 0, 40, 30));
        const QRectF bounds = fmtest::opaqueBounds(out, kCanvas);
        if (std::abs(c.transform.m11()) > 1e-9 && std::abs(c.transform.m12()) > 1e-9) {
            continue; // turned off the axes: its bounding box is only touched at corners
        }
        EXPECT_NEAR(bounds.left(), expected.left(), 1.0);
        EXPECT_NEAR(bounds.right(), expected.right(), 1.0);
        EXPECT_NEAR(bounds.top(), expected.top(), 1.0);
        EXPECT_NEAR(bounds.bottom(), expected.bottom(), 1.0);
    }
}

TEST(Placement, ExtentFollowsTransformsAndCrops)
{
    const EffectImage card = EffectImage::fromImage(fmtest::markedCard());
    EXPECT_EQ(card.extent(), QRectF(0, 0, 40, 30));
    EXPECT_EQ(card.translated(5, -2).scaled(2, 2).extent(), QRectF(10, -4, 80, 60));
    EXPECT_EQ(card.cropped(QRectF(10, 10, 100, 5)).extent(), QRectF(10, 10, 30, 5));
    EXPECT_TRUE(card.cropped(QRectF(100, 100, 5, 5)).extent().isEmpty());
    const EffectImage black = EffectImage::constantColor(Qt::black);
    EXPECT_TRUE(black.isInfinite());
    EXPECT_TRUE(black.rotated(33).translated(1e6, 0).isInfinite());
    EXPECT_EQ(black.cropped(QRectF(0, 0, 16, 9)).extent(), QRectF(0, 0, 16, 9));
    EXPECT_TRUE(card.compositedOver(black).isInfinite());
}

TEST(Placement, TransformsComposeIntoOneResampling)
{
    // Ten small rotations and their inverse must give back the card exactly: a picture
    // resampled at each step would blur.
    const QImage cardImage = fmtest::markedCard();
    EffectImage img = EffectImage::fromImage(cardImage);
    for (int i = 0; i < 10; ++i) {
        img = img.transformed(aboutCardCentre(QTransform().rotate(7)));
    }
    img = img.transformed(aboutCardCentre(QTransform().rotate(-70)));
    EXPECT_EQ(img.render(QRectF(0, 0, 40, 30)), cardImage);
}

TEST(Placement, RenderFlipsOnceIntoTopDownRows)
{
    // Top row red, bottom row blue: y 0 is the bottom row.
    QImage two(1, 2, QImage::Format_ARGB32_Premultiplied);
    two.setPixel(0, 0, qRgb(255, 0, 0));
    two.setPixel(0, 1, qRgb(0, 0, 255));
    const EffectImage img = EffectImage::fromImage(two);
    EXPECT_EQ(img.render(QRectF(0, 0, 1, 1)).pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(img.render(QRectF(0, 1, 1, 1)).pixel(0, 0), qRgb(255, 0, 0));
    const QImage both = img.render(QRectF(0, 0, 1, 2));
    EXPECT_EQ(both, two);
}

TEST(Placement, NonsenseTransformsAndCropsGiveNull)
{
    const EffectImage card = EffectImage::fromImage(fmtest::markedCard());
    EXPECT_TRUE(card.scaled(qQNaN(), 1).isNull());
    EXPECT_TRUE(card.translated(qInf(), 0).isNull());
    EXPECT_TRUE(card.transformed(QTransform(1, 0, 0.001, 0, 1, 0, 0, 0, 1)).isNull()) << "perspective";
    EXPECT_TRUE(card.cropped(QRectF(0, 0, qQNaN(), 4)).isNull());
    // A transform that collapses the picture leaves nothing to draw, and no crash.
    const QImage flat = card.scaled(0, 1).render(QRectF(0, 0, 10, 10));
    ASSERT_FALSE(flat.isNull());
    EXPECT_EQ(fmtest::opaqueBounds(flat, QRectF(0, 0, 10, 10)), QRectF());
}
