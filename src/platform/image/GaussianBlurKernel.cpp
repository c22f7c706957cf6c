#include "platform/image/GaussianBlurKernel.h"

#include "platform/image/LayerPool.h"

#include <QRgb>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// The column pass, most of a blur's time, has an AVX2 version picked at run time.
#if defined(__x86_64__) && defined(__GNUC__)
#define FM_BLUR_AVX2 1
#include <immintrin.h>
#else
#define FM_BLUR_AVX2 0
#endif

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
inline Bytes lowBytes(const Sums& s)
{
#if defined(__clang__)
    // Clang (the fuzzing build) spells the shuffle with its indices as arguments.
    return __builtin_shufflevector(reinterpret_cast<const SumBytes&>(s), reinterpret_cast<const SumBytes&>(s),
        0, 4, 8, 12, 16, 20, 24, 28);
#else
    const SumBytes picked = __builtin_shuffle(reinterpret_cast<const SumBytes&>(s),
        SumBytes {0, 4, 8, 12, 16, 20, 24, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            0, 0, 0});
    Bytes out;
    std::memcpy(&out, &picked, sizeof out);
    return out;
#endif
}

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

// One row of a box pass: out = the rounded mean of the running sums with `entering`
// added, then `leaving` taken off for the next row. n bytes, one sum per byte.
using BoxStep = void (*)(
    const quint8* entering, quint8* out, const quint8* leaving, quint32* sums, std::size_t n, quint32 inv);

// The mean of a sum: s * inv stays below 2^32 as s <= 255 (2r + 1) and inv <= 2^24 / (2r + 1).
inline quint32 meanOf(quint32 s, quint32 inv)
{
    return (s * inv + (quint32(1) << 23)) >> 24;
}

void boxStepTail(const quint8* entering, quint8* out, const quint8* leaving, quint32* sums, std::size_t from,
    std::size_t n, quint32 inv)
{
    for (std::size_t i = from; i < n; ++i) {
        sums[i] += entering[i];
        out[i] = quint8(meanOf(sums[i], inv));
        sums[i] -= leaving[i];
    }
}

void boxStepPortable(
    const quint8* entering, quint8* out, const quint8* leaving, quint32* sums, std::size_t n, quint32 inv)
{
    const std::size_t vectors = n / kLanes;
    for (std::size_t v = 0; v < vectors; ++v) {
        Bytes in, gone;
        std::memcpy(&in, entering + v * kLanes, kLanes);
        std::memcpy(&gone, leaving + v * kLanes, kLanes);
        Sums s;
        std::memcpy(&s, sums + v * kLanes, sizeof s);
        s += __builtin_convertvector(in, Sums);
        const Bytes mean = lowBytes((s * inv + (quint32(1) << 23)) >> 24);
        std::memcpy(out + v * kLanes, &mean, kLanes);
        s -= __builtin_convertvector(gone, Sums);
        std::memcpy(sums + v * kLanes, &s, sizeof s);
    }
    boxStepTail(entering, out, leaving, sums, vectors * kLanes, n, inv);
}

#if FM_BLUR_AVX2
// Eight bytes as eight 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i widened(const quint8* p)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// 32 bytes a step, widened to 32-bit sums with one instruction per eight (the portable
// version leaves that to the compiler, which widens byte by byte).
__attribute__((target("avx2"))) void boxStepAvx2(
    const quint8* entering, quint8* out, const quint8* leaving, quint32* sums, std::size_t n, quint32 inv)
{
    const __m256i scale = _mm256_set1_epi32(int(inv));
    const __m256i half = _mm256_set1_epi32(1 << 23);
    // packus interleaves the 128-bit halves; this puts the 32-bit groups back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i mean[4];
        for (std::size_t j = 0; j < 4; ++j) {
            auto* at = reinterpret_cast<__m256i*>(sums + i + 8 * j);
            __m256i s = _mm256_add_epi32(_mm256_loadu_si256(at), widened(entering + i + 8 * j));
            mean[j] = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(s, scale), half), 24);
            _mm256_storeu_si256(at, _mm256_sub_epi32(s, widened(leaving + i + 8 * j)));
        }
        const __m256i bytes = _mm256_packus_epi16(
            _mm256_packus_epi32(mean[0], mean[1]), _mm256_packus_epi32(mean[2], mean[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permutevar8x32_epi32(bytes, order));
    }
    boxStepTail(entering, out, leaving, sums, i, n, inv);
}
#endif

BoxStep pickBoxStep()
{
#if FM_BLUR_AVX2
    if (__builtin_cpu_supports("avx2")) {
        return boxStepAvx2;
    }
#endif
    return boxStepPortable;
}

// One box pass down the columns of a plane: each byte becomes the mean of the 2r + 1
// bytes above and below it, zero beyond the top and bottom. One running sum per byte;
// rows are visited in order. A row overwritten now is still needed r rows later, so the
// last r + 1 originals are kept in a ring.
void boxColumns(const Plane& plane, int r)
{
    static const BoxStep step = pickBoxStep();
    const int h = plane.height;
    const std::size_t n = std::size_t(plane.width) * 4;
    const quint32 inv = reciprocal(r);
    std::vector<quint32> sums(n, 0);
    const std::size_t ringRows = std::size_t(r) + 1;
    std::vector<quint8> ring(ringRows * n);
    const std::vector<quint8> zeros(n, 0);

    // Prime the sums with rows 0 .. r - 1; each step then adds row y + r.
    std::vector<quint8> scratch(n);
    for (int y = 0; y < std::min(r, h); ++y) {
        step(plane.row(y), scratch.data(), zeros.data(), sums.data(), n, inv);
    }
    for (int y = 0; y < h; ++y) {
        quint8* row = plane.row(y);
        quint8* saved = &ring[(std::size_t(y) % ringRows) * n];
        std::memcpy(saved, row, n);
        const quint8* entering = y + r < h ? plane.row(y + r) : zeros.data(); // r > 0: not yet written
        const quint8* leaving = y - r >= 0 ? &ring[(std::size_t(y - r) % ringRows) * n] : zeros.data();
        step(entering, row, leaving, sums.data(), n, inv);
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
    // Rows become columns, so the horizontal passes run as the same column pass; the
    // turned copy is a pooled buffer, not a fresh one per frame.
    QImage turnedImage = detail::LayerPool::shared().scratchLayer(QSize(layer.height(), layer.width()));
    if (turnedImage.isNull()) {
        return;
    }
    const Plane image {layer.bits(), layer.width(), layer.height(), std::size_t(layer.bytesPerLine())};
    for (int r : radii_) {
        if (r > 0) {
            boxColumns(image, r);
        }
    }
    const Plane turned {turnedImage.bits(), turnedImage.width(), turnedImage.height(),
        std::size_t(turnedImage.bytesPerLine())};
    transpose(image, turned);
    for (int r : radii_) {
        if (r > 0) {
            boxColumns(turned, r);
        }
    }
    transpose(turned, image);
}

} // namespace fm
