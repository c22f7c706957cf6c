/*
 * Holds a 32-bit picture's bytes with its geometry and lends them out as QImages, painters and
 * FFmpeg frames. pixels_ pairs the bytes with the owner that keeps borrowed ones alive, and the
 * two are read and replaced together under dataMutex_. cgImageRef and fillAVFrame work on the pair
 * that pixels() returns, so a later refill cannot pull the bytes from under them, while
 * detachedPixels() gives a writer a private buffer. The geometry sits in atomics outside that
 * lock, so pixels and geometry do not change in one step.
 */
#include "QuorvinMedia/image/LMDataImage.h"

#include <QtDebug>

#include <exception>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

// "format" and "data" do not use the plain accessors: the format travels as a name, and bytes come
// in through setCodedData so that an array that does not own its memory is not kept without an
// owner.
const fm::KeyValueTable<LMDataImage>& LMDataImage::keyValueTable()
{
    static const fm::KeyValueTable<LMDataImage> table {
        fm::kvAccessors("width", &LMDataImage::width, &LMDataImage::setWidth),
        fm::kvAccessors("height", &LMDataImage::height, &LMDataImage::setHeight),
        fm::kvAccessors("duration", &LMDataImage::duration, &LMDataImage::setDuration),
        fm::kvAccessors("bytes_per_row", &LMDataImage::bytes_per_row, &LMDataImage::setBytes_per_row),
        fm::kvAccessors("format", &LMDataImage::formatName, &LMDataImage::setFormatName),
        fm::kvAccessors("data", &LMDataImage::data, &LMDataImage::setCodedData),
    };
    return table;
}

LMDataImage::LMDataImage(const LMDataImage& other)
    : CodingBaseWith<LMDataImage>()
{
    copyFrom(other);
}

LMDataImage& LMDataImage::operator=(const LMDataImage& other)
{
    if (this != &other) {
        copyFrom(other);
    }
    return *this;
}

// The other image's lock is released before this one's is taken. Holding both could deadlock two
// threads that assign a pair of images to each other.
void LMDataImage::copyFrom(const LMDataImage& other)
{
    setWidth(other.width());
    setHeight(other.height());
    setBytes_per_row(other.bytes_per_row());
    setFormat(other.format());
    setDuration(other.duration());
    const lm::PixelBuffer pixels = other.pixels();
    std::lock_guard lock(dataMutex_);
    pixels_ = pixels;
}

std::shared_ptr<CodingBase> LMDataImage::newInstance() const
{
    return std::make_shared<LMDataImage>(*this);
}

// AV_PIX_FMT_NONE has no name and becomes an empty string, which setFormatName turns back into
// AV_PIX_FMT_NONE.
QString LMDataImage::formatName() const
{
    const char* name = av_get_pix_fmt_name(format());
    return name ? QString::fromLatin1(name) : QString();
}

void LMDataImage::setFormatName(const QString& name)
{
    setFormat(name.isEmpty() ? AV_PIX_FMT_NONE : av_get_pix_fmt(name.toLatin1().constData()));
}

QByteArray LMDataImage::data() const
{
    std::lock_guard lock(dataMutex_);
    return pixels_.bytes;
}

void LMDataImage::setData(const QByteArray& data)
{
    std::lock_guard lock(dataMutex_);
    pixels_ = {data, nullptr};
}

// The previous owner may lose its last reference in this assignment, while dataMutex_ is held, so
// an owner's deleter must not call back into this image.
void LMDataImage::setBorrowedData(const QByteArray& data, std::shared_ptr<const void> owner)
{
    std::lock_guard lock(dataMutex_);
    pixels_ = {data, std::move(owner)};
}

// Three cases: an array that owns its bytes is shared; one that points at the bytes already held,
// with the same size, changes nothing, so their owner stays; another borrowed one is copied.
void LMDataImage::setCodedData(const QByteArray& data)
{
    std::lock_guard lock(dataMutex_);
    if (!lm::isBorrowedArray(data)) {
        pixels_ = {data, nullptr};
    } else if (data.constData() != pixels_.bytes.constData() || data.size() != pixels_.bytes.size()) {
        // Nobody vouches for how long these bytes live.
        pixels_ = {QByteArray(data.constData(), data.size()), nullptr};
    }
}

