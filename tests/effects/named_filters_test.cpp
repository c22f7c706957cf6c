// The effect layer's filters behind the named effects, at their own parameters: the
// alpha filter, the glow blends at the picture's border, the line screen's period, the
// spot light's degenerate aim and the pixellate's small scales.
#include "effects/effects_support.h"
#include "platform/image/EffectFilter.h"
#include "platform/image/FilterAttributes.h"

#include <QVector3D>
#include <gtest/gtest.h>

using fm::EffectFilter;
using fm::EffectImage;

namespace {

QImage apply(const QString& name, const QImage& card, const QVariantMap& values = {})
{
    const EffectImage out = EffectImage::fromImage(card).applyingFilter(name, values);
    EXPECT_FALSE(out.isNull()) << name.toStdString();
    return out.render(QRectF(0, 0, card.width(), card.height()));
}

} // namespace

TEST(AlphaFilter, MultipliesEveryPremultipliedChannel)
{
    const QVariantMap attributes = fm::filterAttributes("VEAlphaFilter");
    EXPECT_EQ(attributes.value(fm::kFilterDisplayNameKey).toString(), "VEAlphaFilter");
    EXPECT_EQ(attributes.value(fm::kFilterCategoriesKey).toStringList().size(), 5);

    const QImage card = efftest::solid(8, 8, QColor(200, 100, 50));
    struct Case {
        double alpha;
        QRgb expected; // premultiplied
    };
    const Case cases[] = {
        {1.0, qRgba(200, 100, 50, 255)}, {0.5, qRgba(100, 50, 25, 128)}, {0.0, qRgba(0, 0, 0, 0)},
        {-1.0, qRgba(0, 0, 0, 0)}, {2.0, qRgba(255, 200, 100, 255)}, // clamped to a valid pixel
    };
    for (const Case& c : cases) {
        const QRgb got = apply("VEAlphaFilter", card, {{"alpha", c.alpha}}).pixel(4, 4);
        EXPECT_LE(efftest::channelDistance(got, c.expected), 1) << c.alpha;
    }
    // Transparent stays transparent.
    const QImage clear = efftest::solid(8, 8, Qt::transparent);
    EXPECT_EQ(apply("VEAlphaFilter", clear, {{"alpha", 3.0}}).pixel(4, 4), 0u);
}

TEST(GlowFilters, BorderIsNotDarkenedByTheSurroundings)
{
    // The blur is normalised by its alpha: a flat card stays flat up to its edge.
    const QImage card = efftest::solid(80, 60, QColor(128, 128, 128));
    for (const char* name : {"CIGloom", "CIBloom"}) {
        const QImage out = apply(name, card, {{"inputRadius", 20.0}, {"inputIntensity", 1.0}});
        EXPECT_NEAR(qRed(out.pixel(0, 0)), qRed(out.pixel(40, 30)), 2) << name;
        EXPECT_EQ(qAlpha(out.pixel(0, 0)), 255) << name;
    }
    // Intensity 0 is the input.
    EXPECT_EQ(apply("CIGloom", card, {{"inputIntensity", 0.0}}).pixel(40, 30), card.pixel(40, 30));
}

