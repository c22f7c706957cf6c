#include "QuorvinMedia/image/RgbToYuv420.h"

#include "QuorvinMedia/image/LMVideoColour.h"
#include "platform/foundation/ParallelBands.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define FM_ROW_LOOPS_AVX2 1
#else
#define FM_ROW_LOOPS_AVX2 0
#endif

namespace {

constexpr int kShift = 15;

// BT.601 video-range weights in steps of 1/32768, rounded as the scaler rounds its
// default table.
constexpr int weight(double w, double range)
{
    return int(w * range / 255 * (1 << kShift) + 0.5);
}

// The scaler rounds luma twice, to 1/64 of a level and then to a level; as both round
// half up, one offset gives the same result.
constexpr int kLumaOffset = (16 << kShift) + (1 << (kShift - 7)) + (1 << (kShift - 1));
// Chroma of a pair of pixels (sums, so one more bit) is kept in 1/64 of a level, rounded
// half up, before the vertical filter.
constexpr int kPairShift = kShift + 1 - 6;
constexpr int kPairOffset = (128 << (kShift + 1)) + (1 << (kPairShift - 1));
// The 1-3-3-1 vertical filter: weights sum to 8, plus the 6 bits of 1/64.
constexpr int kVerticalShift = 3 + 6;

// Weights of the four bytes of a pixel, 0 for alpha or padding (which the scaler ignores).
struct Weights {
    int16_t y[4] = {};
    int16_t u[4] = {};
    int16_t v[4] = {};
};

// Where red, green and blue sit in each byte order.
struct ByteOrder {
    AVPixelFormat format;
    int r, g, b;
};
constexpr ByteOrder kOrders[] = {
    {AV_PIX_FMT_RGBA, 0, 1, 2},
    {AV_PIX_FMT_RGB0, 0, 1, 2},
    {AV_PIX_FMT_BGRA, 2, 1, 0},
    {AV_PIX_FMT_BGR0, 2, 1, 0},
    {AV_PIX_FMT_ARGB, 1, 2, 3},
    {AV_PIX_FMT_0RGB, 1, 2, 3},
    {AV_PIX_FMT_ABGR, 3, 2, 1},
    {AV_PIX_FMT_0BGR, 3, 2, 1},
};

// Weights of red, green and blue for Y, U and V, in steps of 1/32768.
struct MatrixWeights {
    int ry, gy, by, ru, gu, bu, rv, gv, bv;
};

int64_t roundedDiv(int64_t a, int64_t b)
{
    return (a >= 0 ? a + (b >> 1) : a - (b >> 1)) / b;
}

// The weights the scaler derives from a YUV-to-RGB coefficient table for video-range
// output, by its own integer steps, so that both give the same samples. Its default
// table (BT.601) has rounded constants of its own.
MatrixWeights matrixWeights(AVColorSpace matrix)
{
    const int* table = lm::scalerCoefficients(matrix);
    const int* defaults = lm::scalerCoefficients(AVCOL_SPC_UNSPECIFIED);
    if (std::equal(table, table + 4, defaults)) {
        return {weight(0.299, 219), weight(0.587, 219), weight(0.114, 219), -weight(0.169, 224),
            -weight(0.331, 224), weight(0.500, 224), weight(0.500, 224), -weight(0.419, 224),
            -weight(0.081, 224)};
    }
    constexpr int64_t kOne = 1 << 16;
    constexpr int64_t kUnit = int64_t(1) << kShift;
    const int64_t vr = table[0], ub = table[1], ug = -table[2], vg = -table[3];
    const int64_t cy = kOne * 255 / 219;
    const int64_t w = roundedDiv(kOne * kOne * ug, ub);
    const int64_t v = roundedDiv(kOne * kOne * vg, vr);
    const int64_t z = kOne * kOne - w - v;
    const int64_t cY = roundedDiv(cy * z, kOne), cU = roundedDiv(ub * z, kOne), cV = roundedDiv(vr * z, kOne);
    auto at = [](int64_t value) { return int(value); };
    return {at(-roundedDiv(kUnit * v, cY)), at(roundedDiv(kUnit * kOne * kOne, cY)),
        at(-roundedDiv(kUnit * w, cY)), at(roundedDiv(kUnit * v, cU)),
        at(-roundedDiv(kUnit * kOne * kOne, cU)), at(roundedDiv(kUnit * (z + w), cU)),
        at(roundedDiv(kUnit * (v + z), cV)), at(-roundedDiv(kUnit * kOne * kOne, cV)),
        at(roundedDiv(kUnit * w, cV))};
}

const ByteOrder* orderOf(int format)
{
    const auto* order = std::find_if(
        std::begin(kOrders), std::end(kOrders), [format](const ByteOrder& o) { return o.format == format; });
    return order == std::end(kOrders) ? nullptr : order;
}

std::optional<Weights> weightsFor(int format, AVColorSpace matrix)
{
    const ByteOrder* order = orderOf(format);
    if (!order) {
        return std::nullopt;
    }
    const MatrixWeights m = matrixWeights(matrix);
    Weights k;
    k.y[order->r] = int16_t(m.ry), k.y[order->g] = int16_t(m.gy), k.y[order->b] = int16_t(m.by);
    k.u[order->r] = int16_t(m.ru), k.u[order->g] = int16_t(m.gu), k.u[order->b] = int16_t(m.bu);
    k.v[order->r] = int16_t(m.rv), k.v[order->g] = int16_t(m.gv), k.v[order->b] = int16_t(m.bv);
    return k;
}

int pairDot(const int16_t w[4], const uint8_t* p, const uint8_t* q)
{
    return w[0] * (p[0] + q[0]) + w[1] * (p[1] + q[1]) + w[2] * (p[2] + q[2]) + w[3] * (p[3] + q[3]);
}

#if defined(__SSE2__)

[[gnu::always_inline]] inline __m128i weightVector(const int16_t w[4])
{
    return _mm_setr_epi16(w[0], w[1], w[2], w[3], w[0], w[1], w[2], w[3]);
}

// Four weighted sums from two pmaddwd results, each holding two half-sums per pixel.
[[gnu::always_inline]] inline __m128i addHalves(__m128i a, __m128i b)
{
    const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
        _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Luma of the four pixels at p.
[[gnu::always_inline]] inline __m128i luma4(const uint8_t* p, __m128i w)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i sums = addHalves(
        _mm_madd_epi16(_mm_unpacklo_epi8(px, zero), w), _mm_madd_epi16(_mm_unpackhi_epi8(px, zero), w));
    return _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(kLumaOffset)), kShift);
}

