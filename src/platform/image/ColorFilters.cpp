/*
 * Turns named colour adjustments into pixel kernels. Each linear filter builds a ColorMatrix from
 * its arguments and passes it to withMatrix, which attaches a kernel only if the matrix changes
 * something. Monochrome bends at mid grey, so it fills a table of tones by luma instead.
 * registerColorFilters binds the names and default arguments to these functions.
 */
#include "platform/image/ColorFilters.h"

#include "platform/image/ColorMatrixKernel.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/LumaToneKernel.h"

#include <cmath>

namespace fm {

namespace {

const QString kInputImage = QStringLiteral("inputImage");
const QString kInputColor = QStringLiteral("inputColor");
const QString kInputIntensity = QStringLiteral("inputIntensity");

constexpr double kLuma[3] = {0.2125, 0.7154, 0.0721};

EffectImage withMatrix(const EffectImage& in, const ColorMatrix& matrix)
{
    // The test has a small tolerance, so a hue angle of a full turn, whose sine is not exactly
    // zero in floating point, still counts as no change.
    if (matrix.isIdentity()) {
        return in;
    }
    return in.applyingKernel(std::make_shared<ColorMatrixKernel>(matrix));
}

// C' = first (I - mix) + second mix, as a matrix: both maps are linear.
ColorMatrix blend(const ColorMatrix& towards, double amount)
{
    // An amount of 0 gives the identity and 1 gives towards. Values outside that range
    // extrapolate, which colorControls relies on for saturation above 1.
    ColorMatrix out;
    const ColorMatrix same = ColorMatrix::identity();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            out.m[i][j] = same.m[i][j] + amount * (towards.m[i][j] - same.m[i][j]);
        }
    }
    return out;
}

EffectImage colorControls(const FilterArgs& args)
{
    const double s = args.number(QStringLiteral("inputSaturation"));
    const double b = args.number(QStringLiteral("inputBrightness"));
    const double c = args.number(QStringLiteral("inputContrast"));
    // Saturation: L + s (C - L), every row sharing the luma weights.
    ColorMatrix grey;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            grey.m[i][k] = kLuma[k];
        }
    }
    // For s = 2 the amount is -1 and the red row becomes 1.7875, -0.7154, -0.0721. It still sums
    // to 1, so greys do not move.
    const ColorMatrix saturation = blend(grey, 1 - s);
    ColorMatrix brightness = ColorMatrix::identity();
    ColorMatrix contrast = ColorMatrix::scale(c);
    for (int i = 0; i < 3; ++i) {
        brightness.m[i][3] = b;
        contrast.m[i][3] = 0.5 * (1 - c);
    }
    // Read from the inside out: saturation, brightness, contrast. Contrast therefore scales the
    // brightness offset too: b = 0.1 and c = 2 give a constant of 2 * 0.1 - 0.5 = -0.3. As one
    // matrix, nothing is clamped between the steps.
    return withMatrix(args.image(kInputImage), contrast.after(brightness.after(saturation)));
}

EffectImage hueAdjust(const FilterArgs& args)
{
    const double angle = args.number(QStringLiteral("inputAngle"));
    const double cs = std::cos(angle), t = (1 - cs) / 3, q = std::sin(angle) / std::sqrt(3.0);
    // The three weights sum to cs + 3t = 1, which keeps greys fixed. At 2π/3 they are 0, 1 and 0,
    // so each channel moves whole into the next.
    const double same = cs + t, ahead = t + q, behind = t - q;
    ColorMatrix m;
    m.m[0] = {same, behind, ahead, 0};
    m.m[1] = {ahead, same, behind, 0};
    m.m[2] = {behind, ahead, same, 0};
    return withMatrix(args.image(kInputImage), m);
}

EffectImage exposureAdjust(const FilterArgs& args)
{
    return withMatrix(
        args.image(kInputImage), ColorMatrix::scale(std::exp2(args.number(QStringLiteral("inputEV")))));
}

EffectImage colorInvert(const FilterArgs& args)
{
    ColorMatrix m = ColorMatrix::scale(-1);
    for (auto& row : m.m) {
        // The kernel multiplies this constant by alpha, so a premultiplied channel of 28 under
        // alpha 128 becomes 128 - 28 = 100.
        row[3] = 1;
    }
    return withMatrix(args.image(kInputImage), m);
}

EffectImage colorMonochrome(const FilterArgs& args)
{
    const EffectImage in = args.image(kInputImage);
    const QColor color = args.color(kInputColor);
    const double intensity = args.number(kInputIntensity);
    // Leaves before the table is built, since an intensity of 0 would mix in none of it.
    if (intensity == 0) {
        return in;
    }
    const double tint[3] = {color.redF(), color.greenF(), color.blueF()};
    std::array<QRgb, 256> tones {};
    for (int l = 0; l < 256; ++l) {
        const double lum = l / 255.0;
        int c[3];
        for (int i = 0; i < 3; ++i) {
            // Both branches give tint[i] at lum 0.5, so the curve has no jump. With a tint of 0.6,
            // l = 51 (lum 0.2) gives 0.24, stored as 61, and l = 204 (lum 0.8) gives 0.84, stored
            // as 214.
            const double tone = lum < 0.5 ? 2 * lum * tint[i] : 1 - 2 * (1 - lum) * (1 - tint[i]);
            c[i] = int(std::lround(std::clamp(tone, 0.0, 1.0) * 255));
        }
        tones[std::size_t(l)] = qRgb(c[0], c[1], c[2]);
    }
    return in.applyingKernel(std::make_shared<LumaToneKernel>(tones, intensity));
}

EffectImage sepiaTone(const FilterArgs& args)
{
    // The rows sum to 1.351, 1.203 and 0.937, so at full intensity white saturates red and green
    // while blue drops to about 239.
    ColorMatrix sepia;
    sepia.m[0] = {0.393, 0.769, 0.189, 0};
    sepia.m[1] = {0.349, 0.686, 0.168, 0};
    sepia.m[2] = {0.272, 0.534, 0.131, 0};
    return withMatrix(args.image(kInputImage), blend(sepia, args.number(kInputIntensity)));
}

} // namespace

void registerColorFilters(FilterRegistry& registry)
{
    registry.add(QStringLiteral("CIColorControls"),
        {{QStringLiteral("inputSaturation"), 1.0}, {QStringLiteral("inputBrightness"), 0.0},
            {QStringLiteral("inputContrast"), 1.0}},
        colorControls);
    registry.add(QStringLiteral("CIHueAdjust"), {{QStringLiteral("inputAngle"), 0.0}}, hueAdjust);
    registry.add(QStringLiteral("CIExposureAdjust"), {{QStringLiteral("inputEV"), 0.5}}, exposureAdjust);
    registry.add(QStringLiteral("CIColorInvert"), {}, colorInvert);
    registry.add(QStringLiteral("CIColorMonochrome"),
        {{kInputColor, QColor::fromRgbF(0.6f, 0.45f, 0.3f)}, {kInputIntensity, 1.0}}, colorMonochrome);
    registry.add(QStringLiteral("CISepiaTone"), {{kInputIntensity, 1.0}}, sepiaTone);
}

} // namespace fm
