#include "platform/image/SharpenLuminanceKernel.h"

#include "platform/image/LayerPool.h"
#include "platform/image/PixelBands.h"
#include "platform/image/PixelLanes.h"

#include <QRgb>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define FM_SHARPEN_AVX2 1
#else
#define FM_SHARPEN_AVX2 0
#endif

namespace fm {

namespace {

// Keeps s * (16 Y - B16) * 256 inside 32 bits.
constexpr double kMaxSharpness = 1000;

using detail::kPixelLanes;
using detail::PixelLanes;

// Luma of premultiplied channels, weights 54/183/19 out of 256; plain ints or vectors.
template <class V> [[gnu::always_inline]] inline void lumaOf(V& out, const V& r, const V& g, const V& b)
{
    out = (54 * r + 183 * g + 19 * b + 128) >> 8;
}

// The change of every colour channel: s * detail16 / 16, rounded half away from zero,
// with s in 1/256 steps.
template <class V> [[gnu::always_inline]] inline void deltaOf(V& out, const V& detail16, int sharpness256)
{
    const V num = sharpness256 * detail16;
    const V rounded = ((num < 0 ? -num : num) + 2048) >> 12;
    out = num < 0 ? -rounded : rounded;
}

// Luma of a row of w pixels into luma[1..w], with the edge pixels repeated at 0 and w + 1.
void lumaRow(const QRgb* src, int w, int* luma)
{
    int x = 0;
    for (; x + kPixelLanes <= w; x += kPixelLanes) {
        PixelLanes p, l;
        detail::loadLanes(src + x, p);
        detail::LaneChannels c;
        detail::splitLanes(p, c);
        lumaOf(l, c.r, c.g, c.b);
        detail::storeLanes(luma + x + 1, l);
    }
    for (; x < w; ++x) {
        lumaOf(luma[x + 1], int(qRed(src[x])), int(qGreen(src[x])), int(qBlue(src[x])));
    }
    luma[0] = luma[1];
    luma[w + 1] = luma[w];
}

// [1 2 1] across a padded luma row: across[x] for x in 1..w.
FM_VECTOR_CLONES void acrossRow(const int* luma, int w, int* across)
{
    int x = 1;
    for (; x + kPixelLanes <= w + 1; x += kPixelLanes) {
        PixelLanes left, here, right;
        detail::loadLanes(luma + x - 1, left);
        detail::loadLanes(luma + x, here);
        detail::loadLanes(luma + x + 1, right);
        const PixelLanes sum = left + 2 * here + right;
        detail::storeLanes(across + x, sum);
    }
    for (; x <= w; ++x) {
        across[x] = luma[x - 1] + 2 * luma[x] + luma[x + 1];
    }
}

// The rows of [1 2 1] sums above, here and below give the 3 x 3 smoothing (times 16).
// Kept in ints, or in 16 bits by the loops that can: luma is at most 255, a row's sums at
// most 1020, and 16 Y and the smoothing at most 4080.
template <class T> struct SmoothingRows {
    const T* luma; // this row's luma, padded
    const T* above;
    const T* here;
    const T* below;
};

template <class T> QRgb sharpenPixel(QRgb p, int x, const SmoothingRows<T>& rows, int sharpness256)
{
    const int a = qAlpha(p);
    const int i = x + 1;
    int delta = 0;
    deltaOf(delta, 16 * rows.luma[i] - (rows.above[i] + 2 * rows.here[i] + rows.below[i]), sharpness256);
    if (a == 0 || delta == 0) {
        return p;
    }
    auto channel = [&](int c) { return std::clamp(c + delta, 0, a); };
    return qRgba(channel(qRed(p)), channel(qGreen(p)), channel(qBlue(p)), a);
}

// Eight pixels at a time, the same arithmetic as sharpenPixel: src's row sharpened into
// out's.
void sharpenRow(const QRgb* src, QRgb* out, int w, const SmoothingRows<int>& rows, int sharpness256)
{
    int x = 0;
    for (; x + kPixelLanes <= w; x += kPixelLanes) {
        PixelLanes p, luma, above, here, below, delta;
        detail::loadLanes(src + x, p);
        detail::loadLanes(rows.luma + x + 1, luma);
        detail::loadLanes(rows.above + x + 1, above);
        detail::loadLanes(rows.here + x + 1, here);
        detail::loadLanes(rows.below + x + 1, below);
        deltaOf(delta, 16 * luma - (above + 2 * here + below), sharpness256);
        detail::LaneChannels c;
        detail::splitLanes(p, c);
        const PixelLanes zero {};
        c.r += delta;
        c.g += delta;
        c.b += delta;
        detail::clampInPlace(c.r, zero, c.a);
        detail::clampInPlace(c.g, zero, c.a);
        detail::clampInPlace(c.b, zero, c.a);
        PixelLanes changed;
        detail::joinLanes(c, changed);
        // Untouched where sharpenPixel leaves the pixel alone.
        const PixelLanes kept = ((c.a == 0) | (delta == 0)) ? p : changed;
        detail::storeLanes(out + x, kept);
    }
    for (; x < w; ++x) {
        out[x] = sharpenPixel(src[x], x, rows, sharpness256);
    }
}

#if FM_SHARPEN_AVX2

#define FM_AVX2 __attribute__((target("avx2")))

// The same two loops in AVX2 for the machines that have it, eight pixels a step with
// their bytes worked in place, giving the same integers.

// Luma as a weighted sum of each pixel's bytes (B, G, R, A in memory) by pmaddwd, which
// multiplies in 16 bits instead of 32.
FM_AVX2 void lumaRowAvx2(const QRgb* src, int w, int* luma)
{
    const __m256i weights = _mm256_setr_epi16(19, 183, 54, 0, 19, 183, 54, 0, 19, 183, 54, 0, 19, 183, 54, 0);
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi32(128);
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
        // Each pixel's two half-sums, added across: the eight sums in order.
        const __m256i sums = _mm256_hadd_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(px, zero), weights),
            _mm256_madd_epi16(_mm256_unpackhi_epi8(px, zero), weights));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(luma + x + 1), _mm256_srai_epi32(_mm256_add_epi32(sums, half), 8));
    }
    for (; x < w; ++x) {
        lumaOf(luma[x + 1], int(qRed(src[x])), int(qGreen(src[x])), int(qBlue(src[x])));
    }
    luma[0] = luma[1];
    luma[w + 1] = luma[w];
}

