#include "platform/image/ColorMatrixKernel.h"

#include "platform/image/VectorClones.h"

#include <QRgb>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fm {

namespace {

// Coefficients beyond this only ever saturate (a channel of 1/255 times 512 is already
// past 1); at most 512 * 4096 the sum of four terms of up to 255 stays inside 32 bits.
constexpr double kMaxCoefficient = 512;

using Q12 = std::array<std::array<int, 4>, 3>;

// One channel of c' = M c + o a in 1/4096 steps, rounded and clamped to 0..a. The same
// arithmetic on plain ints and on vectors of them (passed by reference: a vector value
// would change the calling convention between the builds of VectorClones.h).
template <class V>
void mapChannel(V& out, const std::array<V, 4>& k, const V& r, const V& g, const V& b, const V& a)
{
    const V v = (k[0] * r + k[1] * g + k[2] * b + k[3] * a + 2048) >> 12;
    const V low = v < 0 ? V {} : v;
    out = low > a ? a : low;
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

// Eight pixels at a time in 32-bit lanes: exact integer arithmetic, the same as
// mapPixel, with every multiply in a vector.
constexpr int kLanes = 8;
using Lanes = qint32 __attribute__((vector_size(kLanes * 4)));

FM_VECTOR_CLONES void mapRow(QRgb* row, int width, const Q12& q)
{
    std::array<std::array<Lanes, 4>, 3> k;
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            k[i][j] = Lanes {} + q[i][j];
        }
    }
    int x = 0;
    for (; x + kLanes <= width; x += kLanes) {
        Lanes p;
        std::memcpy(&p, row + x, sizeof p);
        const Lanes a = (p >> 24) & 0xff; // the shift repeats the sign bit; the mask drops it
        const Lanes r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        Lanes c[3];
        for (std::size_t i = 0; i < 3; ++i) {
            mapChannel(c[i], k[i], r, g, b, a);
        }
        const Lanes mapped = (a << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
        // Fully transparent pixels are left as they are, as mapPixel does.
        const Lanes out = a == 0 ? p : mapped;
        std::memcpy(row + x, &out, sizeof out);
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
    for (int y = 0; y < layer.height(); ++y) {
        mapRow(reinterpret_cast<QRgb*>(layer.scanLine(y)), layer.width(), q12_);
    }
}

} // namespace fm
