#include "platform/image/BilinearShift.h"

#include "platform/image/LayerPool.h"
#include "platform/image/PixelBands.h"

#include <cmath>

namespace fm::detail {

namespace {

// x * a + y * b per 8-bit channel with a + b = 256, rounded.
inline QRgb mix256(QRgb x, quint32 a, QRgb y, quint32 b)
{
    quint32 rb = (x & 0x00ff00ffu) * a + (y & 0x00ff00ffu) * b + 0x00800080u;
    quint32 ag = ((x >> 8) & 0x00ff00ffu) * a + ((y >> 8) & 0x00ff00ffu) * b + 0x00800080u;
    return ((rb >> 8) & 0x00ff00ffu) | (ag & 0xff00ff00u);
}

// Integer part and the weight (0..255, out of 256) of the pixel before, for one axis.
struct AxisShift {
    int whole;
    quint32 weightBefore;
};

AxisShift axisShift(qreal position)
{
    qreal whole = std::floor(position);
    auto weight = static_cast<quint32>(std::lround((position - whole) * 256));
    if (weight >= 256) {
        whole += 1;
        weight = 0;
    }
    return {static_cast<int>(whole), weight};
}

} // namespace

QImage shiftSubPixel(const QImage& src, QPointF position, const QRect& clip, QPoint* topLeft)
{
    const AxisShift sx = axisShift(position.x());
    const AxisShift sy = axisShift(position.y());
    // A fractional shift spreads the picture over one more column or row.
    const QRect covered(sx.whole, sy.whole, src.width() + (sx.weightBefore ? 1 : 0),
        src.height() + (sy.weightBefore ? 1 : 0));
    const QRect area = covered & clip;
    if (area.isEmpty()) {
        return {};
    }
    // Every pixel is written below; pooled, as a pan shifts a picture every frame.
    QImage out = LayerPool::shared().scratchLayer(area.size());
    if (out.isNull()) {
        return {};
    }
    const int w = src.width(), h = src.height();
    auto pixel = [&](const QRgb* row, int a) -> QRgb { return row && a >= 0 && a < w ? row[a] : 0u; };
    // Taken on the calling thread: the bands below only read and write through them.
    const uchar* srcBits = src.constBits();
    const qsizetype srcStride = src.bytesPerLine();
    uchar* outBits = out.bits();
    const qsizetype outStride = out.bytesPerLine();
    auto srcRow = [&](int y) { return reinterpret_cast<const QRgb*>(srcBits + y * srcStride); };
    // Each output row mixes two source rows: bands of rows on every core.
    forEachPixelBand(area.height(), area.width(), [&](int begin, int end) {
        for (int oy = begin; oy < end; ++oy) {
            const int b = area.y() + oy - sy.whole; // source row at full weight
            const QRgb* rowAt = b >= 0 && b < h ? srcRow(b) : nullptr;
            const QRgb* rowBefore = b >= 1 && b - 1 < h ? srcRow(b - 1) : nullptr;
            auto* o = reinterpret_cast<QRgb*>(outBits + oy * outStride);
            auto column = [&](int a) {
                return mix256(pixel(rowAt, a), 256 - sy.weightBefore, pixel(rowBefore, a), sy.weightBefore);
            };
            int a = area.x() - sx.whole;
            QRgb before = column(a - 1);
            for (int ox = 0; ox < area.width(); ++ox, ++a) {
                const QRgb at = column(a);
                o[ox] = mix256(at, 256 - sx.weightBefore, before, sx.weightBefore);
                before = at;
            }
        }
    });
    *topLeft = area.topLeft();
    return out;
}

} // namespace fm::detail