// The change goes onto the colour bytes with saturating byte adds: raising by up to 255
// then keeping at most alpha, or lowering by up to 255 (stopping at 0) then keeping at
// most alpha, is clamping c + delta to 0..alpha, as a change beyond 255 reaches the same
// bound.
FM_AVX2 void sharpenRowAvx2(
    const QRgb* src, QRgb* out, int w, const SmoothingRows<int>& rows, int sharpness256)
{
    const __m256i s = _mm256_set1_epi32(sharpness256);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i round = _mm256_set1_epi32(2048), most = _mm256_set1_epi32(255);
    // Byte 0 of each pixel into its three colour bytes, none into alpha; and alpha into
    // the colour bytes, with the alpha byte's own ceiling at 255.
    const __m256i toColours = _mm256_setr_epi8(0, 0, 0, -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128,
        0, 0, 0, -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128);
    const __m256i alphaToColours = _mm256_setr_epi8(3, 3, 3, -128, 7, 7, 7, -128, 11, 11, 11, -128, 15, 15,
        15, -128, 3, 3, 3, -128, 7, 7, 7, -128, 11, 11, 11, -128, 15, 15, 15, -128);
    const __m256i alphaByte = _mm256_set1_epi32(int(0xff000000u));
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
        const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows.luma + x + 1));
        const __m256i above = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows.above + x + 1));
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows.here + x + 1));
        const __m256i below = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows.below + x + 1));
        const __m256i detail16 = _mm256_sub_epi32(_mm256_slli_epi32(luma, 4),
            _mm256_add_epi32(_mm256_add_epi32(above, below), _mm256_slli_epi32(here, 1)));
        const __m256i num = _mm256_mullo_epi32(detail16, s);
        const __m256i size = _mm256_srli_epi32(_mm256_add_epi32(_mm256_abs_epi32(num), round), 12);
        const __m256i lower = _mm256_cmpgt_epi32(zero, num);
        const __m256i step = _mm256_min_epu32(size, most);
        const __m256i up = _mm256_shuffle_epi8(_mm256_andnot_si256(lower, step), toColours);
        const __m256i down = _mm256_shuffle_epi8(_mm256_and_si256(lower, step), toColours);
        const __m256i ceiling = _mm256_or_si256(_mm256_shuffle_epi8(p, alphaToColours), alphaByte);
        const __m256i changed = _mm256_min_epu8(_mm256_subs_epu8(_mm256_adds_epu8(p, up), down), ceiling);
        // Untouched where sharpenPixel leaves the pixel alone.
        const __m256i kept = _mm256_or_si256(
            _mm256_cmpeq_epi32(size, zero), _mm256_cmpeq_epi32(_mm256_srli_epi32(p, 24), zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_blendv_epi8(changed, p, kept));
    }
    for (; x < w; ++x) {
        out[x] = sharpenPixel(src[x], x, rows, sharpness256);
    }
}

