#include "Fenmoor/Timeline/Common/LevelSampler.h"

#include "platform/foundation/ParallelBands.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#endif

namespace {

struct Tap {
    int index; // first source pixel, in a row padded with one transparent pixel each side
               // (for the columns read in place, the level's own column)
    quint32 weight; // of the second pixel, 0..256
};

// The source taps of each frame pixel along one axis: the frame pixel centre i + 0.5
// maps to level position (i + 0.5 - offset) / scale, whose pixel centres lie at + 0.5.
// Taps wholly outside the level land on the transparent padding with weight 0.
std::vector<Tap> tapsAlong(int count, double scale, double offset, int size)
{
    std::vector<Tap> taps(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double p = (i + 0.5 - offset) / scale - 0.5;
        const double base = std::floor(p);
        long index = std::isfinite(base) ? static_cast<long>(std::clamp(base, -2.0, size + 1.0)) : -2;
        long weight = std::lround((p - base) * 256.0);
        if (weight >= 256) {
            weight = 0;
            ++index;
        }
        if (index < -1 || index >= size) {
            // Both taps outside: the padding, alone.
            index = index < -1 ? -1 : size;
            weight = 0;
        }
        taps[static_cast<std::size_t>(i)] = {static_cast<int>(index) + 1, static_cast<quint32>(weight)};
    }
    return taps;
}

// (a * (256 - w) + b * w) / 256 on each premultiplied channel, rounded.
inline quint32 lerp(quint32 a, quint32 b, quint32 w)
{
    const quint32 v = 256 - w;
    const quint32 rb = (((a & 0x00ff00ffu) * v + (b & 0x00ff00ffu) * w + 0x00800080u) >> 8) & 0x00ff00ffu;
    const quint32 ag
        = (((a >> 8) & 0x00ff00ffu) * v + ((b >> 8) & 0x00ff00ffu) * w + 0x00800080u) & 0xff00ff00u;
    return rb | ag;
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define FM_LEVEL_AVX2 1
// A pixel's four 8-bit channels in two 16-bit lanes each: channels 0 and 2 in `even`,
// 1 and 3 in `odd`, each in the low byte of its lane. Taken apart and put together with
// a mask and shifts alone, where unpacking to 16 bits would need shuffles.
struct SplitAvx2 {
    __m256i even;
    __m256i odd;
};

__attribute__((target("avx2"))) inline SplitAvx2 splitAvx2(__m256i pixels)
{
    return {_mm256_and_si256(pixels, _mm256_set1_epi16(0x00ff)), _mm256_srli_epi16(pixels, 8)};
}

__attribute__((target("avx2"))) inline __m256i joinAvx2(SplitAvx2 channels)
{
    return _mm256_or_si256(channels.even, _mm256_slli_epi16(channels.odd, 8));
}

// (x * (256 - w) + y * w + 128) / 256 on every channel, computed as
// x + ((y - x) * w + 128) / 256 (rounded down; the same value, as 256 * x divides
// exactly). `w128` holds w * 128 in each 16-bit lane, w at most 255: pmulhrsw then gives
// ((y - x) * w * 128 + 16384) >> 15, that very quotient, with no 32-bit product.
// Every result lies between x and y, so a channel never spills into its neighbour.
__attribute__((target("avx2"))) inline SplitAvx2 mixAvx2(SplitAvx2 x, SplitAvx2 y, __m256i w128)
{
    return {_mm256_add_epi16(x.even, _mm256_mulhrs_epi16(_mm256_sub_epi16(y.even, x.even), w128)),
        _mm256_add_epi16(x.odd, _mm256_mulhrs_epi16(_mm256_sub_epi16(y.odd, x.odd), w128))};
}

// lerp(x, y, w) == lerp(y, x, 256 - w) exactly (the formula is symmetric): a weight over
// 128 is worked from the other end, so w * 128 always fits a signed 16-bit lane.
template <class T> inline quint32 fromNearerEnd(T& x, T& y, quint32 w)
{
    if (w > 128) {
        std::swap(x, y);
        return 256 - w;
    }
    return w;
}

// The same for a blend of two levels' mixes: blending a towards b by w is blending b
// towards a by 256 - w, each level's mix unchanged; then each mix from its nearer end.
inline void fromNearerEnds(const quint32*& a0, const quint32*& a1, quint32& wa, const quint32*& b0,
    const quint32*& b1, quint32& wb, quint32& w)
{
    if (w > 128) {
        std::swap(a0, b0);
        std::swap(a1, b1);
        std::swap(wa, wb);
        w = 256 - w;
    }
    wa = fromNearerEnd(a0, a1, wa);
    wb = fromNearerEnd(b0, b1, wb);
}

__attribute__((target("avx2"))) inline __m256i weightAvx2(quint32 w)
{
    return _mm256_set1_epi16(static_cast<short>(w * 128));
}

__attribute__((target("avx2"))) inline __m256i loadAvx2(const quint32* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The same as lerpRows' SSE2 loop, eight pixels a step; returns how many it did.
__attribute__((target("avx2"))) int lerpRowsAvx2(
    const quint32* a, const quint32* b, quint32 w, quint32* out, int count, quint32 opaque)
{
    w = fromNearerEnd(a, b, w);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(opaque));
    const __m256i w128 = weightAvx2(w);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const SplitAvx2 mixed = mixAvx2(splitAvx2(loadAvx2(a + i)), splitAvx2(loadAvx2(b + i)), w128);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(joinAvx2(mixed), alpha));
    }
    return i;
}

