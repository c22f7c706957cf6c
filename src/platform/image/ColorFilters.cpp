#include "platform/image/ColorFilters.h"

#include "platform/image/ColorKernel.h"
#include "platform/image/FilterRegistry.h"

#include <cmath>

namespace fm {

namespace {

const QString kInputImage = QStringLiteral("inputImage");
const QString kInputColor = QStringLiteral("inputColor");
const QString kInputIntensity = QStringLiteral("inputIntensity");

constexpr float kLumaR = 0.2125f, kLumaG = 0.7154f, kLumaB = 0.0721f;

inline float luma(float r, float g, float b)
{
    return kLumaR * r + kLumaG * g + kLumaB * b;
}

inline float mix(float from, float to, float t)
{
    return from + t * (to - from);
}

EffectImage colorControls(const FilterArgs& args)
{
    const EffectImage in = args.image(kInputImage);
    const auto s = float(args.number(QStringLiteral("inputSaturation")));
    const auto b = float(args.number(QStringLiteral("inputBrightness")));
    const auto c = float(args.number(QStringLiteral("inputContrast")));
    if (s == 1 && b == 0 && c == 1) {
        return in;
    }
    return in.applyingKernel(makeColorKernel([s, b, c](float& r, float& g, float& bl) {
        const float l = luma(r, g, bl);
        for (float* ch : {&r, &g, &bl}) {
            *ch = (mix(l, *ch, s) + b - 0.5f) * c + 0.5f;
        }
    }));
}

EffectImage hueAdjust(const FilterArgs& args)
{
    const EffectImage in = args.image(kInputImage);
    const double angle = args.number(QStringLiteral("inputAngle"));
    if (angle == 0) {
        return in;
    }
    const auto cs = float(std::cos(angle));
    const auto t = (1 - cs) / 3;
    const auto q = float(std::sin(angle) / std::sqrt(3.0));
    const float same = cs + t, ahead = t + q, behind = t - q;
    return in.applyingKernel(makeColorKernel([same, ahead, behind](float& r, float& g, float& b) {
        const float r0 = r, g0 = g, b0 = b;
        r = same * r0 + behind * g0 + ahead * b0;
        g = ahead * r0 + same * g0 + behind * b0;
        b = behind * r0 + ahead * g0 + same * b0;
    }));
}

EffectImage exposureAdjust(const FilterArgs& args)
{
    const EffectImage in = args.image(kInputImage);
    const double ev = args.number(QStringLiteral("inputEV"));
    if (ev == 0) {
        return in;
    }
    const auto gain = float(std::exp2(ev));
    return in.applyingKernel(makeColorKernel([gain](float& r, float& g, float& b) {
        r *= gain;
        g *= gain;
        b *= gain;
    }));
}

EffectImage colorInvert(const FilterArgs& args)
{
    return args.image(kInputImage).applyingKernel(makeColorKernel([](float& r, float& g, float& b) {
        r = 1 - r;
        g = 1 - g;
        b = 1 - b;
    }));
}

EffectImage colorMonochrome(const FilterArgs& args)
{
    const EffectImage in = args.image(kInputImage);
    const QColor color = args.color(kInputColor);
    const auto intensity = float(args.number(kInputIntensity));
    if (intensity == 0) {
        return in;
    }
    const float tint[3] = {float(color.redF()), float(color.greenF()), float(color.blueF())};
    return in.applyingKernel(makeColorKernel([tint, intensity](float& r, float& g, float& b) {
        const float l = std::clamp(luma(r, g, b), 0.0f, 1.0f);
        float* channels[3] = {&r, &g, &b};
        for (int i = 0; i < 3; ++i) {
            const float m = tint[i];
            const float tone = l < 0.5f ? 2 * l * m : 1 - 2 * (1 - l) * (1 - m);
            *channels[i] = mix(*channels[i], tone, intensity);
        }
    }));
}

EffectImage sepiaTone(const FilterArgs& args)
{
    const EffectImage in = args.image(kInputImage);
    const auto intensity = float(args.number(kInputIntensity));
    if (intensity == 0) {
        return in;
    }
    return in.applyingKernel(makeColorKernel([intensity](float& r, float& g, float& b) {
        const float sr = 0.393f * r + 0.769f * g + 0.189f * b;
        const float sg = 0.349f * r + 0.686f * g + 0.168f * b;
        const float sb = 0.272f * r + 0.534f * g + 0.131f * b;
        r = mix(r, sr, intensity);
        g = mix(g, sg, intensity);
        b = mix(b, sb, intensity);
    }));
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