// Bytes and owner are copied under one lock, so they belong together, and holding the result keeps
// a lender's memory alive.
lm::PixelBuffer LMDataImage::pixels() const
{
    std::lock_guard lock(dataMutex_);
    return pixels_;
}

lm::PixelBuffer LMDataImage::detachedPixels()
{
    std::lock_guard lock(dataMutex_);
    // The order matters: detach() copies shared or borrowed bytes, so the owner has to be there
    // until the copy is made.
    pixels_.bytes.detach();
    pixels_.owner.reset(); // the bytes are our own now
    return pixels_;
}

bool LMDataImage::isImageValid() const
{
    return lm::fits32(width(), height(), bytes_per_row(), data().size());
}

// No owner is passed along, so if the array only points at its bytes the caller has to keep them
// alive.
QImage LMDataImage::cgImageForData(
    const QByteArray& data, int32_t width, int32_t height, int32_t bytesPerRow) const
{
    return imageOver({data, nullptr}, width, height, bytesPerRow);
}

QImage LMDataImage::imageOver(
    const lm::PixelBuffer& pixels, int32_t width, int32_t height, int32_t bytesPerRow) const
{
    const AVPixelFormat fmt = format();
    if (!lm::isDrawablePixFmt(fmt) || !lm::fits32(width, height, bytesPerRow, pixels.bytes.size())) {
        return {};
    }
    // RGBA and BGRA are wrapped in place. ARGB and ABGR have no matching QImage order and are
    // converted into a new image that no longer depends on the pixels.
    const QImage::Format direct = lm::qimageFormatFor(fmt, false);
    if (direct != QImage::Format_Invalid) {
        return lm::imageOverBytes(pixels, width, height, bytesPerRow, direct);
    }
    QImage rgba(width, height, QImage::Format_RGBA8888);
    if (rgba.isNull()) {
        return {};
    }
    lm::swizzle(reinterpret_cast<const uint8_t*>(pixels.bytes.constData()), bytesPerRow, rgba.bits(),
        rgba.bytesPerLine(), width, height, lm::orderToRGBA(fmt));
    return rgba;
}

QImage LMDataImage::cgImageRef() const
{
    return imageOver(pixels(), width(), height(), bytes_per_row());
}

fm::EffectImage LMDataImage::ciimage() const
{
    return fm::EffectImage::fromImage(cgImageRef());
}

fm::EffectImage LMDataImage::ciimage_raw() const
{
    return format() == AV_PIX_FMT_RGBA ? ciimage() : fm::EffectImage();
}

QImage LMDataImage::cgContextRef()
{
    const QImage::Format fmt = lm::qimageFormatFor(format(), true);
    if (fmt == QImage::Format_Invalid || !isImageValid()) {
        return {};
    }
    // Detaching comes first, so drawing on the returned surface does not reach images that shared
    // the buffer until now.
    return lm::writableImageOverBytes(detachedPixels(), width(), height(), bytes_per_row(), fmt);
}

bool LMDataImage::drawInImage(const lm::DrawBlock& block)
{
    const AVPixelFormat fmt = format();
    if (!lm::isDrawablePixFmt(fmt) || !isImageValid()) {
        return false;
    }
    if (lm::qimageFormatFor(fmt, true) != QImage::Format_Invalid) {
        QImage context = cgContextRef();
        return lm::runDrawBlock(context, block);
    }
    // ARGB / ABGR: draw on an RGBA copy and write the result back in the image's order.
    const QByteArray own = detachedPixels().bytes;
    const int w = width();
    const int h = height();
    const int stride = bytes_per_row();
    QImage surface(w, h, QImage::Format_RGBA8888_Premultiplied);
    if (surface.isNull()) {
        return false;
    }
    // own shares its buffer with pixels_, so a non-const data() would detach and the drawing would
    // end up in a copy that is thrown away. constData() gives the address of the image's own
    // bytes.
    auto* bytes = reinterpret_cast<uint8_t*>(const_cast<char*>(own.constData()));
    lm::swizzle(bytes, stride, surface.bits(), surface.bytesPerLine(), w, h, lm::orderToRGBA(fmt));
    // The image's bytes are written only after the block has run, so a failure here leaves the
    // picture as it was.
    if (!lm::runDrawBlock(surface, block)) {
        return false;
    }
    lm::swizzle(surface.constBits(), surface.bytesPerLine(), bytes, stride, w, h, lm::orderFromRGBA(fmt));
    return true;
}

