#include "QuorvinMedia/image/LMImageSupport.h"

#include "QuorvinMedia/core/lm_picture_buffer.h"

#include <QPainter>
#include <QtEndian>

#include <climits>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace lm {

// QImage's ARGB32 formats are 32-bit words; only on a little-endian host are their
// bytes B, G, R, A, which is what the BGRA mapping below relies on.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the BGRA <-> ARGB32 mapping assumes a little-endian host");

bool isDrawablePixFmt(AVPixelFormat format)
{
    return format == AV_PIX_FMT_RGBA || format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_ARGB
        || format == AV_PIX_FMT_ABGR;
}

bool is32BitPacked(AVPixelFormat format)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // The step of the first component is the pixel size of a packed format; the
    // padding byte of RGB0 and friends counts, unlike in av_get_bits_per_pixel.
    return desc
        && !(desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL))
        && av_pix_fmt_count_planes(format) == 1 && desc->log2_chroma_w == 0 && desc->comp[0].step == 4;
}

QImage::Format qimageFormatFor(AVPixelFormat format, bool premultiplied)
{
    switch (format) {
    case AV_PIX_FMT_RGBA:
        return premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888;
    case AV_PIX_FMT_BGRA:
        return premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32;
    default:
        return QImage::Format_Invalid;
    }
}

AVPixelFormat pixFmtForQImage(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX8888:
        return AV_PIX_FMT_RGBA;
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB32:
        return AV_PIX_FMT_BGRA;
    default:
        return AV_PIX_FMT_NONE;
    }
}

ByteOrder orderToRGBA(AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_BGRA:
        return {2, 1, 0, 3};
    case AV_PIX_FMT_ARGB:
        return {1, 2, 3, 0};
    case AV_PIX_FMT_ABGR:
        return {3, 2, 1, 0};
    default:
        return {0, 1, 2, 3};
    }
}

ByteOrder orderFromRGBA(AVPixelFormat format)
{
    const ByteOrder to = orderToRGBA(format);
    ByteOrder from {};
    for (uint8_t i = 0; i < 4; ++i) {
        from[to[i]] = i;
    }
    return from;
}

void swizzle(const uint8_t* src, qsizetype srcStride, uint8_t* dst, qsizetype dstStride, int w, int h,
    const ByteOrder& order)
{
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + y * srcStride;
        uint8_t* d = dst + y * dstStride;
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
            const uint8_t px[4] = {s[0], s[1], s[2], s[3]};
            d[0] = px[order[0]];
            d[1] = px[order[1]];
            d[2] = px[order[2]];
            d[3] = px[order[3]];
        }
    }
}

bool runDrawBlock(QImage& image, const DrawBlock& block)
{
    if (image.isNull()) {
        return false;
    }
    QPainter painter;
    if (!painter.begin(&image)) {
        return false;
    }
    if (block) {
        try {
            block(painter);
        } catch (...) {
            // Dropped on purpose: a drawing block that fails leaves a partly drawn
            // picture, never an exception in the frame loop.
        }
    }
    painter.end();
    return true;
}

bool fits32(int w, int h, qsizetype stride, qsizetype size)
{
    if (w < 1 || h < 1 || stride < 4 * qsizetype(w)) {
        return false;
    }
    return stride * qsizetype(h) <= size;
}

bool isBorrowedArray(const QByteArray& bytes)
{
    QByteArray probe = bytes;
    return !probe.isEmpty() && !probe.data_ptr().isMutable();
}

namespace {

void releasePixels(void* info)
{
    delete static_cast<PixelBuffer*>(info);
}

QImage wrap(const PixelBuffer& pixels, int w, int h, qsizetype stride, QImage::Format format, bool writable)
{
    if (format == QImage::Format_Invalid || !fits32(w, h, stride, pixels.bytes.size())) {
        return {};
    }
    auto* keep = new PixelBuffer(pixels);
    const auto* bits = reinterpret_cast<const uchar*>(keep->bytes.constData());
    // The writable form aliases the buffer on purpose: its owner detached it before
    // asking, and drawing through the image is meant to change the owner's pixels.
    QImage image = writable ? QImage(const_cast<uchar*>(bits), w, h, stride, format, releasePixels, keep)
                            : QImage(bits, w, h, stride, format, releasePixels, keep);
    if (image.isNull()) {
        delete keep; // QImage does not run the cleanup when it refuses the buffer
    }
    return image;
}

} // namespace

QImage paddedImage(const QSize& size, QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (size.isEmpty() || format == QImage::Format_Invalid || depth % 8 != 0
        || size.width() > INT_MAX / (depth / 8)) {
        return {};
    }
    const int stride = pictureStride(size.width() * (depth / 8));
    ff::AvMem<uint8_t> block = allocPlane(planeBytes(stride, size.height()));
    if (!block) {
        return {};
    }
    QImage image(block.get(), size.width(), size.height(), stride, format, av_free, block.get());
    if (image.isNull()) {
        return {};
    }
    block.release(); // the image frees it
    return image;
}

QImage imageOverBytes(const PixelBuffer& pixels, int w, int h, qsizetype stride, QImage::Format format)
{
    return wrap(pixels, w, h, stride, format, false);
}

QImage writableImageOverBytes(
    const PixelBuffer& pixels, int w, int h, qsizetype stride, QImage::Format format)
{
    return wrap(pixels, w, h, stride, format, true);
}

} // namespace lm