TEST(GlowFilters, HighlightsSpreadOrDull)
{
    // A bright square on black: bloom lights the black around it, gloom dulls its edge.
    QImage card = efftest::solid(100, 100, Qt::black);
    for (int y = 40; y < 60; ++y) {
        for (int x = 40; x < 60; ++x) {
            card.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    const QVariantMap p {{"inputRadius", 5.0}, {"inputIntensity", 1.0}};
    const QImage bloom = apply("CIBloom", card, p);
    EXPECT_GT(qRed(bloom.pixel(38, 50)), 20) << "light spread into the black beside it";
    EXPECT_EQ(qRed(bloom.pixel(5, 5)), 0) << "far away stays black";
    const QImage gloom = apply("CIGloom", card, p);
    EXPECT_LT(qRed(gloom.pixel(40, 50)), 200) << "edge of the highlight dulled";
    EXPECT_EQ(qRed(gloom.pixel(38, 50)), 0) << "black stays black";
}

TEST(LineScreen, StripesFollowWidthAndAngle)
{
    const QImage grey = efftest::solid(60, 60, QColor(128, 128, 128));
    // Angle 0: lines run along x, w apart in y; sharpness 1 gives pure black and white.
    const QImage out = apply("CILineScreen", grey,
        {{"inputCenter", QPointF(0, 0)}, {"inputWidth", 10.0}, {"inputSharpness", 1.0}});
    for (int y = 0; y < 50; ++y) {
        EXPECT_EQ(qRed(efftest::at(out, 5, y)), qRed(efftest::at(out, 5, y + 10))) << "period 10 at y " << y;
        EXPECT_EQ(qRed(efftest::at(out, 5, y)), qRed(efftest::at(out, 45, y))) << "constant along x";
        const int v = qRed(efftest::at(out, 5, y));
        EXPECT_TRUE(v == 0 || v == 255) << v;
    }
    // A quarter turn makes them vertical.
    const QImage turned = apply("CILineScreen", grey,
        {{"inputCenter", QPointF(0, 0)}, {"inputWidth", 10.0}, {"inputSharpness", 1.0},
            {"inputAngle", M_PI / 2}});
    for (int x = 0; x < 50; ++x) {
        EXPECT_EQ(qRed(efftest::at(turned, x, 5)), qRed(efftest::at(turned, x, 45)));
    }
    // Darker pictures print thicker black lines.
    const QImage dark = apply("CILineScreen", efftest::solid(60, 60, QColor(50, 50, 50)),
        {{"inputCenter", QPointF(0, 0)}, {"inputWidth", 10.0}, {"inputSharpness", 1.0}});
    int blackDark = 0, blackGrey = 0;
    for (int y = 0; y < 60; ++y) {
        blackDark += qRed(efftest::at(dark, 5, y)) == 0;
        blackGrey += qRed(efftest::at(out, 5, y)) == 0;
    }
    EXPECT_GT(blackDark, blackGrey);
}

TEST(SpotLight, AimedAtItselfLightsNothing)
{
    const QImage card = efftest::solid(20, 20, QColor(128, 128, 128));
    const QImage out = apply("CISpotLight", card,
        {{"inputLightPosition", QVector3D(10, 10, 50)}, {"inputLightPointsAt", QVector3D(10, 10, 50)}});
    EXPECT_EQ(qRed(out.pixel(10, 10)), 0);
    EXPECT_EQ(qAlpha(out.pixel(10, 10)), 255) << "alpha kept";
    // A coloured light tints: red light on grey leaves no green.
    const QImage red = apply("CISpotLight", card,
        {{"inputLightPosition", QVector3D(10, 10, 50)}, {"inputLightPointsAt", QVector3D(10, 10, 0)},
            {"inputColor", QColor(Qt::red)}});
    EXPECT_GT(qRed(red.pixel(10, 10)), 128);
    EXPECT_EQ(qGreen(red.pixel(10, 10)), 0);
}

TEST(HexagonalPixellate, SmallScalesAndLargeCells)
{
    QImage card(40, 40, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            card.setPixel(x, y, qRgb(x * 6, y * 6, 0));
        }
    }
    const QImage same = apply("CIHexagonalPixellate", card, {{"inputScale", 0.5}});
    EXPECT_EQ(same.pixel(7, 9), card.pixel(7, 9)) << "below a pixel: unchanged";
    // One cell larger than the card: a single colour everywhere (its centre clamped in).
    const QImage one
        = apply("CIHexagonalPixellate", card, {{"inputScale", 200.0}, {"inputCenter", QPointF(20, 20)}});
    EXPECT_EQ(one.pixel(0, 0), one.pixel(39, 39));
    EXPECT_EQ(one.pixel(0, 39), one.pixel(39, 0));
}