// The 16-bit loops: sixteen pixels a step, for strengths below 16 (8 |s| in 1/256 steps
// fits in 16 bits).

// 256 Y of the eight pixels in px, in 32-bit lanes (see lumaRow16Avx2).
[[gnu::always_inline]] FM_AVX2 inline __m256i luma256(__m256i px)
{
    const __m256i weights = _mm256_set1_epi32(0x0036b713); // B 19, G -73, R 54, A 0
    return _mm256_add_epi32(_mm256_madd_epi16(_mm256_maddubs_epi16(px, weights), _mm256_set1_epi16(1)),
        _mm256_and_si256(px, _mm256_set1_epi32(0xff00)));
}

// A pshufb pattern putting byte `from` + i of each half into the three colour bytes of the
// half's pixel i, and 0 into its alpha byte.
[[gnu::always_inline]] FM_AVX2 inline __m256i spreadFrom(char from)
{
    const __m256i byPixel = _mm256_setr_epi8(0, 0, 0, -128, 1, 1, 1, -128, 2, 2, 2, -128, 3, 3, 3, -128, 0, 0,
        0, -128, 1, 1, 1, -128, 2, 2, 2, -128, 3, 3, 3, -128);
    // The alpha bytes stay negative (zeroing) after the add.
    return _mm256_add_epi8(byPixel, _mm256_set1_epi8(from));
}

// The alpha of each of the eight pixels p in all four of its bytes: the most its colours
// may reach, and its alpha itself, which the change (0 in the alpha byte) leaves alone.
[[gnu::always_inline]] FM_AVX2 inline __m256i ceilingOf(__m256i p)
{
    const __m256i alphaToAll = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3,
        3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    return _mm256_shuffle_epi8(p, alphaToAll);
}

// Eight pixels p changed by their raising and lowering bytes (each in the three colour
// bytes), each colour kept at most alpha. Where no colour exceeds its alpha, as in every
// premultiplied pixel drawn, this is already sharpenPixel's result: a zero change gives p
// back, and so does a zero alpha (whose colours are 0).
[[gnu::always_inline]] FM_AVX2 inline __m256i movedPixels(
    __m256i p, __m256i up, __m256i down, __m256i ceiling)
{
    return _mm256_min_epu8(_mm256_subs_epu8(_mm256_adds_epu8(p, up), down), ceiling);
}

// The same for any pixels: left alone where the change is 0 or alpha is 0, as
// sharpenPixel does.
[[gnu::always_inline]] FM_AVX2 inline __m256i changedPixels(
    __m256i p, __m256i up, __m256i down, __m256i ceiling)
{
    const __m256i kept
        = _mm256_cmpeq_epi8(_mm256_min_epu8(ceiling, _mm256_or_si256(up, down)), _mm256_setzero_si256());
    return _mm256_blendv_epi8(movedPixels(p, up, down, ceiling), p, kept);
}

