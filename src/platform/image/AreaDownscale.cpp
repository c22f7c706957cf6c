/*
 * Shrinks a premultiplied picture by repeated halving, with a separate count for each axis.
 * areaDownscale decides on every pass which axes still shrink, and halve writes a new image whose
 * pixels are rounded means from meanOf. Both axes go together while they can, so a pass averages
 * four pixels, or two once one axis is done.
 */
#include "platform/image/AreaDownscale.h"

#include "platform/image/PixelBands.h"

#include <algorithm>

namespace fm::detail {

namespace {

// Rounded mean of n (2 or 4) premultiplied pixels, two 8-bit channels per 32-bit lane.
template <int N> inline QRgb meanOf(const QRgb* p)
{
    constexpr int kShift = N == 4 ? 2 : 1;
    // Half the divisor in each lane, so the shift rounds to nearest: 10, 11, 11, 11 sum to 43, and
    // (43 + 2) >> 2 is 11. Four channels of 255 plus 2 make 1022, which cannot carry into the
    // neighbouring 16-bit lane.
    constexpr quint32 kHalf = N == 4 ? 0x00020002u : 0x00010001u;
    quint32 rb = kHalf, ag = kHalf;
    for (int i = 0; i < N; ++i) {
        rb += p[i] & 0x00ff00ffu;
        ag += (p[i] >> 8) & 0x00ff00ffu;
    }
    // The shift drops low bits of the upper lane into the top of the lower one; the masks remove
    // them before the channels are packed again.
    return ((rb >> kShift) & 0x00ff00ffu) | (((ag >> kShift) & 0x00ff00ffu) << 8);
}

QImage halve(const QImage& src, bool inX, bool inY)
{
    const int w = src.width(), h = src.height();
    const int ow = inX ? (w + 1) / 2 : w;
    const int oh = inY ? (h + 1) / 2 : h;
    QImage out(ow, oh, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) {
        return out;
    }
    // Taken on the calling thread: the bands below only read and write through them.
    const uchar* srcBits = src.constBits();
    const qsizetype srcStride = src.bytesPerLine();
    uchar* outBits = out.bits();
    const qsizetype outStride = out.bytesPerLine();
    auto srcRow = [&](int y) { return reinterpret_cast<const QRgb*>(srcBits + y * srcStride); };
    // Each output row reads its own one or two source rows: bands of rows on every core.
    forEachPixelBand(oh, w, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const int y0 = inY ? 2 * y : y;
            const int y1 = inY ? std::min(y0 + 1, h - 1) : y0;
            const QRgb* r0 = srcRow(y0);
            const QRgb* r1 = srcRow(y1);
            auto* o = reinterpret_cast<QRgb*>(outBits + y * outStride);
            for (int x = 0; x < ow; ++x) {
                const int x0 = inX ? 2 * x : x;
                // With w = 5 the output is 3 wide, and its last pixel has x0 = 4 and x1 held at 4,
                // which avoids reading past the row.
                const int x1 = inX ? std::min(x0 + 1, w - 1) : x0;
                if (inX && inY) {
                    const QRgb p[4] = {r0[x0], r0[x1], r1[x0], r1[x1]};
                    o[x] = meanOf<4>(p);
                } else {
                    const QRgb p[2] = {r0[x0], inX ? r0[x1] : r1[x0]};
                    o[x] = meanOf<2>(p);
                }
            }
        }
    });
    return out;
}

} // namespace

QImage areaDownscale(const QImage& src, int log2x, int log2y)
{
    QImage img = src;
    while (!img.isNull() && (log2x > 0 || log2y > 0)) {
        const bool inX = log2x > 0 && img.width() > 1;
        const bool inY = log2y > 0 && img.height() > 1;
        // An axis that has reached one pixel gives up its remaining count, or the loop would never
        // end: width 3 with log2x = 4 goes 3, 2, 1 and then stops.
        log2x = inX ? log2x - 1 : 0;
        log2y = inY ? log2y - 1 : 0;
        if (inX || inY) {
            img = halve(img, inX, inY);
        }
    }
    return img;
}

} // namespace fm::detail