// blendRows' loop, eight pixels a step; returns how many it did.
__attribute__((target("avx2"))) int blendRowsAvx2(const quint32* a0, const quint32* a1, quint32 wa,
    const quint32* b0, const quint32* b1, quint32 wb, quint32 w, quint32* out, int count, quint32 opaque)
{
    fromNearerEnds(a0, a1, wa, b0, b1, wb, w);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(opaque));
    const __m256i wa128 = weightAvx2(wa);
    const __m256i wb128 = weightAvx2(wb);
    const __m256i w128 = weightAvx2(w);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        // Each level's rows mixed, then the two levels: every step rounds to 8 bits as the
        // separate passes did.
        const SplitAvx2 a = mixAvx2(splitAvx2(loadAvx2(a0 + i)), splitAvx2(loadAvx2(a1 + i)), wa128);
        const SplitAvx2 b = mixAvx2(splitAvx2(loadAvx2(b0 + i)), splitAvx2(loadAvx2(b1 + i)), wb128);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(joinAvx2(mixAvx2(a, b, w128)), alpha));
    }
    return i;
}

// `Lanes` run columns whose taps lie close together, in `Groups` equal groups: each
// group's taps within the `Span` level pixels from its base. Aligned so that no load of
// its lanes or weights straddles two cache lines.
template <std::size_t Lanes, std::size_t Groups, int Span> struct alignas(4 * Lanes) Window {
    static constexpr std::size_t kLanes = Lanes;
    static constexpr std::size_t kGroups = Groups;
    static constexpr int kSpan = Span;
    std::array<int32_t, Lanes> lane; // each column's first tap, counted from its group's base
    std::array<int16_t, 2 * Lanes> weight; // each column's weight times 128, in both its lanes
    std::array<int, Groups> base;
};

// Eight columns in two groups of four, each within eight level pixels (two 256-bit loads).
using Window8 = Window<8, 2, 8>;

