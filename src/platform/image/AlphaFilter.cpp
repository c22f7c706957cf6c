/*
 * Scales all four channels of premultiplied pixels by one constant and offers this as a named
 * filter. registerAlphaFilter ties the name to alphaFilter, which reads its arguments and attaches
 * a PremultipliedGainKernel to the input; the kernel then rewrites a layer's pixels in place.
 */
#include "platform/image/AlphaFilter.h"

#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/ImageKernel.h"
#include "platform/image/PixelLoop.h"

#include <QRgb>

#include <algorithm>
#include <cmath>

namespace fm {

namespace {

const QString kName = QStringLiteral("VEAlphaFilter");
const QString kAlpha = QStringLiteral("alpha");
// Gains beyond this saturate every non-transparent pixel anyway.
constexpr double kMaxGain = 256;

class PremultipliedGainKernel final : public ImageKernel {
public:
    // Holds the gain in 1/256 steps, so 0.5 becomes 128. The clamp limits it to 65536, which keeps
    // 255 * 65536 within an int in apply.
    explicit PremultipliedGainKernel(double gain)
        : gain256_(int(std::lround(std::clamp(gain, 0.0, kMaxGain) * 256)))
    { }

    bool isPointwise() const override { return true; }

    void apply(QImage& layer, const KernelRegion&) const override
    {
        const int width = layer.width();
        forEachRow(layer, [&](QRgb* row) {
            for (int x = 0; x < width; ++x) {
                const QRgb p = row[x];
                // Alpha comes first because it caps the colours: at gain 2, alpha 200 becomes 255
                // and a red of 150 stops at 255 instead of 300.
                const int a = std::min(255, (qAlpha(p) * gain256_ + 128) >> 8);
                auto channel = [&](int c) { return std::min(a, (c * gain256_ + 128) >> 8); };
                row[x] = qRgba(channel(qRed(p)), channel(qGreen(p)), channel(qBlue(p)), a);
            }
        });
    }

private:
    int gain256_;
};

EffectImage alphaFilter(const FilterArgs& args)
{
    const EffectImage in = args.image(QStringLiteral("inputImage"));
    const double alpha = args.number(kAlpha);
    if (alpha == 1) {
        return in;
    }
    return in.applyingKernel(std::make_shared<PremultipliedGainKernel>(alpha));
}

} // namespace

void registerAlphaFilter(FilterRegistry& registry)
{
    registry.add(kName, {{kAlpha, 1.0}}, alphaFilter);
    setFilterAttributes(kName,
        makeFilterAttributes(kName,
            {kCategoryColorAdjustment, kCategoryVideo, kCategoryStillImage, kCategoryInterlaced,
                kCategoryNonSquarePixels}));
}

} // namespace fm
