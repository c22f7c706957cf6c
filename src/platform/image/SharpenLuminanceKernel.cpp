#include "platform/image/SharpenLuminanceKernel.h"

#include "platform/image/LayerPool.h"
#include "platform/image/PixelBands.h"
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

// Eight pixels at a time, the same arithmetic as sharpenPixel: src's row sharpened into
// out's.
FM_VECTOR_CLONES void sharpenRow(
    const QRgb* src, QRgb* out, int w, const SmoothingRows& rows, int sharpness256)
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
        const PixelLanes kept = (c.a == 0) | (delta == 0) ? p : changed;
        detail::storeLanes(out + x, kept);
    }
    for (; x < w; ++x) {
        out[x] = sharpenPixel(src[x], x, rows, sharpness256);
    }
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
void sharpenBand(const LayerRows& layer, const QRect& in, QPoint at, int begin, int end, int sharpness256)
{
    const int w = in.width(), h = in.height();
    auto srcAt = [&](int y) { return layer.srcRow(in.y() + std::clamp(y, 0, h - 1)) + in.x(); };
    const std::size_t pw = std::size_t(w) + 2;
    std::vector<int> lumaHere(pw), lumaBelow(pw), above(pw), here(pw), below(pw);
    lumaRow(srcAt(begin), w, lumaHere.data());
    acrossRow(lumaHere.data(), w, here.data());
    if (begin == 0) {
        above = here; // the row above the first repeats it
    } else {
        lumaRow(srcAt(begin - 1), w, lumaBelow.data());
        acrossRow(lumaBelow.data(), w, above.data());
    }
    for (int y = begin; y < end; ++y) {
        if (y + 1 < h) {
            lumaRow(srcAt(y + 1), w, lumaBelow.data());
            acrossRow(lumaBelow.data(), w, below.data());
        } else {
            below = here; // the row below the last repeats it
        }
        sharpenRow(srcAt(y), layer.outRow(at.y() + y) + at.x(), w,
            {lumaHere.data(), above.data(), here.data(), below.data()}, sharpness256);
        std::swap(above, here);
        std::swap(here, below);
        std::swap(lumaHere, lumaBelow);
    }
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
            sharpenBand(rows, in, in.topLeft(), first - in.top(), last - in.top(), sharpness256_);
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
        [&](int begin, int end) { sharpenBand(rows, in, at, begin, end, sharpness256_); });
    return true;
}

} // namespace fm