// Eight run columns a step, each window loaded whole and its pixels put in place by
// vpermd: far fewer shuffles than gathering the columns' pairs one by one. Returns how
// many columns it did. The same pixels of the `next` row are fetched towards the cache.
__attribute__((target("avx2"))) std::size_t interpolateWindowsAvx2(
    const quint32* p, const quint32* next, const Window8* windows, std::size_t count, quint32* out)
{
    const __m256i one = _mm256_set1_epi32(1);
    for (std::size_t g = 0; g < count; ++g) {
        const Window8& w = windows[g];
        const __m256i low = loadAvx2(p + w.base[0]);
        const __m256i high = loadAvx2(p + w.base[1]);
        _mm_prefetch(reinterpret_cast<const char*>(next + w.base[0]), _MM_HINT_T1);
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.lane.data()));
        const __m256i second = _mm256_add_epi32(first, one);
        const __m256i a = _mm256_blend_epi32(
            _mm256_permutevar8x32_epi32(low, first), _mm256_permutevar8x32_epi32(high, first), 0xf0);
        const __m256i b = _mm256_blend_epi32(
            _mm256_permutevar8x32_epi32(low, second), _mm256_permutevar8x32_epi32(high, second), 0xf0);
        const __m256i w128 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.weight.data()));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + 8 * g), joinAvx2(mixAvx2(splitAvx2(a), splitAvx2(b), w128)));
    }
    return 8 * count;
}

// LevelTaps::interpolate's SSE2 loop, four columns a step: for each column its two
// neighbours times (256 - w, w), summed and rounded. Returns how many columns it did.
__attribute__((target("avx2"))) std::size_t interpolateAvx2(const quint32* p, const Tap* columns,
    const std::array<int16_t, 8>* weights, std::size_t count, quint32* out)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi16(128);
    auto pair = [&](std::size_t c) {
        long long both = 0;
        std::memcpy(&both, p + columns[c].index, sizeof both);
        return both;
    };
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // Halves [pair 0, pair 1] and [pair 2, pair 3]: unpacking takes the low pair of
        // each half, then the high one.
        const __m256i pairs = _mm256_set_epi64x(pair(i + 3), pair(i + 2), pair(i + 1), pair(i));
        const __m256i w01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights[i].data()));
        const __m256i w23 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights[i + 2].data()));
        const __m256i even = _mm256_mullo_epi16(
            _mm256_unpacklo_epi8(pairs, zero), _mm256_permute2x128_si256(w01, w23, 0x20));
        const __m256i odd = _mm256_mullo_epi16(
            _mm256_unpackhi_epi8(pairs, zero), _mm256_permute2x128_si256(w01, w23, 0x31));
        const __m256i evenSums = _mm256_add_epi16(even, _mm256_srli_si256(even, 8));
        const __m256i oddSums = _mm256_add_epi16(odd, _mm256_srli_si256(odd, 8));
        // Halves [column 0, column 1] and [column 2, column 3].
        const __m256i sums = _mm256_unpacklo_epi64(evenSums, oddSums);
        const __m256i pixels = _mm256_srli_epi16(_mm256_add_epi16(sums, half), 8);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(pixels, zero), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(packed));
    }
    return i;
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The same loops sixteen pixels a step, where the CPU has AVX-512 (BW for 16-bit lanes).
#define FM_TARGET_AVX512 __attribute__((target("avx512f,avx512bw")))

struct Split512 {
    __m512i even;
    __m512i odd;
};

FM_TARGET_AVX512 inline Split512 split512(__m512i pixels)
{
    return {_mm512_and_si512(pixels, _mm512_set1_epi16(0x00ff)), _mm512_srli_epi16(pixels, 8)};
}

FM_TARGET_AVX512 inline __m512i join512(Split512 channels)
{
    return _mm512_or_si512(channels.even, _mm512_slli_epi16(channels.odd, 8));
}

// mixAvx2, sixteen pixels.
FM_TARGET_AVX512 inline Split512 mix512(Split512 x, Split512 y, __m512i w128)
{
    return {_mm512_add_epi16(x.even, _mm512_mulhrs_epi16(_mm512_sub_epi16(y.even, x.even), w128)),
        _mm512_add_epi16(x.odd, _mm512_mulhrs_epi16(_mm512_sub_epi16(y.odd, x.odd), w128))};
}

