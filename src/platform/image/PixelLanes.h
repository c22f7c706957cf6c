#pragma once
// Pixel loops in vectors: eight premultiplied ARGB32 pixels at a time, one per 32-bit
// lane, in exact integer arithmetic (GCC's vector extensions, no intrinsics), for the
// pointwise and sharpening kernels.
//
// FM_VECTOR_CLONES marks a hot loop to be built twice on x86-64, for AVX2 (eight lanes
// in one register, 32-bit multiplies in one instruction) and for the baseline, with the
// loader picking the version the processor runs. Elsewhere it does nothing. Not under
// sanitizers: the loader runs the version picker before a sanitizer's runtime is up, and
// an instrumented picker crashes there.
//
// The helpers take vectors by reference: a vector passed by value would change the
// calling convention between the two builds.
//
// Plain inline functions: any thread.

#include <QRgb>

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)         \
    && !defined(__SANITIZE_ADDRESS__)
#define FM_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define FM_VECTOR_CLONES
#endif

namespace fm::detail {

constexpr int kPixelLanes = 8;
using PixelLanes = qint32 __attribute__((vector_size(kPixelLanes * 4)));

struct LaneChannels {
    PixelLanes r, g, b, a;
};

[[gnu::always_inline]] inline void loadLanes(const void* from, PixelLanes& v)
{
    std::memcpy(&v, from, sizeof v);
}

[[gnu::always_inline]] inline void storeLanes(void* to, const PixelLanes& v)
{
    std::memcpy(to, &v, sizeof v);
}

[[gnu::always_inline]] inline void splitLanes(const PixelLanes& p, LaneChannels& c)
{
    c.a = (p >> 24) & 0xff; // the shift repeats the sign bit; the mask drops it
    c.r = (p >> 16) & 0xff;
    c.g = (p >> 8) & 0xff;
    c.b = p & 0xff;
}

[[gnu::always_inline]] inline void joinLanes(const LaneChannels& c, PixelLanes& p)
{
    p = (c.a << 24) | (c.r << 16) | (c.g << 8) | c.b;
}

// v clamped to lo..hi, for plain ints and for vectors of them.
template <class V> [[gnu::always_inline]] inline void clampInPlace(V& v, const V& lo, const V& hi)
{
    v = v < lo ? lo : v;
    v = v > hi ? hi : v;
}

} // namespace fm::detail
