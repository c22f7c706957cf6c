#include "platform/image/SharpenLuminanceKernel.h"

#include "platform/image/PixelLanes.h"

#include <QRgb>

#include <algorithm>
#include <cmath>
#include <vector>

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
FM_VECTOR_CLONES void lumaRow(const QRgb* src, int w, int* luma)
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
struct SmoothingRows {
    const int* luma; // this row's luma, padded
    const int* above;
    const int* here;
    const int* below;
};

QRgb sharpenPixel(QRgb p, int x, const SmoothingRows& rows, int sharpness256)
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

// Eight pixels at a time, the same arithmetic as sharpenPixel.
FM_VECTOR_CLONES void sharpenRow(QRgb* row, int w, const SmoothingRows& rows, int sharpness256)
{
    int x = 0;
    for (; x + kPixelLanes <= w; x += kPixelLanes) {
        PixelLanes p, luma, above, here, below, delta;
        detail::loadLanes(row + x, p);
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
        const PixelLanes out = (c.a == 0) | (delta == 0) ? p : changed;
        detail::storeLanes(row + x, out);
    }
    for (; x < w; ++x) {
        row[x] = sharpenPixel(row[x], x, rows, sharpness256);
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
    const int w = in.width(), h = in.height();
    // Per row: its luma, then [1 2 1] across it, with the edge pixels repeated so the
    // smoothing never reaches outside the picture. Three such rows (above, here, below)
    // are kept, computed before the row is changed.
    auto rowAt = [&](int y) {
        return reinterpret_cast<QRgb*>(layer.scanLine(in.y() + std::clamp(y, 0, h - 1))) + in.x();
    };
    const std::size_t pw = std::size_t(w) + 2;
    std::vector<int> lumaHere(pw), lumaBelow(pw), above(pw), here(pw), below(pw);
    lumaRow(rowAt(0), w, lumaHere.data());
    acrossRow(lumaHere.data(), w, here.data());
    above = here; // the row above the first repeats it
    for (int y = 0; y < h; ++y) {
        lumaRow(rowAt(y + 1), w, lumaBelow.data()); // the row below the last repeats it
        acrossRow(lumaBelow.data(), w, below.data());
        sharpenRow(rowAt(y), w, {lumaHere.data(), above.data(), here.data(), below.data()}, sharpness256_);
        std::swap(above, here);
        std::swap(here, below);
        std::swap(lumaHere, lumaBelow);
    }
}

} // namespace fm