FM_TARGET_AVX512 inline __m512i load512(const quint32* p)
{
    return _mm512_loadu_si512(p);
}

FM_TARGET_AVX512 int lerpRows512(
    const quint32* a, const quint32* b, quint32 w, quint32* out, int count, quint32 opaque)
{
    w = fromNearerEnd(a, b, w);
    const __m512i alpha = _mm512_set1_epi32(static_cast<int>(opaque));
    const __m512i w128 = _mm512_set1_epi16(static_cast<short>(w * 128));
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const Split512 mixed = mix512(split512(load512(a + i)), split512(load512(b + i)), w128);
        _mm512_storeu_si512(out + i, _mm512_or_si512(join512(mixed), alpha));
    }
    return i;
}

FM_TARGET_AVX512 int blendRows512(const quint32* a0, const quint32* a1, quint32 wa, const quint32* b0,
    const quint32* b1, quint32 wb, quint32 w, quint32* out, int count, quint32 opaque)
{
    fromNearerEnds(a0, a1, wa, b0, b1, wb, w);
    const __m512i alpha = _mm512_set1_epi32(static_cast<int>(opaque));
    const __m512i wa128 = _mm512_set1_epi16(static_cast<short>(wa * 128));
    const __m512i wb128 = _mm512_set1_epi16(static_cast<short>(wb * 128));
    const __m512i w128 = _mm512_set1_epi16(static_cast<short>(w * 128));
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const Split512 a = mix512(split512(load512(a0 + i)), split512(load512(a1 + i)), wa128);
        const Split512 b = mix512(split512(load512(b0 + i)), split512(load512(b1 + i)), wb128);
        _mm512_storeu_si512(out + i, _mm512_or_si512(join512(mix512(a, b, w128)), alpha));
    }
    return i;
}

// Sixteen columns all within 32 level pixels (two 512-bit loads).
using Window16 = Window<16, 1, 32>;

// Sixteen run columns a step, each pixel picked from the 32-pixel window by vpermt2d;
// the same pixels of the `next` row are fetched towards the cache meanwhile.
FM_TARGET_AVX512 std::size_t interpolateWindows512(
    const quint32* p, const quint32* next, const Window16* windows, std::size_t count, quint32* out)
{
    const __m512i one = _mm512_set1_epi32(1);
    for (std::size_t g = 0; g < count; ++g) {
        const Window16& w = windows[g];
        const __m512i low = load512(p + w.base[0]);
        const __m512i high = load512(p + w.base[0] + 16);
        _mm_prefetch(reinterpret_cast<const char*>(next + w.base[0]), _MM_HINT_T1);
        _mm_prefetch(reinterpret_cast<const char*>(next + w.base[0] + 16), _MM_HINT_T1);
        const __m512i first = _mm512_loadu_si512(w.lane.data());
        const __m512i a = _mm512_permutex2var_epi32(low, first, high);
        const __m512i b = _mm512_permutex2var_epi32(low, _mm512_add_epi32(first, one), high);
        const __m512i w128 = _mm512_loadu_si512(w.weight.data());
        _mm512_storeu_si512(out + 16 * g, join512(mix512(split512(a), split512(b), w128)));
    }
    return 16 * count;
}

bool hasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}
#endif

#if defined(__SSE2__)
// (x * (256 - w) + y * w + 128) / 256 on each 16-bit lane: one channel of a pixel each.
// Products stay below 65536: 255 * 256 at most, plus the rounding half.
inline __m128i mixSse2(__m128i x, __m128i y, __m128i wx, __m128i wy)
{
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(x, wx), _mm_mullo_epi16(y, wy)), _mm_set1_epi16(128)), 8);
}
#endif

