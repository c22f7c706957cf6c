/*
 * Blends a picture with an alpha-corrected blur of itself, either screened or multiplied. Both
 * registered names lead to glow, which limits the arguments and wraps the input in a GlowKernel.
 * The kernel blurs a private copy, then rewrites each visible pixel from its own value and the
 * blurred one at the same place.
 */
#include "platform/image/GlowFilters.h"

#include "platform/image/FilterRegistry.h"
#include "platform/image/GaussianBlurKernel.h"

#include <QRgb>

#include <algorithm>
#include <cmath>

namespace fm {

namespace {

const QString kRadius = QStringLiteral("inputRadius");
const QString kIntensity = QStringLiteral("inputIntensity");
// The same bound as the blur itself.
constexpr double kMaxRadius = 2000;

enum class GlowBlend { Screen, Multiply };

class GlowKernel final : public ImageKernel {
public:
    GlowKernel(double radius, double intensity, GlowBlend blend)
        : blur_(radius)
        , intensity_(intensity)
        , blend_(blend)
    { }

    // The blur reads this far around a pixel; the blend looks at one position only, so it adds
    // nothing.
    int margin() const override { return blur_.margin(); }

    void apply(QImage& layer, const KernelRegion& region) const override
    {
        const QRect in = region.inputPixels & layer.rect();
        if (in.isEmpty()) {
            return;
        }
        // The blend still needs the unblurred pixels, so the blur gets a deep copy. Its rows are
        // fetched only after the blur, since a kernel may replace the image it is given.
        QImage blurred = layer.copy();
        blur_.apply(blurred, region);
        const float i = float(intensity_);
        for (int y = in.top(); y <= in.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
            const auto* around = reinterpret_cast<const QRgb*>(blurred.constScanLine(y));
            for (int x = in.left(); x <= in.right(); ++x) {
                const QRgb p = row[x];
                const int a = qAlpha(p);
                const int beta = qAlpha(around[x]);
                // A zero beta would divide by zero below, and a transparent pixel has no colour to
                // blend.
                if (a == 0 || beta == 0) {
                    continue;
                }
                const float toStraight = 1.0f / float(beta);
                auto channel = [&](int c, int b) {
                    const float mean = float(b) * toStraight; // straight, 0..1
                    // On premultiplied values the screen formula becomes c + i B (a - c). With a =
                    // 255, c = 100, mean = 0.5 and i = 0.5, multiply gives 75 and screen 138.75,
                    // rounded to 139.
                    const float v = blend_ == GlowBlend::Multiply ? float(c) * (1 - i + i * mean)
                                                                  : float(c) + i * mean * float(a - c);
                    return std::clamp(int(std::lround(v)), 0, a);
                };
                row[x] = qRgba(channel(qRed(p), qRed(around[x])), channel(qGreen(p), qGreen(around[x])),
                    channel(qBlue(p), qBlue(around[x])), a);
            }
        }
    }

private:
    GaussianBlurKernel blur_;
    double intensity_;
    GlowBlend blend_;
};

EffectImage glow(const FilterArgs& args, GlowBlend blend)
{
    const EffectImage in = args.image(QStringLiteral("inputImage"));
    const double radius = std::min(args.number(kRadius), kMaxRadius);
    const double intensity = std::clamp(args.number(kIntensity), 0.0, 1.0);
    // Intensity is clamped before this test, so a negative one also ends here with the input
    // untouched.
    if (radius <= 0 || intensity == 0) {
        return in;
    }
    return in.applyingKernel(std::make_shared<GlowKernel>(radius, intensity, blend));
}

} // namespace

void registerGlowFilters(FilterRegistry& registry)
{
    const QVariantMap defaults {{kRadius, 10.0}, {kIntensity, 0.5}};
    registry.add(QStringLiteral("CIBloom"), defaults,
        [](const FilterArgs& args) { return glow(args, GlowBlend::Screen); });
    registry.add(QStringLiteral("CIGloom"), defaults,
        [](const FilterArgs& args) { return glow(args, GlowBlend::Multiply); });
}

} // namespace fm