// The four pixels at p as the byte sums of their two pairs, in 16-bit lanes.
[[gnu::always_inline]] inline __m128i pairSums(const uint8_t* p)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lo = _mm_unpacklo_epi8(px, zero), hi = _mm_unpackhi_epi8(px, zero);
    return _mm_unpacklo_epi64(
        _mm_add_epi16(lo, _mm_srli_si128(lo, 8)), _mm_add_epi16(hi, _mm_srli_si128(hi, 8)));
}

// Pair chroma of the four pairs summed in a and b.
[[gnu::always_inline]] inline __m128i pairChroma4(__m128i a, __m128i b, __m128i w)
{
    const __m128i sums = addHalves(_mm_madd_epi16(a, w), _mm_madd_epi16(b, w));
    return _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(kPairOffset)), kPairShift);
}

// Eight outputs of the 1-3-3-1 filter. Pair chroma is below 2^14, so the sums of the
// outer and of the inner rows fit in 16 bits, and pmaddwd weights them 1 and 3 exactly.
[[gnu::always_inline]] inline __m128i vertical8(const int16_t* const rows[4], int at)
{
    auto load = [at](const int16_t* r) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + at)); };
    const __m128i outer = _mm_add_epi16(load(rows[0]), load(rows[3]));
    const __m128i inner = _mm_add_epi16(load(rows[1]), load(rows[2]));
    const __m128i w = _mm_setr_epi16(1, 3, 1, 3, 1, 3, 1, 3);
    const __m128i round = _mm_set1_epi32(1 << (kVerticalShift - 1));
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(outer, inner), w);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(outer, inner), w);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), kVerticalShift),
        _mm_srai_epi32(_mm_add_epi32(hi, round), kVerticalShift));
}