// out[i] = lerp(a[i], b[i], w) | opaque for a whole row (opaque: 0xff000000 lays a
// premultiplied pixel over black); vectorised where the CPU allows.
void lerpRows(const quint32* a, const quint32* b, quint32 w, quint32* out, int count, quint32 opaque = 0)
{
    int i = 0;
#if defined(FM_LEVEL_AVX2)
    if (hasAvx512()) {
        i = lerpRows512(a, b, w, out, count, opaque);
    }
    if (hasAvx2()) {
        i += lerpRowsAvx2(a + i, b + i, w, out + i, count - i, opaque);
    }
#endif
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(opaque));
    const __m128i zero = _mm_setzero_si128();
    const __m128i wb = _mm_set1_epi16(static_cast<short>(w));
    const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - w));
    for (; i + 4 <= count; i += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = mixSse2(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero), wa, wb);
        const __m128i hi = mixSse2(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero), wa, wb);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_packus_epi16(lo, hi), alpha));
    }
#endif
    for (; i < count; ++i) {
        out[i] = lerp(a[i], b[i], w) | opaque;
    }
}

// out[i] = lerp(lerp(a0[i], a1[i], wa), lerp(b0[i], b1[i], wb), w) | opaque for a whole
// row: two levels' rows mixed down the frame, then blended, in one pass and rounded as
// lerpRows rounds each of the three.
void blendRows(const quint32* a0, const quint32* a1, quint32 wa, const quint32* b0, const quint32* b1,
    quint32 wb, quint32 w, quint32* out, int count, quint32 opaque)
{
    int i = 0;
#if defined(FM_LEVEL_AVX2)
    if (hasAvx512()) {
        i = blendRows512(a0, a1, wa, b0, b1, wb, w, out, count, opaque);
    }
    if (hasAvx2()) {
        i += blendRowsAvx2(a0 + i, a1 + i, wa, b0 + i, b1 + i, wb, w, out + i, count - i, opaque);
    }
#endif
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(opaque));
    const __m128i zero = _mm_setzero_si128();
    const __m128i wa1 = _mm_set1_epi16(static_cast<short>(wa));
    const __m128i wa0 = _mm_set1_epi16(static_cast<short>(256 - wa));
    const __m128i wb1 = _mm_set1_epi16(static_cast<short>(wb));
    const __m128i wb0 = _mm_set1_epi16(static_cast<short>(256 - wb));
    const __m128i w1 = _mm_set1_epi16(static_cast<short>(w));
    const __m128i w0 = _mm_set1_epi16(static_cast<short>(256 - w));
    for (; i + 4 <= count; i += 4) {
        const __m128i pa0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a0 + i));
        const __m128i pa1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a1 + i));
        const __m128i pb0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b0 + i));
        const __m128i pb1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b1 + i));
        const __m128i lo
            = mixSse2(mixSse2(_mm_unpacklo_epi8(pa0, zero), _mm_unpacklo_epi8(pa1, zero), wa0, wa1),
                mixSse2(_mm_unpacklo_epi8(pb0, zero), _mm_unpacklo_epi8(pb1, zero), wb0, wb1), w0, w1);
        const __m128i hi
            = mixSse2(mixSse2(_mm_unpackhi_epi8(pa0, zero), _mm_unpackhi_epi8(pa1, zero), wa0, wa1),
                mixSse2(_mm_unpackhi_epi8(pb0, zero), _mm_unpackhi_epi8(pb1, zero), wb0, wb1), w0, w1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_packus_epi16(lo, hi), alpha));
    }
#endif
    for (; i < count; ++i) {
        out[i] = lerp(lerp(a0[i], a1[i], wa), lerp(b0[i], b1[i], wb), w) | opaque;
    }
}

