#include "platform/image/ColorMatrixKernel.h"

#include "platform/image/PixelLoop.h"

#include <QRgb>

#include <algorithm>
#include <cmath>

namespace fm {

namespace {
// Coefficients beyond this only ever saturate; keeping them small keeps the sums in int.
constexpr double kMaxCoefficient = 1000;
} // namespace

ColorMatrix ColorMatrix::identity()
{
    return scale(1);
}

ColorMatrix ColorMatrix::scale(double gain)
{
    ColorMatrix c;
    for (int i = 0; i < 3; ++i) {
        c.m[i][i] = gain;
    }
    return c;
}

ColorMatrix ColorMatrix::after(const ColorMatrix& first) const
{
    ColorMatrix out;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            double v = j == 3 ? m[i][3] : 0;
            for (int k = 0; k < 3; ++k) {
                v += m[i][k] * first.m[k][j];
            }
            out.m[i][j] = v;
        }
    }
    return out;
}

bool ColorMatrix::isIdentity() const
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (std::abs(m[i][j] - (i == j ? 1.0 : 0.0)) > 1e-9) {
                return false;
            }
        }
    }
    return true;
}

ColorMatrixKernel::ColorMatrixKernel(const ColorMatrix& matrix)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            q12_[i][j]
                = int(std::lround(std::clamp(matrix.m[i][j], -kMaxCoefficient, kMaxCoefficient) * 4096));
        }
    }
}

void ColorMatrixKernel::apply(QImage& layer, const KernelRegion&) const
{
    const auto& q = q12_;
    forEachVisiblePixel(layer, [&q](QRgb& p, int a) {
        const int r = qRed(p), g = qGreen(p), b = qBlue(p);
        auto channel = [&](const std::array<int, 4>& k) {
            const int v = (k[0] * r + k[1] * g + k[2] * b + k[3] * a + 2048) >> 12;
            return std::clamp(v, 0, a);
        };
        p = qRgba(channel(q[0]), channel(q[1]), channel(q[2]), a);
    });
}

} // namespace fm
