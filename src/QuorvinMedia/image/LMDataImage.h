#pragma once
// LMDataImage: a raw 32-bit pixel buffer (rows top to bottom) with its geometry and
// FFmpeg pixel format. It is the frame cache's unit and the decoder's RGBA output.
//
// Pixels are copy-on-write: copying an image shares its buffer, and whichever side is
// written next (cacheFromDataImage, drawInImage, cgContextRef) first takes a private
// copy when the buffer is shared. So refilling one image never changes its copies, and
// an image that owns its buffer alone refills it in place without allocating.
//
// Views without copying: cgImageRef() (QImage, straight alpha), cgContextRef() (QImage
// drawing into the pixels, premultiplied) and fillAVFrame(). Each view holds a
// reference to the buffer, so it stays valid after the image is refilled or destroyed.
// RGBA and BGRA map to QImage formats directly; ARGB and ABGR have no QImage byte order,
// so their cgImageRef() is a converted copy, cgContextRef() is null and drawInImage()
// draws through a converted surface that is written back.
//
// Archived (CodingBase) under "width", "height", "duration", "bytes_per_row", "format"
// and "data"; the format is stored by its FFmpeg name ("rgba"), which stays the same
// across FFmpeg versions where the enum numbers do not.
//
// Threads: the scalar properties are atomic and the data getter and setter are atomic,
// but one image is used by one thread at a time (hand it over through a lock).
// Failure: an unknown format or too little data gives null views and draws nothing.

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "QuorvinMedia/core/CodingBase.h"
#include "QuorvinMedia/image/LMImageSupport.h"
#include "platform/image/EffectImage.h"

struct AVFrame;

class LMDataImage : public CodingBaseWith<LMDataImage> {
    FM_ARCHIVABLE_CLASS(LMDataImage)

public:
    LMDataImage() = default;
    // Shares the pixels; see copy-on-write above.
    LMDataImage(const LMDataImage& other);
    LMDataImage& operator=(const LMDataImage& other);
    ~LMDataImage() override = default;

    static const fm::KeyValueTable<LMDataImage>& keyValueTable();

    int32_t width() const { return width_.load(); }
    void setWidth(int32_t v) { width_.store(v); }
    int32_t height() const { return height_.load(); }
    void setHeight(int32_t v) { height_.store(v); }
    int32_t bytes_per_row() const { return bytes_per_row_.load(); }
    void setBytes_per_row(int32_t v) { bytes_per_row_.store(v); }
    AVPixelFormat format() const { return format_.load(); }
    void setFormat(AVPixelFormat v) { format_.store(v); }
    // A value for the producer; images made from a QImage get 100.
    int32_t duration() const { return duration_.load(); }
    void setDuration(int32_t v) { duration_.store(v); }
    // The pixel bytes. For borrowed bytes (below) the array is valid while the image,
    // or a view of it, lives.
    QByteArray data() const;
    void setData(const QByteArray& data);
    // Bytes that belong to someone else, typically QByteArray::fromRawData over a
    // decoded frame's buffer with that buffer as owner: the image, its copies and every
    // view keep the owner alive; the first write takes a private copy.
    void setBorrowedData(const QByteArray& data, std::shared_ptr<const void> owner);

    QSizeF size() const { return QSizeF(width(), height()); }
    QRectF drawRect() const { return QRectF(QPointF(0, 0), size()); }

    // At least one row of at least one 32-bit pixel, and data for every row.
    bool isImageValid() const;

    // An image over the given bytes in this image's format (straight alpha), or null.
    QImage cgImageForData(const QByteArray& data, int32_t width, int32_t height, int32_t bytesPerRow) const;
    QImage cgImageRef() const;
    // The pixels as an effect-layer image (a converted copy), or null.
    fm::EffectImage ciimage() const;
    // The same for RGBA images only; null for every other format.
    fm::EffectImage ciimage_raw() const;

    // A premultiplied surface drawing straight into the pixels (RGBA and BGRA only).
    QImage cgContextRef();
    // Runs the block with a painter on the pixels; nothing when the image is not valid
    // or not drawable. False when the block did not run.
    bool drawInImage(const lm::DrawBlock& block);

    // Points the frame at the pixels without copying. The frame holds a read-only
    // reference to the buffer, so it outlives this image and never sees a refill.
    // False (frame untouched) when the frame is null or the image is not valid.
    bool fillAVFrame(AVFrame* frame) const;

    // Takes over another image's pixels and geometry, refilling its own buffer in place
    // when the byte counts match and nothing else shares it.
    void cacheFromDataImage(const LMDataImage& other);

private:
    std::atomic<int32_t> width_ {0};
    std::atomic<int32_t> height_ {0};
    std::atomic<int32_t> bytes_per_row_ {0};
    std::atomic<AVPixelFormat> format_ {AV_PIX_FMT_NONE};
    std::atomic<int32_t> duration_ {0};
    mutable std::mutex dataMutex_; // guards pixels_
    lm::PixelBuffer pixels_;

    // The format as its FFmpeg name, for the archive; an unknown name reads as no format.
    QString formatName() const;
    void setFormatName(const QString& name);
    // The "data" key: an array that does not own its bytes is copied, unless it is this
    // image's own borrowed array (a copy being filled in), whose owner is kept.
    void setCodedData(const QByteArray& data);
    lm::PixelBuffer pixels() const;
    // The pixels with a buffer of their own (detached under the lock).
    lm::PixelBuffer detachedPixels();
    QImage imageOver(const lm::PixelBuffer& pixels, int32_t width, int32_t height, int32_t bytesPerRow) const;
    void copyFrom(const LMDataImage& other);

protected:
    // A copy that keeps the owner of borrowed bytes, for CodingBase::copy().
    std::shared_ptr<CodingBase> newInstance() const override;
};

FM_REGISTER_ARCHIVABLE(LMDataImage)
