#include "platform/image/BandedDraw.h"

#include "platform/image/PixelBands.h"

#include <QRgb>

#include <cstring>

namespace fm::detail {

namespace {

// x * a / 255 per 8-bit channel, rounded the way the painter's blends round.
inline QRgb byteMul(QRgb x, quint32 a)
{
    quint32 t = (x & 0x00ff00ffu) * a;
    t = ((t + ((t >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
    quint32 u = ((x >> 8) & 0x00ff00ffu) * a;
    u = (u + ((u >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
    return t | u;
}

void blendRow(const QRgb* src, QRgb* dst, int n)
{
    for (int x = 0; x < n; ++x) {
        const QRgb s = src[x];
        if (s >= 0xff000000u) {
            dst[x] = s;
        } else if (s != 0) {
            dst[x] = s + byteMul(dst[x], qAlpha(~s));
        }
    }
}

// The image under the painter when the painter would only blend into it: nothing
// between the source and the pixels but source-over.
QImage* plainTarget(QPainter& painter)
{
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image || painter.hasClipping()
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0
        || !painter.transform().isIdentity()) {
        return nullptr;
    }
    auto* image = static_cast<QImage*>(device);
    return image->format() == QImage::Format_ARGB32_Premultiplied && image->devicePixelRatio() == 1.0
        ? image
        : nullptr;
}

} // namespace

void drawImageInBands(QPainter& painter, QPoint at, const QImage& image)
{
    QImage* target = plainTarget(painter);
    if (!target || image.format() != QImage::Format_ARGB32_Premultiplied || image.devicePixelRatio() != 1.0) {
        painter.drawImage(at, image);
        return;
    }
    const QRect area = QRect(at, image.size()) & target->rect();
    if (area.isEmpty()) {
        return;
    }
    // The painter writes to these very pixels; taken without detaching the image.
    auto* dstBits = const_cast<uchar*>(target->constBits());
    const qsizetype dstStride = target->bytesPerLine();
    const uchar* srcBits = image.constBits();
    const qsizetype srcStride = image.bytesPerLine();
    const int sx = area.x() - at.x(), sy = area.y() - at.y();
    forEachPixelBand(area.height(), area.width(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const auto* s = reinterpret_cast<const QRgb*>(srcBits + (sy + y) * srcStride) + sx;
            auto* d = reinterpret_cast<QRgb*>(dstBits + (area.y() + y) * dstStride) + area.x();
            blendRow(s, d, area.width());
        }
    });
}

} // namespace fm::detail