#endif

// The row loops come in three builds: plain C, with 128-bit steps (SSE2), and with
// 256-bit steps (AVX2) on machines that have it. All give the same samples; the plain and
// 128-bit ones finish the rows of the wider ones.

// Luma of pixels [from, width) of a row.
template <bool Vector>
[[gnu::always_inline]] inline void lumaRow(
    const uint8_t* src, uint8_t* dst, int from, int width, const Weights& k)
{
    int x = from;
#if defined(__SSE2__)
    if constexpr (Vector) {
        const __m128i w = weightVector(k.y);
        for (; x + 16 <= width; x += 16) {
            const uint8_t* p = src + 4 * x;
            const __m128i lo = _mm_packs_epi32(luma4(p, w), luma4(p + 16, w));
            const __m128i hi = _mm_packs_epi32(luma4(p + 32, w), luma4(p + 48, w));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(lo, hi));
        }
    }
#endif
    for (; x < width; ++x) {
        const uint8_t* p = src + 4 * x;
        dst[x] = uint8_t(
            (k.y[0] * p[0] + k.y[1] * p[1] + k.y[2] * p[2] + k.y[3] * p[3] + kLumaOffset) >> kShift);
    }
}

// Chroma of each horizontal pair of a row from pair `from` on, in 1/64 of a level. A lone
// last pixel is paired with itself: the scaler pairs it with whatever four bytes follow
// the row in memory (padding, the next row, or past the end of the buffer on the last row).
template <bool Vector>
[[gnu::always_inline]] inline void chromaRow(
    const uint8_t* src, int16_t* u, int16_t* v, int from, int width, const Weights& k)
{
    const int pairs = width / 2;
    int i = from;
#if defined(__SSE2__)
    if constexpr (Vector) {
        const __m128i wu = weightVector(k.u), wv = weightVector(k.v);
        for (; i + 8 <= pairs; i += 8) {
            const uint8_t* p = src + 8 * i;
            const __m128i s0 = pairSums(p), s1 = pairSums(p + 16), s2 = pairSums(p + 32),
                          s3 = pairSums(p + 48);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(u + i),
                _mm_packs_epi32(pairChroma4(s0, s1, wu), pairChroma4(s2, s3, wu)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i),
                _mm_packs_epi32(pairChroma4(s0, s1, wv), pairChroma4(s2, s3, wv)));
        }
    }
#endif
    for (; i < pairs; ++i) {
        const uint8_t* p = src + 8 * i;
        u[i] = int16_t((pairDot(k.u, p, p + 4) + kPairOffset) >> kPairShift);
        v[i] = int16_t((pairDot(k.v, p, p + 4) + kPairOffset) >> kPairShift);
    }
    if (width % 2) {
        const uint8_t* p = src + 8 * pairs;
        u[pairs] = int16_t((pairDot(k.u, p, p) + kPairOffset) >> kPairShift);
        v[pairs] = int16_t((pairDot(k.v, p, p) + kPairOffset) >> kPairShift);
    }
}

// One output chroma row, outputs [from, n), from four rows of pair chroma, weighted 1-3-3-1.
template <bool Vector>
[[gnu::always_inline]] inline void verticalRow(const int16_t* const rows[4], uint8_t* dst, int from, int n)
{
    int i = from;
#if defined(__SSE2__)
    if constexpr (Vector) {
        for (; i + 16 <= n; i += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                _mm_packus_epi16(vertical8(rows, i), vertical8(rows, i + 8)));
        }
    }
