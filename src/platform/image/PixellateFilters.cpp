/*
 * Registers a filter that gives each pixel the colour found at the centre of its hexagonal cell.
 * The filter function reads its arguments, returns the input as it is for a small scale, and
 * otherwise passes a kernel to applyingKernel. For each pixel the kernel finds the nearest lattice
 * point in y-up coordinates, then turns it back into a column and row of the layer.
 */
#include "platform/image/PixellateFilters.h"

#include "platform/image/FilterRegistry.h"
#include "platform/image/ImageKernel.h"

#include <QRgb>

#include <algorithm>
#include <cmath>

namespace fm {

namespace {

const QString kCenter = QStringLiteral("inputCenter");
const QString kScale = QStringLiteral("inputScale");
// Larger cells would only ask for enormous layers around the needed pixels.
constexpr double kMaxScale = 1000;

class HexagonalPixellateKernel final : public ImageKernel {
public:
    HexagonalPixellateKernel(const QPointF& center, double scale)
        : center_(center)
        , scale_(scale)
        , rowHeight_(scale * std::sqrt(3.0) / 2)
    { }

    // The centre of an output pixel's cell is at most s / √3 away from it.
    int margin() const override { return int(std::ceil(scale_)) + 1; }

    void apply(QImage& layer, const KernelRegion& region) const override
    {
        const QRect in = region.inputPixels & layer.rect();
        if (in.isEmpty()) {
            return;
        }
        // A centre can lie on a row already rewritten, so colours are read from an untouched copy.
        const QImage source = layer.copy();
        // The y-up coordinate of the layer's upper edge: with area y 10 and height 20 it is 30,
        // and row 0 has its pixel centres at 29.5.
        const double top = region.area.y() + region.area.height();
        for (int y = in.top(); y <= in.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
            const double py = top - y - 0.5;
            for (int x = in.left(); x <= in.right(); ++x) {
                const QPointF c = cellCenter(QPointF(region.area.x() + x + 0.5, py));
                const int sx = std::clamp(int(std::floor(c.x() - region.area.x())), in.left(), in.right());
                const int sy = std::clamp(int(std::floor(top - c.y())), in.top(), in.bottom());
                row[x] = reinterpret_cast<const QRgb*>(source.constScanLine(sy))[sx];
            }
        }
    }

private:
    // The nearest lattice point: one of the corners of the lattice parallelogram holding p.
    QPointF cellCenter(const QPointF& p) const
    {
        const double dx = p.x() - center_.x(), dy = p.y() - center_.y();
        const double j = dy / rowHeight_;
        // Each step of j also moves x by half a cell, which is taken off before dividing: with
        // scale 8, dx 10 and j 1, i is (10 - 4) / 8 = 0.75.
        const double i = (dx - j * scale_ / 2) / scale_;
        const double i0 = std::floor(i), j0 = std::floor(j);
        QPointF best;
        // Negative means no candidate yet, so the first corner is taken; on a tie the earlier
        // corner stays.
        double bestDistance = -1;
        for (double cj : {j0, j0 + 1}) {
            for (double ci : {i0, i0 + 1}) {
                const double qx = ci * scale_ + cj * scale_ / 2, qy = cj * rowHeight_;
                const double d = (qx - dx) * (qx - dx) + (qy - dy) * (qy - dy);
                if (bestDistance < 0 || d < bestDistance) {
                    bestDistance = d;
                    best = QPointF(qx, qy);
                }
            }
        }
        return best + center_;
    }

    QPointF center_;
    double scale_;
    double rowHeight_;
};

EffectImage hexagonalPixellate(const FilterArgs& args)
{
    const EffectImage in = args.image(QStringLiteral("inputImage"));
    const QPointF center = args.point(kCenter);
    const double scale = std::min(args.number(kScale), kMaxScale);
    // This also keeps zero and negative scales out of the kernel, which divides by the scale.
    if (scale < 1) {
        return in;
    }
    return in.applyingKernel(std::make_shared<HexagonalPixellateKernel>(center, scale));
}

} // namespace

void registerPixellateFilters(FilterRegistry& registry)
{
    registry.add(QStringLiteral("CIHexagonalPixellate"), {{kCenter, QPointF(150, 150)}, {kScale, 8.0}},
        hexagonalPixellate);
}

} // namespace fm