namespace {

// FFmpeg calls this when the last reference to the buffer goes, on whichever thread drops it.
// Deleting the PixelBuffer releases both the bytes and their owner.
void releaseLentBytes(void* opaque, uint8_t*)
{
    delete static_cast<lm::PixelBuffer*>(opaque);
}

} // namespace

bool LMDataImage::fillAVFrame(AVFrame* frame) const
{
    const lm::PixelBuffer lent = pixels();
    const int w = width();
    const int h = height();
    const int stride = bytes_per_row();
    const AVPixelFormat fmt = format();
    if (!frame || !lm::fits32(w, h, stride, lent.bytes.size()) || !lm::is32BitPacked(fmt)) {
        return false;
    }
    // The copy lives on the heap because the frame may outlast this call and this image; it holds
    // the bytes until releaseLentBytes deletes it.
    auto* keep = new lm::PixelBuffer(lent);
    auto* pixels = reinterpret_cast<uint8_t*>(const_cast<char*>(keep->bytes.constData()));
    // Read-only: the buffer may be shared with this image and its copies, so a frame
    // user that wants to write must take its own copy (av_frame_make_writable).
    AVBufferRef* buf = av_buffer_create(
        pixels, size_t(keep->bytes.size()), releaseLentBytes, keep, AV_BUFFER_FLAG_READONLY);
    // A failed av_buffer_create does not run the release callback, so keep is deleted by hand.
    // From here on buf owns it, and unreferencing buf is what frees it; a second delete would free
    // it twice.
    if (!buf) {
        delete keep;
        return false;
    }
    int linesizes[4] = {stride, 0, 0, 0};
    uint8_t* planes[4] = {};
    // The result is the byte count the planes span, here stride × height: 7680 × 1080 = 8294400
    // for a 1920x1080 picture without row padding.
    const int needed = av_image_fill_pointers(planes, fmt, h, pixels, linesizes);
    if (needed < 0 || needed > keep->bytes.size()) {
        av_buffer_unref(&buf);
        return false;
    }
    // Only now is the caller's frame touched, so the failures above leave it unchanged. This also
    // resets its other fields, so a timestamp has to be set after this call.
    av_frame_unref(frame);
    frame->buf[0] = buf;
    frame->width = w;
    frame->height = h;
    frame->format = fmt;
    for (int i = 0; i < 4; ++i) {
        frame->data[i] = planes[i];
        frame->linesize[i] = linesizes[i];
    }
    return true;
}

// An allocation that throws does so before pixels_ or the geometry is changed, so the old picture
// stays whole and only the warning is logged.
void LMDataImage::cacheFromDataImage(const LMDataImage& other)
{
    if (&other == this) {
        return;
    }
    try {
        const lm::PixelBuffer src = other.pixels(); // holds a lender's bytes while copying
        const qsizetype n = src.bytes.size();
        {
            std::lock_guard lock(dataMutex_);
            QByteArray& own = pixels_.bytes;
            // Only byte counts are compared, so a 1080x1920 picture refills the buffer of a
            // 1920x1080 one: both take 8294400 bytes when the rows have no padding.
            if (own.size() != n) {
                // A private copy rather than a share: the next refill of the same size
                // then finds the buffer unshared and writes in place.
                pixels_ = {QByteArray(src.bytes.constData(), n), nullptr};
            } else if (own.constData() == src.bytes.constData()) {
                pixels_ = src; // the same bytes already
            } else if (n > 0) {
                // This allocates only if the buffer is shared or borrowed. It reads the old bytes,
                // so a lender's owner is let go only after it.
                own.detach();
                memcpy(own.data(), src.bytes.constData(), size_t(n));
                pixels_.owner.reset();
            }
        }
        setFormat(other.format());
        setDuration(other.duration());
        setWidth(other.width());
        setHeight(other.height());
        setBytes_per_row(other.bytes_per_row());
    } catch (const std::exception& e) {
        qWarning("exception %s", e.what());
    }
}
