/*
 * Turns each visible pixel grey by comparing its luma with a cosine wave that runs across parallel
 * lines. lineScreen converts the filter arguments once into a LineScreen, so the pixel loop needs
 * neither the angle nor the width. The result depends on where a pixel lies, so the kernel is not
 * pointwise and derives picture coordinates from the region's area.
 */
#include "platform/image/HalftoneFilters.h"

#include "platform/image/FilterRegistry.h"
#include "platform/image/ImageKernel.h"

#include <QRgb>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace fm {

namespace {

const QString kCenter = QStringLiteral("inputCenter");
const QString kAngle = QStringLiteral("inputAngle");
const QString kWidth = QStringLiteral("inputWidth");
const QString kSharpness = QStringLiteral("inputSharpness");

struct LineScreen {
    QPointF center;
    double across[2]; // (-sin θ, cos θ) / w: lines crossed per pixel moved in x and y
    double softness; // the width of the grey ramp, in luma
};

class LineScreenKernel final : public ImageKernel {
public:
    explicit LineScreenKernel(const LineScreen& screen)
        : screen_(screen)
    { }

    void apply(QImage& layer, const KernelRegion& region) const override
    {
        const QRect in = region.inputPixels & layer.rect();
        // Layer rows run down while picture y runs up: for an area from y = 0 to 100, row 0 has
        // its centre at 99.5 and row 99 at 0.5.
        const double top = region.area.y() + region.area.height();
        constexpr double kTwoPi = 2 * std::numbers::pi;
        for (int y = in.top(); y <= in.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
            const double dy = top - y - 0.5 - screen_.center.y();
            for (int x = in.left(); x <= in.right(); ++x) {
                const QRgb p = row[x];
                const int a = qAlpha(p);
                if (a == 0) {
                    continue;
                }
                const double dx = region.area.x() + x + 0.5 - screen_.center.x();
                const double lines = dx * screen_.across[0] + dy * screen_.across[1];
                // At angle 0 and width 6, dy = 0 gives 1, dy = 1.5 gives 0.5 and dy = 3 gives 0.
                const double threshold = 0.5 + 0.5 * std::cos(kTwoPi * lines);
                // Luma of straight colour: the premultiplied sum over alpha.
                const double luma = (0.2125 * qRed(p) + 0.7154 * qGreen(p) + 0.0721 * qBlue(p)) / a;
                // With softness 0.3, luma 0.53 against threshold 0.5 gives 0.1 + 0.5 = 0.6, which
                // is grey 153 on an opaque pixel.
                const double v = std::clamp((luma - threshold) / screen_.softness + 0.5, 0.0, 1.0);
                const int grey = int(std::lround(v * a));
                row[x] = qRgba(grey, grey, grey, a);
            }
        }
    }

private:
    LineScreen screen_;
};

EffectImage lineScreen(const FilterArgs& args)
{
    const EffectImage in = args.image(QStringLiteral("inputImage"));
    LineScreen screen;
    screen.center = args.point(kCenter);
    const double angle = args.number(kAngle);
    const double width = std::max(1.0, args.number(kWidth));
    screen.across[0] = -std::sin(angle) / width;
    screen.across[1] = std::cos(angle) / width;
    // The floor keeps the kernel's division finite at sharpness 1 and above.
    screen.softness = std::max(1 - args.number(kSharpness), 1 / 255.0);
    return in.applyingKernel(std::make_shared<LineScreenKernel>(screen));
}

} // namespace

void registerHalftoneFilters(FilterRegistry& registry)
{
    registry.add(QStringLiteral("CILineScreen"),
        {{kCenter, QPointF(150, 150)}, {kAngle, 0.0}, {kWidth, 6.0}, {kSharpness, 0.7}}, lineScreen);
}

} // namespace fm
