/*
 * Scales the colour of each visible pixel by how directly a spot light above the picture reaches
 * it. spotLight reduces the arguments to a position, a unit axis and three colour gains;
 * SpotLightKernel then computes one shade factor per pixel and multiplies the channels by it.
 * Distance brings no fall-off of its own, because only directions enter the shade.
 */
#include "platform/image/LightingFilters.h"

#include "platform/image/FilterRegistry.h"
#include "platform/image/ImageKernel.h"

#include <QColor>
#include <QRgb>
#include <QVector3D>

#include <algorithm>
#include <cmath>

namespace fm {

namespace {

const QString kLightPosition = QStringLiteral("inputLightPosition");
const QString kLightPointsAt = QStringLiteral("inputLightPointsAt");
const QString kBrightness = QStringLiteral("inputBrightness");
const QString kConcentration = QStringLiteral("inputConcentration");
const QString kColor = QStringLiteral("inputColor");

struct SpotLight {
    QVector3D position;
    QVector3D axis; // unit length
    double concentration;
    // May exceed 1, since brightness has no upper limit here; the kernel clamps the product.
    double gain[3]; // colour times brightness
};

// Position-dependent, so it runs in the picture's own coordinates (margin 0), not on
// output pixels.
class SpotLightKernel final : public ImageKernel {
public:
    explicit SpotLightKernel(const SpotLight& light)
        : light_(light)
    { }

    void apply(QImage& layer, const KernelRegion& region) const override
    {
        const QRect in = region.inputPixels & layer.rect();
        const double top = region.area.y() + region.area.height();
        for (int y = in.top(); y <= in.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
            const double py = top - y - 0.5;
            for (int x = in.left(); x <= in.right(); ++x) {
                const QRgb p = row[x];
                const int a = qAlpha(p);
                if (a == 0) {
                    continue;
                }
                const double shade = shadeAt(region.area.x() + x + 0.5, py);
                auto channel = [&](int c, int i) {
                    // Scaling a premultiplied channel scales the straight colour equally, and the
                    // cap at a keeps the pixel valid when the gain overshoots. An unlit pixel
                    // turns black but keeps its alpha.
                    return std::clamp(int(std::lround(c * shade * light_.gain[i])), 0, a);
                };
                row[x] = qRgba(channel(qRed(p), 0), channel(qGreen(p), 1), channel(qBlue(p), 2), a);
            }
        }
    }

private:
    // Multiplies the cone term by the surface term. With the default light, the point (200, 200)
    // lies on the axis: facing is 1, lz / len is 150 / 471.7 = 0.318, and brightness 3 makes that
    // 0.954.
    double shadeAt(double x, double y) const
    {
        const double lx = light_.position.x() - x, ly = light_.position.y() - y, lz = light_.position.z();
        const double len = std::sqrt(lx * lx + ly * ly + lz * lz);
        if (len <= 0) {
            return 0;
        }
        // The light vector leaves the pixel while the axis leaves the light, so the sign is turned
        // to make 1 mean the centre of the cone.
        const double facing = -(lx * light_.axis.x() + ly * light_.axis.y() + lz * light_.axis.z()) / len;
        // Must come before pow, which gives 1 for a facing of 0 at concentration 0, and NaN for a
        // negative base with a fractional exponent.
        if (facing <= 0 || lz <= 0) {
            return 0;
        }
        return std::pow(facing, light_.concentration) * (lz / len);
    }

    SpotLight light_;
};

EffectImage spotLight(const FilterArgs& args)
{
    const EffectImage in = args.image(QStringLiteral("inputImage"));
    SpotLight light;
    light.position = args.vector3(kLightPosition);
    const QVector3D axis = args.vector3(kLightPointsAt) - light.position;
    light.concentration = std::max(0.0, args.number(kConcentration));
    const double brightness = std::max(0.0, args.number(kBrightness));
    const QColor color = args.color(kColor);
    light.gain[0] = color.redF() * brightness;
    light.gain[1] = color.greenF() * brightness;
    light.gain[2] = color.blueF() * brightness;
    if (axis.lengthSquared() <= 0) {
        // No direction to shine in: nothing is lit.
        light.gain[0] = light.gain[1] = light.gain[2] = 0;
        // Keeps the axis at unit length; the zero gains alone already make the result black.
        light.axis = QVector3D(0, 0, -1);
    } else {
        light.axis = axis.normalized();
    }
    return in.applyingKernel(std::make_shared<SpotLightKernel>(light));
}

} // namespace

void registerLightingFilters(FilterRegistry& registry)
{
    registry.add(QStringLiteral("CISpotLight"),
        {{kLightPosition, QVector3D(400, 600, 150)}, {kLightPointsAt, QVector3D(200, 200, 0)},
            {kBrightness, 3.0}, {kConcentration, 0.1}, {kColor, QColor(Qt::white)}},
        spotLight);
}

} // namespace fm
