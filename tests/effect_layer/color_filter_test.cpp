// Each colour filter's formula on known pixels, through the registry by name.
#include "effect_layer/cards.h"
#include "platform/image/EffectFilter.h"
#include "platform/image/EffectImage.h"
#include "platform/image/FilterRegistry.h"

#include <QVector3D>
#include <QVector4D>
#include <gtest/gtest.h>

#include <cmath>

using fm::EffectImage;

namespace {

// Runs one filter over a small solid card and returns a pixel as a straight colour. A null result
// comes back as the marker 0xdeadbeef, which the caller has to check before it compares channels.
QRgb filtered(QRgb straightInput, const QString& name, const QVariantMap& params)
{
    const EffectImage in = EffectImage::fromImage(fmtest::solidImage(4, 4, straightInput));
    const EffectImage out = in.applyingFilter(name, params);
    if (out.isNull()) {
        return 0xdeadbeef;
    }
    return fmtest::straight(out.render(QRectF(0, 0, 4, 4)).pixel(2, 2));
}

} // namespace

// Runs every row of the table through the filter's registered name, so the name, the parameter
// keys and the formula are tested together.
TEST(ColorFilters, FormulasOnKnownPixels)
{
    struct Case {
        const char* what;
        QString name;
        QVariantMap params;
        QRgb in; // straight
        QRgb expected; // straight, worked out from the formula in ColorFilters.h
    };
    const QString sat = "inputSaturation", bri = "inputBrightness", con = "inputContrast";
    // Further rows worked out: brightness 0.2 adds 0.2 * 255 = 51, so 100 becomes 151. Exposure
    // multiplies by 2 to the power of EV, so 200 * 2 = 400 is cut to 255, and EV -2 turns 60 into
    // 15. Sepia at 0.5 lies half way between input and full sepia: (100 + 192.45) / 2 = 146. Alpha
    // 0.25 * 255 = 63.75 becomes 64. The monochrome rows for black and white hold for any colour,
    // as 2 L M is 0 at L = 0 and 1 - 2 (1 - L)(1 - M) is 1 at L = 1.
    const Case cases[] = {
        // L = 0.2125 * 200 + 0.7154 * 100 + 0.0721 * 50 = 117.6
        {"saturation 0 gives luma grey", "CIColorControls", {{sat, 0.0}}, qRgb(200, 100, 50),
            qRgb(118, 118, 118)},
        // L + 2 (C - L): 117.6 + 2 * 82.4 = 282 -> 255; 82.4; 117.6 - 135.2 < 0
        {"saturation 2 pushes away from luma", "CIColorControls", {{sat, 2.0}}, qRgb(200, 100, 50),
            qRgb(255, 82, 0)},
        {"brightness adds", "CIColorControls", {{bri, 0.2}}, qRgb(100, 100, 100), qRgb(151, 151, 151)},
        // (C - 0.5) * 2 + 0.5 for 64, 128, 192: 0.002, 0.504, 1.006
        {"contrast about mid grey", "CIColorControls", {{con, 2.0}}, qRgb(64, 128, 192), qRgb(1, 129, 255)},
        // s 0 then b 0.1 then c 0.5 on 200/100/50: grey 117.6 -> 143.1 -> (143.1 - 127.5) * 0.5 + 127.5
        {"saturation, brightness, contrast in that order", "CIColorControls",
            {{sat, 0.0}, {bri, 0.1}, {con, 0.5}}, qRgb(200, 100, 50), qRgb(135, 135, 135)},
        {"hue 2π/3 turns red into green", "CIHueAdjust", {{"inputAngle", 2 * M_PI / 3}}, qRgb(255, 0, 0),
            qRgb(0, 255, 0)},
        {"hue 4π/3 turns red into blue", "CIHueAdjust", {{"inputAngle", 4 * M_PI / 3}}, qRgb(255, 0, 0),
            qRgb(0, 0, 255)},
        {"hue leaves greys", "CIHueAdjust", {{"inputAngle", 1.0}}, qRgb(90, 90, 90), qRgb(90, 90, 90)},
        // π: C' = -C + 2/3 (R + G + B): 255 -> -255 + 170 -> 0; 0 -> 170
        {"hue π", "CIHueAdjust", {{"inputAngle", M_PI}}, qRgb(255, 0, 0), qRgb(0, 170, 170)},
        {"exposure +1 doubles", "CIExposureAdjust", {{"inputEV", 1.0}}, qRgb(60, 100, 200),
            qRgb(120, 200, 255)},
        {"exposure -2 quarters", "CIExposureAdjust", {{"inputEV", -2.0}}, qRgb(60, 100, 200),
            qRgb(15, 25, 50)},
        {"invert", "CIColorInvert", {}, qRgb(10, 100, 250), qRgb(245, 155, 5)},
        {"invert keeps alpha", "CIColorInvert", {}, qRgba(10, 100, 250, 128), qRgba(245, 155, 5, 128)},
        // L = 128/255 >= 0.5: 1 - 2 (1 - 0.502)(1 - 0.6) = 0.6016
        {"monochrome: mid grey becomes the colour", "CIColorMonochrome",
            {{"inputColor", QColor::fromRgbF(0.6f, 0.6f, 0.6f)}, {"inputIntensity", 1.0}},
            qRgb(128, 128, 128), qRgb(153, 153, 153)},
        {"monochrome keeps black", "CIColorMonochrome", {{"inputColor", QColor(132, 97, 153)}}, qRgb(0, 0, 0),
            qRgb(0, 0, 0)},
        {"monochrome keeps white", "CIColorMonochrome", {{"inputColor", QColor(132, 97, 153)}},
            qRgb(255, 255, 255), qRgb(255, 255, 255)},
        // Red: L = 0.2125, T = 2 L M = 0.255 each; half way from (1, 0, 0) to it
        {"monochrome at half intensity", "CIColorMonochrome",
            {{"inputColor", QVector3D(0.6f, 0.6f, 0.6f)}, {"inputIntensity", 0.5}}, qRgb(255, 0, 0),
            qRgb(160, 33, 33)},
        // (0.393, 0.769, 0.189) . (100, 150, 200) = 192.45, then 171.4 and 133.5
        {"sepia", "CISepiaTone", {{"inputIntensity", 1.0}}, qRgb(100, 150, 200), qRgb(192, 171, 134)},
        {"sepia at intensity 0.5", "CISepiaTone", {{"inputIntensity", 0.5}}, qRgb(100, 150, 200),
            qRgb(146, 161, 167)},
        {"alpha multiply", "AlphaMultiply", {{"inputAlpha", 0.25}}, qRgb(200, 100, 50),
            qRgba(200, 100, 50, 64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRgb got = filtered(c.in, c.name, c.params);
        // A failed ASSERT leaves the whole test, so the rows after a null result are not run.
        ASSERT_NE(got, 0xdeadbeef);
        // Straight values of a translucent pixel are only as fine as its alpha allows.
        const int tolerance = qAlpha(c.expected) == 255 ? 1 : 1 + 255 / qAlpha(c.expected);
        // The tolerance is 1 for opaque results. It grows to 1 + 255 / 128 = 2 at alpha 128 and to
        // 1 + 255 / 64 = 4 at alpha 64 in integer division, because dividing by a small alpha
        // magnifies the rounding of the stored channel.
        EXPECT_NEAR(qRed(got), qRed(c.expected), tolerance);
        EXPECT_NEAR(qGreen(got), qGreen(c.expected), tolerance);
        EXPECT_NEAR(qBlue(got), qBlue(c.expected), tolerance);
        // Alpha is stored as it is and not recovered by a division, so it needs no wider
        // tolerance.
        EXPECT_NEAR(qAlpha(got), qAlpha(c.expected), 1);
    }
}

// With these numbers L = (0.2125 * 200 + 0.7154 * 50 + 0.0721 * 50) / 255 = 0.321, below one half,
// so the grey is 2 * 0.321 * 0.6 = 0.385, or about 98. One stop more gives about 196, well clear
// of the cut at 255 that would hide a wrong factor.
TEST(ColorFilters, ChainedEffectsMatchTheirParts)
{
    // Monochrome then exposure (a "grey, brightened" chain): the second filter sees the
    // first one's output.
    const QRgb grey = filtered(qRgb(200, 50, 50), "CIColorMonochrome",
        {{"inputColor", QColor::fromRgbF(0.6f, 0.6f, 0.6f)}, {"inputIntensity", 1.0}});
    const EffectImage in = EffectImage::fromImage(fmtest::solidImage(4, 4, qRgb(200, 50, 50)));
    // The intensity is left out here but given as 1.0 for the single filter above, so the two
    // agree only while the default is full intensity.
    const EffectImage chain
        = in.applyingFilter("CIColorMonochrome", {{"inputColor", QColor::fromRgbF(0.6f, 0.6f, 0.6f)}})
              .applyingFilter("CIExposureAdjust", {{"inputEV", 1.0}});
    // The pixel is opaque, so its premultiplied and straight values are the same and no conversion
    // is needed.
    const QRgb got = chain.render(QRectF(0, 0, 4, 4)).pixel(1, 1);
    EXPECT_EQ(qRed(got), qGreen(got));
    // Doubling the already rounded grey can be one level off from a chain that rounds only at its
    // end, hence the tolerance.
    EXPECT_NEAR(qRed(got), std::min(255, 2 * qRed(grey)), 1);
}

TEST(ColorFilters, PointwiseFiltersCommuteWithTransforms)
{
    // Rendered after a turn and a downscale, a colour filter gives what filtering the
    // card first would give: the layer runs it on output pixels.
    const EffectImage card = EffectImage::fromImage(fmtest::markedCard());
    const QTransform t = QTransform().rotate(20).scale(0.7, 0.7);
    const QVariantMap sepia {{"inputIntensity", 1.0}};
    // Turned by 20 degrees and scaled by 0.7, the 40 x 30 card spans roughly x -7 to 26 and y 0 to
    // 29. The frame holds all of it, so its slanted edges are compared as well.
    const QRectF r(-30, -10, 60, 50);
    const QImage a = card.applyingFilter("CISepiaTone", sepia).transformed(t).render(r);
    const QImage b = card.transformed(t).applyingFilter("CISepiaTone", sepia).render(r);
    // Keeps the largest single difference in red, green or alpha over the whole frame, so one bad
    // pixel cannot be averaged away.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    // Sepia is a weighted sum, so blending neighbours before or after it agrees up to rounding as
    // long as nothing is cut off. The card stays below that: its grey 128 gives a red of 1.351 *
    // 128 = 173. A card with brighter colours could need a wider limit.
    EXPECT_LE(worst, 3);
}

// The comparisons are exact: a neutral filter may not shift a pixel by even one level. The frame
// is the card's own size, so the render can be compared with the card directly.
TEST(FilterRegistry, NeutralParametersGiveTheInputBack)
{
    const QImage card = fmtest::markedCard();
    const EffectImage in = EffectImage::fromImage(card);
    const QRectF r(0, 0, 40, 30);
    // This line and the next pass no parameters, so they also check that the registered defaults
    // are neutral.
    EXPECT_EQ(in.applyingFilter("CIColorControls").render(r), card);
    EXPECT_EQ(in.applyingFilter("CIHueAdjust").render(r), card);
    // The zeros here are integers, which shows that a numeric parameter need not be passed as a
    // double.
    EXPECT_EQ(in.applyingFilter("CIExposureAdjust", {{"inputEV", 0}}).render(r), card);
    EXPECT_EQ(in.applyingFilter("CIGaussianBlur", {{"inputRadius", 0}}).render(r), card);
    EXPECT_EQ(in.applyingFilter("CISharpenLuminance", {{"inputSharpness", 0}}).render(r), card);
}

// A null image is the only sign of failure: the input does not come back unchanged, so a misspelt
// name cannot pass for a neutral filter.
TEST(FilterRegistry, UnknownNamesAndWrongParametersGiveNull)
{
    const EffectImage in = EffectImage::fromImage(fmtest::markedCard());
    EXPECT_TRUE(in.applyingFilter("CINoSuchFilter").isNull());
    EXPECT_TRUE(in.applyingFilter("cicolorcontrols").isNull()) << "names are case-sensitive";
    EXPECT_TRUE(in.applyingFilter("CIColorControls", {{"inputSaturation", "lots"}}).isNull());
    // NaN has the right type, so a check of the type alone would let it through.
    EXPECT_TRUE(in.applyingFilter("CIExposureAdjust", {{"inputEV", qQNaN()}}).isNull());
    EXPECT_TRUE(in.applyingFilter("CIColorMonochrome", {{"inputColor", 3}}).isNull());
    EXPECT_TRUE(in.applyingFilter("CICrop", {{"inputRectangle", QColor(Qt::red)}}).isNull());
    // A null input gives a null output, so a failure early in a chain is still visible at its end.
    EXPECT_TRUE(EffectImage().applyingFilter("CISepiaTone").isNull()) << "no input image";
}

TEST(FilterRegistry, GeometryAndCompositingFiltersMatchTheOperations)
{
    const EffectImage card = EffectImage::fromImage(fmtest::markedCard());
    const EffectImage black = EffectImage::constantColor(Qt::black);
    // The frame reaches beyond the card on every side, so the area around it is compared too,
    // where compositing over black differs most clearly from leaving it clear.
    const QRectF r(-10, -10, 80, 60);
    // The turn and the half-unit shift force resampling, so the two routes must also sample alike
    // to match exactly.
    const QTransform t = QTransform().rotate(15).translate(3.5, 2);

    EXPECT_EQ(card.applyingFilter("CIAffineTransform", {{"inputTransform", t}}).render(r),
        card.transformed(t).render(r));
    // The rectangle travels as a vector in the order x, y, width, height.
    EXPECT_EQ(card.applyingFilter("CICrop", {{"inputRectangle", QVector4D(5, 5, 20, 10)}}).render(r),
        card.cropped(QRectF(5, 5, 20, 10)).render(r));
    EXPECT_EQ(
        card.applyingFilter("CISourceOverCompositing", {{"inputBackgroundImage", QVariant::fromValue(black)}})
            .render(r),
        card.compositedOver(black).render(r));
    // Black is infinite here, and source-in keeps it only where the mask has alpha, so the result
    // is a 10 x 10 black square. Swapping the two images would show the card's own colours
    // instead.
    const EffectImage mask = card.cropped(QRectF(0, 0, 10, 10));
    EXPECT_EQ(
        black.applyingFilter("CISourceInCompositing", {{"inputBackgroundImage", QVariant::fromValue(mask)}})
            .render(r),
        black.sourceIn(mask).render(r));
    // A generator has no input image, so it is called on the registry itself rather than through
    // applyingFilter.
    const EffectImage generated = fm::FilterRegistry::shared().apply(
        "CIConstantColorGenerator", {{"inputColor", QColor(10, 20, 30)}});
    EXPECT_TRUE(generated.isInfinite());
    // One pixel away from the origin is enough, since the colour is the same everywhere.
    EXPECT_EQ(generated.render(QRectF(5, 5, 1, 1)).pixel(0, 0), qRgb(10, 20, 30));
}

// The registry is shared, so the name added here stays known to tests that run later in the same
// process. Choose a name that no other test expects to be missing.
TEST(FilterRegistry, AcceptsFiltersFromOtherLayers)
{
    // A later filter registers by name and is then found like the built-in ones.
    fm::FilterRegistry::shared().add("TestDoubleInvert", {}, [](const fm::FilterArgs& args) {
        // The builder works by chaining filters that are already registered. Inverting twice gives
        // 255 - (255 - C) = C, so the output can be compared with the card exactly.
        return args.image("inputImage").applyingFilter("CIColorInvert").applyingFilter("CIColorInvert");
    });
    const QImage card = fmtest::markedCard();
    EXPECT_TRUE(fm::FilterRegistry::shared().names().contains("TestDoubleInvert"));
    EXPECT_EQ(
        EffectImage::fromImage(card).applyingFilter("TestDoubleInvert").render(QRectF(0, 0, 40, 30)), card);
}

TEST(EffectFilter, StartsAtDefaultsAndCopiesAreIndependent)
{
    fm::EffectFilter f = fm::EffectFilter::withName("CIColorControls");
    ASSERT_FALSE(f.isNull());
    EXPECT_EQ(f.value("inputSaturation").toDouble(), 1.0);
    f.setValue("inputSaturation", 0.0);
    // The copy is taken after the saturation was set to 0 and before the input image is set. Both
    // later checks on independence rest on this order.
    fm::EffectFilter copy = f;
    copy.setValue("inputSaturation", 2.0);
    EXPECT_EQ(f.value("inputSaturation").toDouble(), 0.0);

    f.setInputImage(EffectImage::fromImage(fmtest::solidImage(2, 2, qRgb(200, 100, 50))));
    // With saturation 0 the three channels meet at the luma, 117.6 for this colour, so comparing
    // red with blue is enough to show that the parameter was used.
    const QRgb p = f.outputImage().render(QRectF(0, 0, 2, 2)).pixel(0, 0);
    EXPECT_EQ(qRed(p), qBlue(p)) << "saturation 0 made it grey";
    EXPECT_TRUE(copy.outputImage().isNull()) << "the copy has no input image";

    EXPECT_TRUE(fm::EffectFilter::withName("Nope").isNull());
    // A filter with an unknown name can still be asked for its output and answers with a null
    // image, so a caller may check once at the end.
    EXPECT_TRUE(fm::EffectFilter::withName("Nope").outputImage().isNull());
}