#endif
    for (; i < n; ++i) {
        const int sum = rows[0][i] + 3 * (rows[1][i] + rows[2][i]) + rows[3][i];
        dst[i] = uint8_t((sum + (1 << (kVerticalShift - 1))) >> kVerticalShift);
    }
}

// A source row read once: its luma (when `luma` is given; the rows just outside a band
// need only their chroma) and its pair chroma.
template <bool Vector>
void rowPass(const uint8_t* src, uint8_t* luma, int16_t* u, int16_t* v, int width, const Weights& k)
{
    if (luma) {
        lumaRow<Vector>(src, luma, 0, width, k);
    }
    chromaRow<Vector>(src, u, v, 0, width, k);
}

template <bool Vector> void verticalPass(const int16_t* const rows[4], uint8_t* dst, int n)
{
    verticalRow<Vector>(rows, dst, 0, n);
}

#if FM_ROW_LOOPS_AVX2

#define FM_AVX2 __attribute__((target("avx2")))

// 32-bit lanes of a 256-bit step are worked per 128-bit half; this order of the eight
// 32-bit groups puts the halves' results back in a row.
[[gnu::always_inline]] FM_AVX2 inline __m256i inRowOrder(__m256i v)
{
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Weights of bytes 0 and 1 (or 2 and 3) of each pixel as pmaddwd pairs.
[[gnu::always_inline]] FM_AVX2 inline __m256i pairWeights(const int16_t w[4], int first)
{
    return _mm256_set1_epi32(int(uint16_t(w[first])) | (int(w[first + 1]) << 16));
}

// Luma of the eight pixels in px, in order, in 32-bit lanes: bytes 0 and 1 of each pixel
// widened side by side and weighed by one pmaddwd, bytes 2 and 3 by another, so that each
// 32-bit lane holds a whole pixel's sum without adding halves across lanes.
[[gnu::always_inline]] FM_AVX2 inline __m256i luma8(__m256i px, __m256i w01, __m256i w23)
{
    const __m256i bytes01 = _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 0, -1,
        1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1);
    const __m256i bytes23 = _mm256_setr_epi8(2, -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1, 2,
        -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1);
    const __m256i sums = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(px, bytes01), w01),
        _mm256_madd_epi16(_mm256_shuffle_epi8(px, bytes23), w23));
    return _mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(kLumaOffset)), kShift);
}

// The four pairs of the eight pixels in px as byte sums, in 16-bit lanes: each pair's
// bytes side by side, then added.
[[gnu::always_inline]] FM_AVX2 inline __m256i pairSums8(__m256i px)
{
    const __m256i sideBySide = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1,
        5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    return _mm256_maddubs_epi16(_mm256_shuffle_epi8(px, sideBySide), _mm256_set1_epi8(1));
}

// The pair sums of a and b regrouped for pmaddwd: the sums of bytes 0 and 1 of pairs
// 0 1 of a, 0 1 of b (in each half), and those of bytes 2 and 3.
struct PairHalves {
    __m256i bytes01, bytes23;
};

[[gnu::always_inline]] FM_AVX2 inline PairHalves pairHalves(__m256i a, __m256i b)
{
    const __m256 fa = _mm256_castsi256_ps(a), fb = _mm256_castsi256_ps(b);
    return {_mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
        _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)))};
}

// Pair chroma of the pairs summed in a and b (regrouped by pairHalves), as pairs
// 0 1 4 5 | 2 3 6 7.
[[gnu::always_inline]] FM_AVX2 inline __m256i pairChroma8(const PairHalves& h, __m256i w01, __m256i w23)
{
    const __m256i sums
        = _mm256_add_epi32(_mm256_madd_epi16(h.bytes01, w01), _mm256_madd_epi16(h.bytes23, w23));
    return _mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(kPairOffset)), kPairShift);
}

