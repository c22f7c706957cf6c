#include "platform/image/GaussianBlurKernel.h"

#include <QRgb>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace fm {

namespace {

// Eight bytes at a time, widened to 32-bit sums (one AVX2 register): the compiler's
// vector extensions keep the column pass in SIMD registers without intrinsics.
constexpr std::size_t kLanes = 8;
using Bytes = quint8 __attribute__((vector_size(kLanes)));
using Sums = quint32 __attribute__((vector_size(kLanes * 4)));
using SumBytes = quint8 __attribute__((vector_size(kLanes * 4)));

// The low byte of each 32-bit lane (each holds a value below 256), as a byte shuffle:
// GCC turns a narrowing conversion into lane-by-lane extraction.
inline Bytes lowBytes(Sums s)
{
    const SumBytes picked = __builtin_shuffle(reinterpret_cast<SumBytes&>(s),
        SumBytes {0, 4, 8, 12, 16, 20, 24, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            0, 0, 0});
    Bytes out;
    std::memcpy(&out, &picked, sizeof out);
    return out;
}

// The column pass is most of a blur's time; on x86-64 it is also built for AVX2 (wider
// vectors, byte widening in one instruction) and the loader picks the version the
// processor runs. Not under sanitizers: the loader runs the version picker before a
// sanitizer's runtime is up, and an instrumented picker crashes there.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)         \
    && !defined(__SANITIZE_ADDRESS__)
#define FM_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define FM_VECTOR_CLONES
#endif

// 2^24 / width: dividing a sum of at most 255 * width by the width with one multiply.
quint32 reciprocal(int radius)
{
    return (quint32(1) << 24) / quint32(2 * radius + 1);
}

// A plain image of 32-bit pixels: rows of `width` pixels, `stride` bytes apart.
struct Plane {
    quint8* bits;
    int width;
    int height;
    std::size_t stride;
    quint8* row(int y) const { return bits + std::size_t(y) * stride; }
};

// One box pass down the columns of a plane: each byte becomes the mean of the 2r + 1
// bytes above and below it, zero beyond the top and bottom. One running sum per byte;
// rows are visited in order. A row overwritten now is still needed r rows later, so the
// last r + 1 originals are kept in a ring.
FM_VECTOR_CLONES void boxColumns(const Plane& plane, int r)
{
    const int h = plane.height;
    const std::size_t n = std::size_t(plane.width) * 4;
    const std::size_t vectors = n / kLanes;
    const quint32 inv = reciprocal(r);
    // Plain words, read and written with memcpy: no alignment assumed anywhere.
    std::vector<quint32> sums(n, 0);
    const std::size_t ringRows = std::size_t(r) + 1;
    std::vector<quint8> ring(ringRows * n);
    const std::vector<quint8> zeros(n, 0);

    auto step = [&](const quint8* entering, quint8* out, const quint8* leaving) {
        for (std::size_t v = 0; v < vectors; ++v) {
            Bytes in, gone;
            std::memcpy(&in, entering + v * kLanes, kLanes);
            std::memcpy(&gone, leaving + v * kLanes, kLanes);
            Sums s;
            std::memcpy(&s, &sums[v * kLanes], sizeof s);
            s += __builtin_convertvector(in, Sums);
            const Bytes mean = lowBytes((s * inv + (quint32(1) << 23)) >> 24);
            std::memcpy(out + v * kLanes, &mean, kLanes);
            s -= __builtin_convertvector(gone, Sums);
            std::memcpy(&sums[v * kLanes], &s, sizeof s);
        }
        for (std::size_t i = vectors * kLanes; i < n; ++i) {
            quint32& s = sums[i];
            s += entering[i];
            out[i] = quint8((s * inv + (quint32(1) << 23)) >> 24);
            s -= leaving[i];
        }
    };

    // Prime the sums with rows 0 .. r - 1; each step then adds row y + r.
    std::vector<quint8> scratch(n);
    for (int y = 0; y < std::min(r, h); ++y) {
        step(plane.row(y), scratch.data(), zeros.data());
    }
    for (int y = 0; y < h; ++y) {
        quint8* row = plane.row(y);
        quint8* saved = &ring[(std::size_t(y) % ringRows) * n];
        std::memcpy(saved, row, n);
        const quint8* entering = y + r < h ? plane.row(y + r) : zeros.data(); // r > 0: not yet written
        const quint8* leaving = y - r >= 0 ? &ring[(std::size_t(y - r) % ringRows) * n] : zeros.data();
        step(entering, row, leaving);
    }
}

// dst (height x width pixels) = src (width x height) transposed, in cache-sized tiles.
void transpose(const Plane& src, const Plane& dst)
{
    constexpr int kTile = 32;
    for (int by = 0; by < src.height; by += kTile) {
        for (int bx = 0; bx < src.width; bx += kTile) {
            const int ey = std::min(by + kTile, src.height), ex = std::min(bx + kTile, src.width);
            for (int y = by; y < ey; ++y) {
                const auto* s = reinterpret_cast<const quint32*>(src.row(y));
                for (int x = bx; x < ex; ++x) {
                    reinterpret_cast<quint32*>(dst.row(x))[y] = s[x];
                }
            }
        }
    }
}

} // namespace

GaussianBlurKernel::GaussianBlurKernel(double sigma)
{
    // Box widths for three passes with the variance of the Gaussian: n boxes of width
    // wl or wl + 2 (odd), m of them the smaller one.
    constexpr int n = 3;
    const double s2 = sigma > 0 ? sigma * sigma : 0;
    const double ideal = std::sqrt(12 * s2 / n + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) {
        --wl;
    }
    wl = std::max(wl, 1);
    const int m = int(std::lround((12 * s2 - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4)));
    for (int i = 0; i < n; ++i) {
        radii_[std::size_t(i)] = ((i < m ? wl : wl + 2) - 1) / 2;
    }
    if (s2 == 0) {
        radii_ = {};
    }
}

QRectF GaussianBlurKernel::outputExtent(const QRectF& input) const
{
    const int m = margin();
    return input.adjusted(-m, -m, m, m);
}

void GaussianBlurKernel::apply(QImage& layer, const KernelRegion&) const
{
    if (margin() == 0 || layer.isNull()) {
        return;
    }
    const Plane image {layer.bits(), layer.width(), layer.height(), std::size_t(layer.bytesPerLine())};
    for (int r : radii_) {
        if (r > 0) {
            boxColumns(image, r);
        }
    }
    // Rows become columns, so the horizontal passes run as the same column pass.
    std::vector<quint8> buffer(std::size_t(layer.width()) * layer.height() * 4);
    const Plane turned {buffer.data(), layer.height(), layer.width(), std::size_t(layer.height()) * 4};
    transpose(image, turned);
    for (int r : radii_) {
        if (r > 0) {
            boxColumns(turned, r);
        }
    }
    transpose(turned, image);
}

} // namespace fm