// 256 Y = 54 R + 183 G + 19 B = 256 G + (54 R - 73 G + 19 B): pmaddubsw weighs the bracket
// with byte weights, and 256 G is the pixel's own G byte where it stands. The sum (at most
// 65408 with the rounding) fits an unsigned 16-bit lane.
FM_AVX2 void lumaRow16Avx2(const QRgb* src, int w, int16_t* luma)
{
    const __m256i half = _mm256_set1_epi16(128);
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        // This is the first read of the row; asking 2 KB ahead hides the wait for memory.
        _mm_prefetch(reinterpret_cast<const char*>(src + x + 512), _MM_HINT_T0);
        const __m256i px0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
        const __m256i px1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x + 8));
        // Pixels 0-3 8-11 | 4-7 12-15, put back in a row after the shift.
        const __m256i both = _mm256_packus_epi32(luma256(px0), luma256(px1));
        const __m256i y = _mm256_srli_epi16(_mm256_add_epi16(both, half), 8);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(luma + x + 1), _mm256_permute4x64_epi64(y, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    for (; x < w; ++x) {
        int l = 0;
        lumaOf(l, int(qRed(src[x])), int(qGreen(src[x])), int(qBlue(src[x])));
        luma[x + 1] = int16_t(l);
    }
    luma[0] = luma[1];
    luma[w + 1] = luma[w];
}

FM_AVX2 void acrossRow16Avx2(const int16_t* luma, int w, int16_t* across)
{
    int x = 1;
    for (; x + 16 <= w + 1; x += 16) {
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + x - 1));
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + x));
        const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + x + 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(across + x),
            _mm256_add_epi16(_mm256_add_epi16(left, right), _mm256_slli_epi16(here, 1)));
    }
    for (; x <= w; ++x) {
        across[x] = int16_t(luma[x - 1] + 2 * luma[x] + luma[x + 1]);
    }
}

// The change's size by pmulhrsw: (|d| * 8 |s| + 2^14) >> 15 is (|d| * |s| + 2048) >> 12,
// with |d| at most 4080. Its sign is that of d * s: a sharpening (Soften false) raises a
// pixel brighter than its smoothing, a softening lowers it. The changes go to bytes with
// the saturation at 255 that sharpenRowAvx2 takes by min, raising and lowering apart,
// and onto the colour bytes as there.
template <bool Soften>
FM_AVX2 void sharpenRow16Avx2(
    const QRgb* src, QRgb* out, int w, const SmoothingRows<int16_t>& rows, int sharpness256)
{
    const __m256i size = _mm256_set1_epi16(int16_t(8 * std::abs(sharpness256)));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i upFirst = spreadFrom(0), upSecond = spreadFrom(4);
    const __m256i downFirst = spreadFrom(8), downSecond = spreadFrom(12);
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        auto at = [x](const int16_t* row) { return reinterpret_cast<const __m256i*>(row + x + 1); };
        const __m256i luma = _mm256_loadu_si256(at(rows.luma)), above = _mm256_loadu_si256(at(rows.above));
        const __m256i here = _mm256_loadu_si256(at(rows.here)), below = _mm256_loadu_si256(at(rows.below));
        const __m256i luma16 = _mm256_slli_epi16(luma, 4);
        const __m256i smooth16 = _mm256_add_epi16(_mm256_add_epi16(above, below), _mm256_slli_epi16(here, 1));
        // Pixels 0-3 8-11 | 4-7 12-15, the order packing puts them in.
        const __m256i change = _mm256_permute4x64_epi64(
            Soften ? _mm256_sub_epi16(smooth16, luma16) : _mm256_sub_epi16(luma16, smooth16),
            _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i amount = _mm256_sign_epi16(_mm256_mulhrs_epi16(_mm256_abs_epi16(change), size), change);
        // Raised 0-3 8-11, lowered 0-3 8-11 | raised 4-7 12-15, lowered 4-7 12-15.
        const __m256i steps = _mm256_packus_epi16(amount, _mm256_sub_epi16(zero, amount));
        const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
        const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x + 8));
        const __m256i up0 = _mm256_shuffle_epi8(steps, upFirst),
                      down0 = _mm256_shuffle_epi8(steps, downFirst);
        const __m256i up1 = _mm256_shuffle_epi8(steps, upSecond),
                      down1 = _mm256_shuffle_epi8(steps, downSecond);
        const __m256i ceiling0 = ceilingOf(p0), ceiling1 = ceilingOf(p1);
        // Colours above their alpha, none in the usual case.
        const __m256i excess
            = _mm256_or_si256(_mm256_subs_epu8(p0, ceiling0), _mm256_subs_epu8(p1, ceiling1));
        auto* const to = reinterpret_cast<__m256i*>(out + x);
        // The rows written are fetched 2 KB ahead too, so that the stores do not wait for them.
        _mm_prefetch(reinterpret_cast<const char*>(out + x + 512), _MM_HINT_T0);
        if (_mm256_testz_si256(excess, excess)) {
            _mm256_storeu_si256(to, movedPixels(p0, up0, down0, ceiling0));
            _mm256_storeu_si256(to + 1, movedPixels(p1, up1, down1, ceiling1));
        } else {
            _mm256_storeu_si256(to, changedPixels(p0, up0, down0, ceiling0));
            _mm256_storeu_si256(to + 1, changedPixels(p1, up1, down1, ceiling1));
        }
    }
    for (; x < w; ++x) {
        out[x] = sharpenPixel(src[x], x, rows, sharpness256);
    }
}

