#include "platform/image/ColorMatrixKernel.h"

#include "platform/image/PixelLanes.h"
#include "platform/image/PixelLoop.h"

#include <QRgb>

#include <algorithm>
#include <cmath>

namespace fm {

namespace {

// Coefficients beyond this only ever saturate (a channel of 1/255 times 512 is already
// past 1); at most 512 * 4096 the sum of four terms of up to 255 stays inside 32 bits.
constexpr double kMaxCoefficient = 512;

using Q12 = std::array<std::array<int, 4>, 3>;
using detail::PixelLanes;

// One channel of c' = M c + o a in 1/4096 steps, rounded and clamped to 0..a. The same
// arithmetic on plain ints and on vectors of them (see PixelLanes.h).
template <class V>
[[gnu::always_inline]] inline void mapChannel(
    V& out, const std::array<V, 4>& k, const V& r, const V& g, const V& b, const V& a)
{
    out = (k[0] * r + k[1] * g + k[2] * b + k[3] * a + 2048) >> 12;
    detail::clampInPlace(out, V {}, a);
}

QRgb mapPixel(QRgb p, const Q12& q)
{
    const int a = qAlpha(p);
    if (a == 0) {
        return p;
    }
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    int c[3];
    for (std::size_t i = 0; i < 3; ++i) {
        mapChannel(c[i], q[i], r, g, b, a);
    }
    return qRgba(c[0], c[1], c[2], a);
}

// Eight pixels at a time, the same arithmetic as mapPixel.
FM_VECTOR_CLONES void mapRow(QRgb* row, int width, const Q12& q)
{
    std::array<std::array<PixelLanes, 4>, 3> k;
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            k[i][j] = PixelLanes {} + q[i][j];
        }
    }
    int x = 0;
    for (; x + detail::kPixelLanes <= width; x += detail::kPixelLanes) {
        PixelLanes p;
        detail::loadLanes(row + x, p);
        detail::LaneChannels in, out;
        detail::splitLanes(p, in);
        mapChannel(out.r, k[0], in.r, in.g, in.b, in.a);
        mapChannel(out.g, k[1], in.r, in.g, in.b, in.a);
        mapChannel(out.b, k[2], in.r, in.g, in.b, in.a);
        out.a = in.a;
        PixelLanes mapped;
        detail::joinLanes(out, mapped);
        // Fully transparent pixels are left as they are, as mapPixel does.
        const PixelLanes kept = in.a == 0 ? p : mapped;
        detail::storeLanes(row + x, kept);
    }
    for (; x < width; ++x) {
        row[x] = mapPixel(row[x], q);
    }
}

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
    const int width = layer.width();
    forEachRow(layer, [&](QRgb* row) { mapRow(row, width, q12_); });
}

} // namespace fm