// Sixteen outputs of the 1-3-3-1 filter, in order, in 16-bit lanes, without widening:
// pair chroma lies in 0..2^14 (video-range chroma is 16..240 levels), so with o the outer
// and i the inner sum, (o + 3 i + 256) >> 9 is ((i + ((o + i) >> 1)) + 128) >> 8, each
// step inside an unsigned 16-bit lane.
[[gnu::always_inline]] FM_AVX2 inline __m256i vertical16(const int16_t* const rows[4], int at)
{
    __m256i r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i] + at));
    }
    const __m256i outer = _mm256_add_epi16(r[0], r[3]);
    const __m256i inner = _mm256_add_epi16(r[1], r[2]);
    const __m256i half = _mm256_add_epi16(inner, _mm256_srli_epi16(_mm256_add_epi16(outer, inner), 1));
    return _mm256_srli_epi16(
        _mm256_add_epi16(half, _mm256_set1_epi16(1 << (kVerticalShift - 2))), kVerticalShift - 1);
}

// 32 pixels a step: each 32 bytes loaded serve both the luma and the chroma.
FM_AVX2 void rowPassAvx2(
    const uint8_t* src, uint8_t* luma, int16_t* u, int16_t* v, int width, const Weights& k)
{
    const __m256i wy01 = pairWeights(k.y, 0), wy23 = pairWeights(k.y, 2);
    const __m256i wu01 = pairWeights(k.u, 0), wu23 = pairWeights(k.u, 2);
    const __m256i wv01 = pairWeights(k.v, 0), wv23 = pairWeights(k.v, 2);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        // Asking 2 KB ahead hides the wait for memory on the frame's first read.
        _mm_prefetch(reinterpret_cast<const char*>(src + 4 * x + 2048), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(src + 4 * x + 2048 + 64), _MM_HINT_T0);
        const auto* p = reinterpret_cast<const __m256i*>(src + 4 * x);
        const __m256i px0 = _mm256_loadu_si256(p), px1 = _mm256_loadu_si256(p + 1);
        const __m256i px2 = _mm256_loadu_si256(p + 2), px3 = _mm256_loadu_si256(p + 3);
        if (luma) {
            const __m256i lo = _mm256_packs_epi32(luma8(px0, wy01, wy23), luma8(px1, wy01, wy23));
            const __m256i hi = _mm256_packs_epi32(luma8(px2, wy01, wy23), luma8(px3, wy01, wy23));
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(luma + x), inRowOrder(_mm256_packus_epi16(lo, hi)));
        }
        const PairHalves h01 = pairHalves(pairSums8(px0), pairSums8(px1));
        const PairHalves h23 = pairHalves(pairSums8(px2), pairSums8(px3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(u + x / 2),
            inRowOrder(_mm256_packs_epi32(pairChroma8(h01, wu01, wu23), pairChroma8(h23, wu01, wu23))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + x / 2),
            inRowOrder(_mm256_packs_epi32(pairChroma8(h01, wv01, wv23), pairChroma8(h23, wv01, wv23))));
    }
    if (luma) {
        lumaRow<true>(src, luma, x, width, k);
    }
    chromaRow<true>(src, u, v, x / 2, width, k);
}

