// The effect layer spreads its pixel loops over bands of rows (or columns) worked on by
// several threads. Wherever the bands are cut, a filter must give the pixels it gives in
// one band: a band that reads a neighbour's rows after the neighbour changed them, or
// that forgets the rows around its edge, shows up as a wrong row at a seam.
#include "effect_layer/cards.h"
#include "platform/image/EffectImage.h"
#include "platform/image/PixelBands.h"
#include "platform/image/RasterSource.h"

#include <QColor>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>

using fm::EffectImage;
using fm::detail::ScopedBandGrain;

namespace {

// Where two renders differ: the first differing row and how many pixels differ.
::testing::AssertionResult samePixels(const QImage& actual, const QImage& expected)
{
    if (actual.size() != expected.size() || actual.format() != expected.format()) {
        return ::testing::AssertionFailure() << "size or format differs";
    }
    int firstRow = -1;
    long long differing = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            if (a[x] != e[x]) {
                firstRow = firstRow < 0 ? y : firstRow;
                ++differing;
            }
        }
    }
    if (differing == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << differing << " pixels differ, the first in row " << firstRow;
}

struct FilterCase {
    const char* name;
    std::function<EffectImage(const EffectImage&)> apply;
};

} // namespace

TEST(BandSeams, FiltersGiveTheSamePixelsWhereverTheBandsAreCut)
{
    // A height that no band count divides, noise that makes every pixel's neighbours
    // matter, and a frame a little larger than the picture so that the kernels also meet
    // its transparent surroundings.
    // Each render starts from a fresh picture, so that reduced copies are made again.
    const QImage noise = fmtest::noisePicture(1280, 721, 29);
    const QRectF frame(-3, -2, 1289, 726);
    auto filter = [](const char* name, const QVariantMap& parameters) {
        return [=](const EffectImage& in) { return in.applyingFilter(name, parameters); };
    };
    const FilterCase cases[] = {
        {"sharpen", filter("CISharpenLuminance", {{"inputSharpness", 0.8}})},
        {"soften", filter("CISharpenLuminance", {{"inputSharpness", -0.45}})},
        {"small blur", filter("CIGaussianBlur", {{"inputRadius", 3.5}})},
        {"large blur", filter("CIGaussianBlur", {{"inputRadius", 10.0}})},
        {"colour chain",
            [&](const EffectImage& in) {
                return filter("CIHueAdjust", {{"inputAngle", 0.7}})(filter("CIColorControls",
                    {{"inputSaturation", 0.6}, {"inputBrightness", 0.1}, {"inputContrast", 1.2}})(in));
            }},
        {"monochrome",
            filter("CIColorMonochrome", {{"inputColor", QColor(200, 120, 40)}, {"inputIntensity", 0.7}})},
        {"faded exposure over black",
            [&](const EffectImage& in) {
                return filter("VEAlphaFilter", {{"alpha", 0.6}})(
                    filter("CIExposureAdjust", {{"inputEV", 0.4}})(in))
                    .compositedOver(EffectImage::constantColor(Qt::black));
            }},
        {"sub-pixel pan",
            [](const EffectImage& in) {
                return in.translated(0.37, -0.21).applyingFilter("CIGaussianBlur", {{"inputRadius", 1.5}});
            }},
        {"reduced", [](const EffectImage& in) { return in.scaled(0.2, 0.3).translated(300, 200); }},
        {"sharpened sepia",
            [&](const EffectImage& in) {
                return filter("CISharpenLuminance", {{"inputSharpness", 0.4}})(
                    filter("CISepiaTone", {{"inputIntensity", 0.8}})(in));
            }},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto render = [&] { return c.apply(EffectImage::fromImage(noise)).render(frame); };
        QImage oneBand;
        {
            const ScopedBandGrain whole(1 << 30);
            oneBand = render();
        }
        ASSERT_FALSE(oneBand.isNull());
        // From as many bands as the workers take down to a few wide ones.
        for (const int grain : {1, 64, 250}) {
            SCOPED_TRACE(grain);
            const ScopedBandGrain cut(grain);
            EXPECT_TRUE(samePixels(render(), oneBand));
        }
    }
}

TEST(BandSeams, PicturesLaidOverInBandsMatchThePainter)
{
    // Translucent noise over translucent noise at whole-pixel places, some reaching past
    // the target's edges, in many bands: the blend must be the painter's to the bit.
    const QImage background = fmtest::noisePicture(800, 600, 31);
    const QImage picture = fmtest::noisePicture(700, 457, 37);
    const fm::detail::RasterSource source(picture, false);
    const ScopedBandGrain cut(1);
    for (const QPoint at : {QPoint(0, 0), QPoint(45, 71), QPoint(-13, -29), QPoint(230, 300)}) {
        SCOPED_TRACE(at.x());
        QImage expected = background.copy();
        QPainter(&expected).drawImage(at, picture);
        QImage laid = background.copy();
        {
            QPainter painter(&laid);
            source.draw(painter, laid.rect(), QTransform::fromTranslate(at.x(), at.y()));
        }
        EXPECT_TRUE(samePixels(laid, expected));
    }
}