#if defined(FM_LEVEL_AVX2)
// The windows of a run's leading columns, up to the first window whose taps do not fit
// (or the run's last whole window). A group never reaches past the level's row of
// `width` pixels: at the row's end it starts earlier.
template <class W> std::vector<W> windowsOf(const std::vector<Tap>& run, int width)
{
    constexpr std::size_t perGroup = W::kLanes / W::kGroups;
    std::vector<W> windows;
    windows.reserve(run.size() / W::kLanes);
    const auto byIndex = [](const Tap& x, const Tap& y) { return x.index < y.index; };
    for (std::size_t c = 0; c + W::kLanes <= run.size(); c += W::kLanes) {
        W window {};
        for (std::size_t g = 0; g < W::kGroups; ++g) {
            const auto group = run.begin() + static_cast<std::ptrdiff_t>(c + perGroup * g);
            const auto [lowest, highest] = std::minmax_element(group, group + perGroup, byIndex);
            const int base = std::min(lowest->index, width - W::kSpan);
            if (base < 0 || highest->index + 1 >= base + W::kSpan) {
                return windows;
            }
            window.base[g] = base;
            for (std::size_t k = 0; k < perGroup; ++k) {
                const Tap t = group[static_cast<std::ptrdiff_t>(k)];
                const std::size_t lane = perGroup * g + k;
                window.lane[lane] = t.index - base;
                // Column weights stay below 256 (a tap at 256 moves on to the next pixel).
                window.weight[2 * lane] = window.weight[2 * lane + 1] = static_cast<int16_t>(t.weight * 128);
            }
        }
        windows.push_back(window);
    }
    return windows;
}
#endif

// Where one level is placed in the frame: the taps of every frame column and row, set up
// once per frame and only read while the rows are drawn.
class LevelTaps {
public:
    LevelTaps(const QImage& level, const LevelSampler::Placement& at, int frameWidth, int frameHeight)
        : level_(level)
        , columns_(tapsAlong(frameWidth, at.scaleX, at.dx, level.width()))
        , upRows_(tapsAlong(frameHeight, at.scaleY, at.dy, level.height()))
    {
        // The frame columns whose two taps both lie in the level: one run, as the taps move
        // steadily along the row. They read the level's row where it lies; the columns
        // beside the run (where a picture that does not fill the frame ends) read it pixel
        // by pixel, transparent outside.
        const int width = level.width();
        const auto inside = [&](const Tap& t) { return t.index >= 1 && t.index + 1 <= width; };
        const auto begin = std::find_if(columns_.begin(), columns_.end(), inside);
        const auto end = std::find_if_not(begin, columns_.end(), inside);
        if (std::find_if(end, columns_.end(), inside) == columns_.end()) {
            runBegin_ = static_cast<std::size_t>(begin - columns_.begin());
            runEnd_ = static_cast<std::size_t>(end - columns_.begin());
        }
        // Padded index k is level column k - 1: the run's taps as level columns.
        run_.reserve(runEnd_ - runBegin_);
        for (std::size_t i = runBegin_; i < runEnd_; ++i) {
            run_.push_back({columns_[i].index - 1, columns_[i].weight});
        }
#if defined(__SSE2__)
        // Each run column's pair of weights, four channels each: (256 - w) x 4, w x 4.
        weights_.reserve(run_.size());
        for (const Tap& t : run_) {
            const auto w = static_cast<int16_t>(t.weight);
            const auto v = static_cast<int16_t>(256 - t.weight);
            weights_.push_back({v, v, v, v, w, w, w, w});
        }
#endif
#if defined(FM_LEVEL_AVX2)
        if (hasAvx2()) {
            windows_ = windowsOf<Window8>(run_, width);
        }
        if (hasAvx512()) {
            windows16_ = windowsOf<Window16>(run_, width);
        }
#endif
    }

    const QImage& level() const
    {
        return level_;
    }
    int width() const
    {
        return static_cast<int>(columns_.size());
    }
    // The tap of frame row j (from the top) along the level's y-up rows.
    Tap upRow(int j) const
    {
        return upRows_[upRows_.size() - 1 - static_cast<std::size_t>(j)];
    }

