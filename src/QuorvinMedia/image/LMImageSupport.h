#pragma once
// Pixel-layout helpers shared by the image buffers: which QImage format shows an
// FFmpeg 32-bit format, byte swizzles for the two byte orders QImage lacks, and the
// guarded drawing block. Pure functions, any thread.

#include <QImage>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
}

class QPainter;

namespace lm {

// A drawing block: runs with a painter open on the target surface.
using DrawBlock = std::function<void(QPainter&)>;

// The four byte orders the buffers can draw: RGBA, BGRA, ARGB, ABGR.
bool isDrawablePixFmt(AVPixelFormat format);

// One plane of 32-bit pixels with no palette (RGBA, BGRA, RGB0, ...).
bool is32BitPacked(AVPixelFormat format);

// The QImage format over the same bytes, straight or premultiplied alpha; Format_Invalid
// for ARGB and ABGR (QImage has no such byte order) and every other format.
QImage::Format qimageFormatFor(AVPixelFormat format, bool premultiplied);

// The FFmpeg format of a 32-bit QImage's bytes (the alpha byte of the RGBX and RGB32
// formats is padding); AV_PIX_FMT_NONE for other QImage formats.
AVPixelFormat pixFmtForQImage(QImage::Format format);

// For each output byte of a pixel, the input byte it comes from.
using ByteOrder = std::array<uint8_t, 4>;
// From the format's byte order to RGBA, and back; identity for RGBA.
ByteOrder orderToRGBA(AVPixelFormat format);
ByteOrder orderFromRGBA(AVPixelFormat format);

// Reorders the bytes of every pixel of a w x h picture. Strides are in bytes and must
// hold 4 * w bytes each.
void swizzle(const uint8_t* src, qsizetype srcStride, uint8_t* dst, qsizetype dstStride, int w, int h,
    const ByteOrder& order);

// Runs the block with a painter on the image. An exception from the block is dropped:
// a failed drawing must not take the caller down, and the painter is closed either way.
// False when no painter could be opened (null image or a format Qt cannot paint on).
bool runDrawBlock(QImage& image, const DrawBlock& block);

// Pixel bytes and, when the bytes belong to someone else (QByteArray::fromRawData over a
// decoded frame, say), the object that keeps them alive.
struct PixelBuffer {
    QByteArray bytes;
    std::shared_ptr<const void> owner;
};

// True for a non-empty array that does not own its bytes (QByteArray::fromRawData).
bool isBorrowedArray(const QByteArray& bytes);

// A read-only (or, for the writable form, writing-through) QImage over the bytes. The
// image holds a reference to the bytes and their owner, so the bytes outlive every copy
// of the image. Null when the geometry does not fit into the bytes.
QImage imageOverBytes(const PixelBuffer& pixels, int w, int h, qsizetype stride, QImage::Format format);
QImage writableImageOverBytes(
    const PixelBuffer& pixels, int w, int h, qsizetype stride, QImage::Format format);

// A new image whose rows and the slack after them are laid out by lm::pictureStride and
// lm::planeBytes, for a scaler to write into (a QImage of its own makes rows of exactly
// its pixels, which the scaler's vector code writes past). Its pixels are not cleared;
// null when the size is empty, the format unknown or memory runs out.
QImage paddedImage(const QSize& size, QImage::Format format);

// True when a w x h picture of 32-bit pixels with that stride fits into size bytes.
bool fits32(int w, int h, qsizetype stride, qsizetype size);

} // namespace lm