FM_AVX2 void verticalPassAvx2(const int16_t* const rows[4], uint8_t* dst, int n)
{
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i both = _mm256_packus_epi16(vertical16(rows, i), vertical16(rows, i + 16));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(dst + i), _mm256_permute4x64_epi64(both, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    verticalRow<true>(rows, dst, i, n);
}

#undef FM_AVX2

#endif

struct RowLoops {
    void (*row)(const uint8_t*, uint8_t*, int16_t*, int16_t*, int, const Weights&);
    void (*vertical)(const int16_t* const[4], uint8_t*, int);
};

bool haveAvx2()
{
#if FM_ROW_LOOPS_AVX2
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
#else
    return false;
#endif
}

// The loops asked for; the fastest the processor runs when asked for those.
std::optional<RowLoops> rowLoops(RgbToYuv420::Loops which)
{
    using Loops = RgbToYuv420::Loops;
    if (which == Loops::Fastest) {
        which = haveAvx2() ? Loops::Avx2 : Loops::Vector128;
    }
    switch (which) {
    case Loops::Avx2:
#if FM_ROW_LOOPS_AVX2
        if (haveAvx2()) {
            return RowLoops {rowPassAvx2, verticalPassAvx2};
        }
#endif
        return std::nullopt;
    case Loops::Vector128:
        return RowLoops {rowPass<true>, verticalPass<true>};
    case Loops::Plain:
    case Loops::Fastest:
        break;
    }
    return RowLoops {rowPass<false>, verticalPass<false>};
}

// Pairs of rows [begin, end): their luma, and the chroma row each pair carries, which
// also reads the row above and the row below the pair.
void convertPairs(
    const AVFrame& source, AVFrame& output, const Weights& k, const RowLoops& loops, int begin, int end)
{
    const int width = source.width, height = source.height;
    const int chromaWidth = (width + 1) / 2;
    auto srcRow = [&](int y) { return source.data[0] + ptrdiff_t(y) * source.linesize[0]; };
    auto plane = [&](int p, int y) { return output.data[p] + ptrdiff_t(y) * output.linesize[p]; };

    // Pair chroma of four consecutive rows, each in slot row % 4; rebuilt for every band,
    // so a band's result does not depend on the others.
    std::vector<int16_t> ring(size_t(8) * chromaWidth);
    auto u = [&](int y) { return ring.data() + size_t(y & 3) * 2 * chromaWidth; };
    auto v = [&](int y) { return u(y) + chromaWidth; };
    // Each row of the band is read once, for its luma and its chroma; the rows just above
    // and below the band only for their chroma.
    auto read = [&](int y, bool withLuma) {
        loops.row(srcRow(y), withLuma ? plane(0, y) : nullptr, u(y), v(y), width, k);
    };
    // Beyond the top and bottom the edge row is repeated, which is the row's own slot.
    auto edge = [&](int y) { return std::clamp(y, 0, height - 1); };

    if (begin > 0) {
        read(2 * begin - 1, false);
    }
    read(2 * begin, true);
    for (int j = begin; j < end; ++j) {
        const int top = 2 * j;
        read(top + 1, true);
        if (top + 2 < height) {
            read(top + 2, j + 1 < end);
        }
        const int r0 = edge(top - 1), r3 = edge(top + 2);
        const int16_t* const us[4] = {u(r0), u(top), u(top + 1), u(r3)};
        const int16_t* const vs[4] = {v(r0), v(top), v(top + 1), v(r3)};
        loops.vertical(us, plane(1, j), chromaWidth);
        loops.vertical(vs, plane(2, j), chromaWidth);
    }
}

} // namespace

bool RgbToYuv420::handles(const AVFrame& source, const AVFrame& output)
{
    // Below 8 rows, and at odd heights (4:2:0 chroma rows are then not half as many),
    // the scaler's vertical chroma filter takes another shape.
    return output.format == AV_PIX_FMT_YUV420P && output.color_range != AVCOL_RANGE_JPEG
        && orderOf(source.format) && source.width == output.width && source.height == output.height
        && source.width >= 1 && source.height >= 8 && source.height % 2 == 0 && source.data[0]
        && output.data[0] && output.data[1] && output.data[2];
}

bool RgbToYuv420::convert(const AVFrame& source, AVFrame& output, Loops loops)
{
    const std::optional<RowLoops> rows = rowLoops(loops);
    if (!rows || !handles(source, output)) {
        return false;
    }
    const Weights k = *weightsFor(source.format, output.colorspace);
    const int pairs = source.height / 2;
    fm::parallelPixelBands(pairs, 2LL * source.width,
        [&](int begin, int end) { convertPairs(source, output, k, *rows, begin, end); });
    return true;
}
