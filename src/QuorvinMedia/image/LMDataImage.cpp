#include "QuorvinMedia/image/LMDataImage.h"

#include <QtDebug>

#include <exception>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

const fm::KeyValueTable<LMDataImage>& LMDataImage::keyValueTable()
{
    static const fm::KeyValueTable<LMDataImage> table {
        fm::kvAccessors("width", &LMDataImage::width, &LMDataImage::setWidth),
        fm::kvAccessors("height", &LMDataImage::height, &LMDataImage::setHeight),
        fm::kvAccessors("duration", &LMDataImage::duration, &LMDataImage::setDuration),
        fm::kvAccessors("bytes_per_row", &LMDataImage::bytes_per_row, &LMDataImage::setBytes_per_row),
        fm::kvAccessors("format", &LMDataImage::formatName, &LMDataImage::setFormatName),
        fm::kvAccessors("data", &LMDataImage::data, &LMDataImage::setData),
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

void LMDataImage::copyFrom(const LMDataImage& other)
{
    setWidth(other.width());
    setHeight(other.height());
    setBytes_per_row(other.bytes_per_row());
    setFormat(other.format());
    setDuration(other.duration());
    setData(other.data());
}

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
    return data_;
}

void LMDataImage::setData(const QByteArray& data)
{
    std::lock_guard lock(dataMutex_);
    data_ = data;
}

QByteArray LMDataImage::detachedData()
{
    std::lock_guard lock(dataMutex_);
    data_.detach();
    return data_;
}

bool LMDataImage::isImageValid() const
{
    return lm::fits32(width(), height(), bytes_per_row(), data().size());
}

QImage LMDataImage::cgImageForData(
    const QByteArray& data, int32_t width, int32_t height, int32_t bytesPerRow) const
{
    const AVPixelFormat fmt = format();
    if (!lm::isDrawablePixFmt(fmt) || !lm::fits32(width, height, bytesPerRow, data.size())) {
        return {};
    }
    const QImage::Format direct = lm::qimageFormatFor(fmt, false);
    if (direct != QImage::Format_Invalid) {
        return lm::imageOverBytes(data, width, height, bytesPerRow, direct);
    }
    QImage rgba(width, height, QImage::Format_RGBA8888);
    if (rgba.isNull()) {
        return {};
    }
    lm::swizzle(reinterpret_cast<const uint8_t*>(data.constData()), bytesPerRow, rgba.bits(),
        rgba.bytesPerLine(), width, height, lm::orderToRGBA(fmt));
    return rgba;
}

QImage LMDataImage::cgImageRef() const
{
    return cgImageForData(data(), width(), height(), bytes_per_row());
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
    return lm::writableImageOverBytes(detachedData(), width(), height(), bytes_per_row(), fmt);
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
    const QByteArray own = detachedData();
    const int w = width();
    const int h = height();
    const int stride = bytes_per_row();
    QImage surface(w, h, QImage::Format_RGBA8888_Premultiplied);
    if (surface.isNull()) {
        return false;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(const_cast<char*>(own.constData()));
    lm::swizzle(bytes, stride, surface.bits(), surface.bytesPerLine(), w, h, lm::orderToRGBA(fmt));
    if (!lm::runDrawBlock(surface, block)) {
        return false;
    }
    lm::swizzle(surface.constBits(), surface.bytesPerLine(), bytes, stride, w, h, lm::orderFromRGBA(fmt));
    return true;
}

namespace {

void releaseLentBytes(void* opaque, uint8_t*)
{
    delete static_cast<QByteArray*>(opaque);
}

} // namespace

bool LMDataImage::fillAVFrame(AVFrame* frame) const
{
    const QByteArray bytes = data();
    const int w = width();
    const int h = height();
    const int stride = bytes_per_row();
    const AVPixelFormat fmt = format();
    if (!frame || !lm::fits32(w, h, stride, bytes.size()) || !lm::is32BitPacked(fmt)) {
        return false;
    }
    auto* keep = new QByteArray(bytes);
    auto* pixels = reinterpret_cast<uint8_t*>(const_cast<char*>(keep->constData()));
    // Read-only: the buffer may be shared with this image and its copies, so a frame
    // user that wants to write must take its own copy (av_frame_make_writable).
    AVBufferRef* buf
        = av_buffer_create(pixels, size_t(keep->size()), releaseLentBytes, keep, AV_BUFFER_FLAG_READONLY);
    if (!buf) {
        delete keep;
        return false;
    }
    int linesizes[4] = {stride, 0, 0, 0};
    uint8_t* planes[4] = {};
    const int needed = av_image_fill_pointers(planes, fmt, h, pixels, linesizes);
    if (needed < 0 || needed > keep->size()) {
        av_buffer_unref(&buf);
        return false;
    }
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

void LMDataImage::cacheFromDataImage(const LMDataImage& other)
{
    if (&other == this) {
        return;
    }
    try {
        const QByteArray src = other.data();
        {
            std::lock_guard lock(dataMutex_);
            if (data_.size() != src.size()) {
                // A private copy rather than a share: the next refill of the same size
                // then finds the buffer unshared and writes in place.
                data_ = QByteArray(src.constData(), src.size());
            } else if (!src.isEmpty() && data_.constData() != src.constData()) {
                data_.detach();
                memcpy(data_.data(), src.constData(), size_t(src.size()));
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