#undef FM_AVX2

#endif

// The row loops this processor runs for a strength, on rows of T.
template <class T> struct SharpenLoops {
    void (*luma)(const QRgb*, int, T*);
    void (*across)(const T*, int, T*);
    void (*sharpen)(const QRgb*, QRgb*, int, const SmoothingRows<T>&, int);
};

#if FM_SHARPEN_AVX2
bool haveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

// The 16-bit loops take strengths whose 1/256 steps, times 8, fit in 16 bits.
bool sixteenBitsFor(int sharpness256)
{
    return haveAvx2() && std::abs(sharpness256) < (1 << 12);
}
#endif

SharpenLoops<int> intLoops()
{
#if FM_SHARPEN_AVX2
    if (haveAvx2()) {
        return {lumaRowAvx2, acrossRow, sharpenRowAvx2};
    }
#endif
    return {lumaRow, acrossRow, sharpenRow};
}

// The rows of a layer: `src` is read only, `out` written.
struct LayerRows {
    const uchar* src;
    qsizetype srcStride;
    uchar* out;
    qsizetype outStride;
    const QRgb* srcRow(int y) const { return reinterpret_cast<const QRgb*>(src + y * srcStride); }
    QRgb* outRow(int y) const { return reinterpret_cast<QRgb*>(out + y * outStride); }
};

// Rows [begin, end) of the input pixels `in` of src sharpened into out, where input pixel
// (0, 0) goes to `at`. The rows above and below come from src, so a band needs nothing
// another band writes: per row its luma, then [1 2 1] across it, with the edge pixels
// repeated so that the smoothing never reaches outside the input. Three such rows (above,
// here, below) are kept; only the first row of a band needs the row above worked out
// afresh.
template <class T>
void sharpenBand(const LayerRows& layer, const QRect& in, QPoint at, int begin, int end, int sharpness256,
    const SharpenLoops<T>& loops)
{
    const int w = in.width(), h = in.height();
    auto srcAt = [&](int y) { return layer.srcRow(in.y() + std::clamp(y, 0, h - 1)) + in.x(); };
    const std::size_t pw = std::size_t(w) + 2;
    std::vector<T> lumaHere(pw), lumaBelow(pw), above(pw), here(pw), below(pw);
    loops.luma(srcAt(begin), w, lumaHere.data());
    loops.across(lumaHere.data(), w, here.data());
    if (begin == 0) {
        above = here; // the row above the first repeats it
    } else {
        loops.luma(srcAt(begin - 1), w, lumaBelow.data());
        loops.across(lumaBelow.data(), w, above.data());
    }
    for (int y = begin; y < end; ++y) {
        if (y + 1 < h) {
            loops.luma(srcAt(y + 1), w, lumaBelow.data());
            loops.across(lumaBelow.data(), w, below.data());
        } else {
            below = here; // the row below the last repeats it
        }
        loops.sharpen(srcAt(y), layer.outRow(at.y() + y) + at.x(), w,
            {lumaHere.data(), above.data(), here.data(), below.data()}, sharpness256);
        std::swap(above, here);
        std::swap(here, below);
        std::swap(lumaHere, lumaBelow);
    }
}