    // One level row (`row`, the level's width of pixels) interpolated across at every
    // frame column. `next` is the row likely asked for after it: its pixels are fetched
    // towards the cache as this row's are read, so the next row does not wait on memory.
    void interpolate(const quint32* row, const quint32* next, quint32* out) const
    {
        const int width = level_.width();
        // Padded index k: level column k - 1, transparent outside the level.
        const auto pixel = [&](int k) { return k >= 1 && k <= width ? row[k - 1] : 0u; };
        const auto beside = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                const Tap t = columns_[i];
                out[i] = lerp(pixel(t.index), pixel(t.index + 1), t.weight);
            }
        };
        beside(0, runBegin_);
        interpolateRun(row, next, out + runBegin_);
        beside(runEnd_, columns_.size());
    }

private:
    // The run's columns, each from its two neighbours in the level's row.
    void interpolateRun(const quint32* p, [[maybe_unused]] const quint32* next, quint32* out) const
    {
        const std::size_t count = run_.size();
        std::size_t i = 0;
#if defined(FM_LEVEL_AVX2)
        if (hasAvx512()) {
            i = interpolateWindows512(p, next, windows16_.data(), windows16_.size(), out);
        }
        if (hasAvx2()) {
            const std::size_t done = i / 8;
            if (done < windows_.size()) {
                i += interpolateWindowsAvx2(p, next, windows_.data() + done, windows_.size() - done, out + i);
            }
            i += interpolateAvx2(p, run_.data() + i, weights_.data() + i, count - i, out + i);
        }
#endif
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(128);
        // Two columns a step: each column's two neighbours are adjacent, one 64-bit load.
        auto weighted = [&](std::size_t c) {
            const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + run_[c].index));
            const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights_[c].data()));
            const __m128i products = _mm_mullo_epi16(_mm_unpacklo_epi8(pair, zero), weights);
            return _mm_add_epi16(products, _mm_srli_si128(products, 8));
        };
        for (; i + 2 <= count; i += 2) {
            const __m128i sums = _mm_unpacklo_epi64(weighted(i), weighted(i + 1));
            const __m128i pixels = _mm_srli_epi16(_mm_add_epi16(sums, half), 8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(pixels, zero));
        }
#endif
        for (; i < count; ++i) {
            const Tap t = run_[i];
            out[i] = lerp(p[t.index], p[t.index + 1], t.weight);
        }
    }

    const QImage& level_;
    std::vector<Tap> columns_;
    std::vector<Tap> upRows_;
    // Frame columns [runBegin_, runEnd_) read both taps inside the level; run_ holds their
    // taps as level columns (index and index + 1 both in the row).
    std::size_t runBegin_ = 0;
    std::size_t runEnd_ = 0;
    std::vector<Tap> run_;
#if defined(__SSE2__)
    std::vector<std::array<int16_t, 8>> weights_;
#endif
#if defined(FM_LEVEL_AVX2)
    // The run's first columns, eight at a time, as long as their taps lie close enough
    // (scales down to about half; the columns after them go the slower way).
    std::vector<Window8> windows_;
    std::vector<Window16> windows16_;
#endif
};

// The placed level's rows across the frame for one band of frame rows: the last two
// level rows interpolated are kept, as consecutive frame rows share them. Each band has
// its own, starting empty, so a row never depends on which rows were drawn before it.
class BandRows {
public:
    explicit BandRows(const LevelTaps& taps)
        : taps_(taps)
    {
        for (auto& slot : slots_) {
            slot.row = kNone;
            slot.pixels.resize(static_cast<std::size_t>(taps.width()));
        }
    }

    // The two level rows across the frame that frame row j (from the top) lies between,
    // and the weight of the upper one; valid until the next call.
    struct Between {
        const quint32* below;
        const quint32* above;
        quint32 weight;
    };
    Between between(int j)
    {
        // y up: frame row j is y-up row fh - 1 - j; level y-up row r is top-down lh - 1 - r.
        const Tap up = taps_.upRow(j);
        const int yUpBelow = up.index - 1; // undo the padding offset
        const int lh = taps_.level().height();
        // Top-down order (the upper row first): the cache then keeps the row the next
        // frame row shares.
        const quint32* above = across(lh - 2 - yUpBelow);
        const quint32* below = across(lh - 1 - yUpBelow);
        return {below, above, up.weight};
    }

