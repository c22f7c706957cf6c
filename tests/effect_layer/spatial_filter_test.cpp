// Blur and sharpening: their reach, their formulas, and how they sit under transforms.
#include "effect_layer/cards.h"
#include "platform/image/EffectImage.h"
#include "platform/image/GaussianBlurKernel.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

using fm::EffectImage;

namespace {

// 200 x 100, black on the left half and white on the right, opaque.
QImage stepCard()
{
    QImage img = fmtest::solidImage(200, 100, qRgb(0, 0, 0));
    QPainter(&img).fillRect(QRect(100, 0, 100, 100), Qt::white);
    return img;
}

// The fractional x where a row's red channel first reaches `level`, interpolating
// between pixel centres.
double crossing(const QImage& img, int row, double level)
{
    for (int x = 1; x < img.width(); ++x) {
        const double a = qRed(img.pixel(x - 1, row)), b = qRed(img.pixel(x, row));
        if (a < level && b >= level) {
            return x - 0.5 + (level - a) / (b - a);
        }
    }
    return NAN;
}

} // namespace

TEST(GaussianBlur, RadiusTenFlattensAStepOverAboutTwentyPixels)
{
    const EffectImage blurred
        = EffectImage::fromImage(stepCard()).applyingFilter("CIGaussianBlur", {{"inputRadius", 10.0}});
    const QImage out = blurred.render(QRectF(0, 0, 200, 100));
    // A Gaussian step goes from 16 % to 84 % within ±1σ: 20 pixels for σ = 10.
    const double low = crossing(out, 50, 0.16 * 255), high = crossing(out, 50, 0.84 * 255);
    EXPECT_NEAR(high - low, 20, 2);
    EXPECT_NEAR((low + high) / 2, 100, 1) << "centred on the step";
    // Far from the step and the edges the picture is untouched.
    EXPECT_EQ(out.pixel(50, 50), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(150, 50), qRgb(255, 255, 255));
}

TEST(GaussianBlur, ExtentGrowsAndEdgesFadeToTransparent)
{
    const fm::GaussianBlurKernel kernel(10);
    const auto radii = kernel.boxRadii();
    // Three boxes whose variances add up to σ²: Σ ((2r + 1)² - 1) / 12 = 100.
    double variance = 0;
    for (int r : radii) {
        variance += ((2.0 * r + 1) * (2.0 * r + 1) - 1) / 12;
    }
    EXPECT_NEAR(variance, 100, 8);
    EXPECT_NEAR(kernel.margin(), 30, 3);

    const QImage white = fmtest::solidImage(100, 100, qRgb(255, 255, 255));
    const EffectImage blurred
        = EffectImage::fromImage(white).applyingFilter("CIGaussianBlur", {{"inputRadius", 10.0}});
    const int m = kernel.margin();
    EXPECT_EQ(blurred.extent(), QRectF(-m, -m, 100 + 2 * m, 100 + 2 * m));
    const QRectF r(-50, -50, 200, 200);
    const QImage out = blurred.render(r);
    EXPECT_NEAR(qAlpha(fmtest::pixelAt(out, r, 0, 50)), 128, 8) << "half covered at the old edge";
    EXPECT_EQ(fmtest::pixelAt(out, r, -m - 1, 50), 0u) << "transparent past the reach";
    EXPECT_EQ(fmtest::pixelAt(out, r, 50, 50), qRgb(255, 255, 255)) << "the middle stays";
    EXPECT_GT(qAlpha(fmtest::pixelAt(out, r, -10, 50)), 0) << "the blur spills outside the picture";
}

TEST(GaussianBlur, BlursInTheImagesOwnCoordinates)
{
    // Blurring and then scaling by 2 spreads the step over twice the pixels.
    const EffectImage step = EffectImage::fromImage(stepCard());
    const EffectImage scaled = step.applyingFilter("CIGaussianBlur", {{"inputRadius", 5.0}}).scaled(2, 2);
    const QImage out = scaled.render(QRectF(0, 0, 400, 200));
    EXPECT_NEAR(crossing(out, 100, 0.84 * 255) - crossing(out, 100, 0.16 * 255), 20, 2);
    // Moving a blurred picture by whole pixels moves its pixels exactly.
    const EffectImage blurred = step.applyingFilter("CIGaussianBlur", {{"inputRadius", 4.0}});
    const QImage a = blurred.render(QRectF(0, 0, 200, 100));
    const QImage b = blurred.translated(7, 3).render(QRectF(7, 3, 200, 100));
    EXPECT_EQ(a, b);
}

TEST(SharpenLuminance, FormulaOnASinglePeak)
{
    // 5 x 5 grey 50 with one pixel of 100 in the middle, sharpness 1:
    // middle: smoothed (4 * 100 + 12 * 50) / 16 = 62.5, 100 + 37.5 -> 137.5;
    // edge neighbour: (2 * 100 + 14 * 50) / 16 = 56.25, 50 - 6.25 -> 43.75;
    // corner neighbour: (100 + 15 * 50) / 16 = 53.125, 50 - 3.125 -> 46.9.
    QImage img = fmtest::solidImage(5, 5, qRgb(50, 50, 50));
    img.setPixel(2, 2, qRgb(100, 100, 100));
    const QImage out = EffectImage::fromImage(img)
                           .applyingFilter("CISharpenLuminance", {{"inputSharpness", 1.0}})
                           .render(QRectF(0, 0, 5, 5));
    EXPECT_NEAR(qRed(out.pixel(2, 2)), 137.5, 1);
    EXPECT_NEAR(qRed(out.pixel(2, 1)), 43.75, 1);
    EXPECT_NEAR(qRed(out.pixel(1, 1)), 46.9, 1);
    EXPECT_EQ(qRed(out.pixel(0, 4)), 50) << "far from the peak, flat stays flat";
    EXPECT_EQ(qRed(out.pixel(2, 2)), qBlue(out.pixel(2, 2))) << "grey stays grey";
}

TEST(SharpenLuminance, EdgesGainContrastAndBordersStayQuiet)
{
    const QImage step = stepCard();
    const QImage out = EffectImage::fromImage(step)
                           .applyingFilter("CISharpenLuminance", {{"inputSharpness", 0.4}})
                           .render(QRectF(0, 0, 200, 100));
    EXPECT_EQ(out.pixel(99, 50), qRgb(0, 0, 0)) << "the dark side cannot go below black";
    EXPECT_EQ(out.pixel(100, 50), qRgb(255, 255, 255)) << "nor the bright side above white";
    // A grey step shows the overshoot on both sides.
    QImage soft = fmtest::solidImage(20, 10, qRgb(80, 80, 80));
    QPainter(&soft).fillRect(QRect(10, 0, 10, 10), QColor(160, 160, 160));
    const QImage s = EffectImage::fromImage(soft)
                         .applyingFilter("CISharpenLuminance", {{"inputSharpness", 0.4}})
                         .render(QRectF(0, 0, 20, 10));
    EXPECT_LT(qRed(s.pixel(9, 5)), 80);
    EXPECT_GT(qRed(s.pixel(10, 5)), 160);
    // The picture's own border is not an edge against transparency.
    EXPECT_EQ(qRed(s.pixel(0, 0)), 80);
    EXPECT_EQ(qRed(s.pixel(19, 9)), 160);
    EXPECT_EQ(qAlpha(s.pixel(0, 0)), 255);
}