// Rows [begin, end) of the input sharpened with the fastest loops for the strength.
void sharpenRows(const LayerRows& layer, const QRect& in, QPoint at, int begin, int end, int sharpness256)
{
#if FM_SHARPEN_AVX2
    if (sixteenBitsFor(sharpness256)) {
        static const SharpenLoops<int16_t> sharpen {lumaRow16Avx2, acrossRow16Avx2, sharpenRow16Avx2<false>};
        static const SharpenLoops<int16_t> soften {lumaRow16Avx2, acrossRow16Avx2, sharpenRow16Avx2<true>};
        sharpenBand(layer, in, at, begin, end, sharpness256, sharpness256 < 0 ? soften : sharpen);
        return;
    }
#endif
    static const SharpenLoops<int> loops = intLoops();
    sharpenBand(layer, in, at, begin, end, sharpness256, loops);
}

// Layer rows [begin, end) outside the input pixels, copied unchanged.
void copyOutside(const LayerRows& layer, const QRect& in, int width, int begin, int end)
{
    for (int y = begin; y < end; ++y) {
        const QRgb* src = layer.srcRow(y);
        QRgb* out = layer.outRow(y);
        if (y < in.top() || y > in.bottom()) {
            std::copy_n(src, width, out);
            continue;
        }
        std::copy_n(src, in.left(), out);
        std::copy(src + in.right() + 1, src + width, out + in.right() + 1);
    }
}

} // namespace

SharpenLuminanceKernel::SharpenLuminanceKernel(double sharpness)
    : sharpness256_(int(std::lround(std::clamp(sharpness, -kMaxSharpness, kMaxSharpness) * 256)))
{ }

void SharpenLuminanceKernel::apply(QImage& layer, const KernelRegion& region) const
{
    const QRect in = region.inputPixels & layer.rect();
    if (in.isEmpty() || sharpness256_ == 0) {
        return;
    }
    // Written into a second layer, so that every band reads the rows around its own
    // unchanged: the result is the same wherever the bands are cut.
    QImage sharpened = detail::LayerPool::shared().scratchLayer(layer.size());
    if (sharpened.isNull()) {
        return;
    }
    const LayerRows rows {
        layer.constBits(), layer.bytesPerLine(), sharpened.bits(), sharpened.bytesPerLine()};
    const int width = layer.width();
    detail::forEachPixelBand(layer.height(), width, [&](int begin, int end) {
        copyOutside(rows, in, width, begin, end);
        const int first = std::max(begin, in.top()), last = std::min(end, in.bottom() + 1);
        if (first < last) {
            sharpenRows(rows, in, in.topLeft(), first - in.top(), last - in.top(), sharpness256_);
        }
    });
    layer = std::move(sharpened);
}

bool SharpenLuminanceKernel::applyFrom(const QImage& input, QImage& out, QPoint at) const
{
    const QRect in = input.rect();
    if (input.format() != QImage::Format_ARGB32_Premultiplied
        || out.format() != QImage::Format_ARGB32_Premultiplied || in.isEmpty()
        || !out.rect().contains(in.translated(at))) {
        return false;
    }
    // Written in place (see ImageKernel::applyFrom): the picture may be under a painter.
    auto* const outBits = const_cast<uchar*>(out.constBits());
    if (sharpness256_ == 0) {
        for (int y = 0; y < in.height(); ++y) {
            std::copy_n(reinterpret_cast<const QRgb*>(input.constScanLine(y)), in.width(),
                reinterpret_cast<QRgb*>(outBits + (at.y() + y) * out.bytesPerLine()) + at.x());
        }
        return true;
    }
    // The same bands as in a layer: each reads the input alone, never what another writes.
    const LayerRows rows {input.constBits(), input.bytesPerLine(), outBits, out.bytesPerLine()};
    detail::forEachPixelBand(in.height(), in.width(),
        [&](int begin, int end) { sharpenRows(rows, in, at, begin, end, sharpness256_); });
    return true;
}

} // namespace fm