    // Frame row j (from the top) of the placed level.
    void row(int j, quint32* out, quint32 opaque = 0)
    {
        const Between rows = between(j);
        lerpRows(rows.below, rows.above, rows.weight, out, taps_.width(), opaque);
    }

private:
    // The level's top-down row `row` across the frame (transparent outside the level).
    const quint32* across(int row)
    {
        for (int k = 0; k < 2; ++k) {
            if (slots_[k].row == row) {
                recent_ = k;
                return slots_[k].pixels.data();
            }
        }
        // The other row of the pair was asked for last: keep it.
        recent_ ^= 1;
        Slot& slot = slots_[recent_];
        slot.row = row;
        const QImage& level = taps_.level();
        if (row < 0 || row >= level.height()) {
            std::fill(slot.pixels.begin(), slot.pixels.end(), 0u);
            return slot.pixels.data();
        }
        const int next = row + 1 < level.height() ? row + 1 : row;
        taps_.interpolate(reinterpret_cast<const quint32*>(level.constScanLine(row)),
            reinterpret_cast<const quint32*>(level.constScanLine(next)), slot.pixels.data());
        return slot.pixels.data();
    }

    static constexpr int kNone = -0x7fffffff;
    struct Slot {
        int row;
        std::vector<quint32> pixels;
    };

    const LevelTaps& taps_;
    Slot slots_[2];
    int recent_ = 1; // the slot returned last
};

bool drawable(const QImage& level, const LevelSampler::Placement& at)
{
    return !level.isNull() && std::abs(at.scaleX) > 0 && std::abs(at.scaleY) > 0 && std::isfinite(at.scaleX)
        && std::isfinite(at.scaleY) && std::isfinite(at.dx) && std::isfinite(at.dy);
}

} // namespace

void LevelSampler::draw(const QImage& level, const Placement& placement, QImage& frame)
{
    if (frame.isNull() || !drawable(level, placement)) {
        return;
    }
    // Rows written through scanLine() below: detach the frame here, on the caller.
    uchar* const bits = frame.bits();
    const qsizetype stride = frame.bytesPerLine();
    const LevelTaps taps(level, placement, frame.width(), frame.height());
    const quint32 opaque = placement.overBlack ? 0xff000000u : 0u;
    fm::parallelPixelBands(frame.height(), frame.width(), [&](int begin, int end) {
        BandRows rows(taps);
        for (int j = begin; j < end; ++j) {
            rows.row(j, reinterpret_cast<quint32*>(bits + j * stride), opaque);
        }
    });
}

void LevelSampler::drawBlend(const QImage& first, const Placement& firstPlacement, const QImage& second,
    const Placement& secondPlacement, int weight, QImage& frame)
{
    if (frame.isNull() || !drawable(first, firstPlacement) || !drawable(second, secondPlacement)) {
        return;
    }
    uchar* const bits = frame.bits();
    const qsizetype stride = frame.bytesPerLine();
    const LevelTaps a(first, firstPlacement, frame.width(), frame.height());
    const LevelTaps b(second, secondPlacement, frame.width(), frame.height());
    const auto w = static_cast<quint32>(std::clamp(weight, 0, 256));
    const quint32 opaque = firstPlacement.overBlack ? 0xff000000u : 0u;
    fm::parallelPixelBands(frame.height(), frame.width(), [&](int begin, int end) {
        BandRows aRows(a);
        BandRows bRows(b);
        for (int j = begin; j < end; ++j) {
            const BandRows::Between ra = aRows.between(j);
            const BandRows::Between rb = bRows.between(j);
            blendRows(ra.below, ra.above, ra.weight, rb.below, rb.above, rb.weight, w,
                reinterpret_cast<quint32*>(bits + j * stride), frame.width(), opaque);
        }
    });
}
