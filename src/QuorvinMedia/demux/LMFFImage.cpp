#include "QuorvinMedia/demux/LMFFImage.h"

#include "QuorvinMedia/core/lm_picture_buffer.h"
#include "QuorvinMedia/image/LMImageSupport.h"
#include "QuorvinMedia/image/LMVideoColour.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/common.h>
#include <libavutil/imgutils.h>
}

namespace {

bool isYuv420(int format)
{
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

int clampByte(double v)
{
    // Truncation toward zero first, as the colour maths has always done.
    return std::clamp(static_cast<int>(v), 0, 255);
}

// Scales the whole of src into dst with bilinear filtering, reading src by its colour tags
// and writing a YUV dst by the colour of its format and height; the scaler is reused
// while the sizes and formats stay the same.
bool scaleFollowingTags(ff::Sws& scaler, const AVFrame* src, AVFrame* dst)
{
    if (!src || !dst || !src->data[0] || !dst->data[0] || src->width <= 0 || src->height <= 0
        || dst->width <= 0 || dst->height <= 0) {
        return false;
    }
    const auto srcFmt = static_cast<AVPixelFormat>(src->format);
    const auto dstFmt = static_cast<AVPixelFormat>(dst->format);
    if (srcFmt == AV_PIX_FMT_NONE || dstFmt == AV_PIX_FMT_NONE || !sws_isSupportedInput(srcFmt)
        || !sws_isSupportedOutput(dstFmt)) {
        return false;
    }
    scaler.reset(sws_getCachedContext(scaler.release(), src->width, src->height, srcFmt, dst->width,
        dst->height, dstFmt, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler) {
        return false;
    }
    lm::applyColour(scaler.get(), lm::sourceColour(*src), lm::outputColour(dstFmt, dst->height));
    return sws_scale(scaler.get(), src->data, src->linesize, 0, src->height, dst->data, dst->linesize) > 0;
}

void unrefBuffer(void* info)
{
    auto* buf = static_cast<AVBufferRef*>(info);
    av_buffer_unref(&buf);
}

} // namespace

LMFFImage::LMFFImage() = default;
LMFFImage::~LMFFImage() = default;

LMFFImage::Ptr LMFFImage::imageWithFrame(AVFrame* frame)
{
    return imageWithFrame(frame, false);
}

LMFFImage::Ptr LMFFImage::imageWithFrame(AVFrame* frame, bool owned)
{
    auto image = std::make_shared<LMFFImage>();
    image->isOwned_ = owned;
    if (owned) {
        image->ownedFrame_.reset(frame);
    } else {
        image->borrowedFrame_ = frame;
    }
    return image;
}

LMFFImage::Ptr LMFFImage::imageWithSharedFrame(ff::SharedFrame frame)
{
    auto image = std::make_shared<LMFFImage>();
    image->isOwned_ = true;
    image->sharedFrame_ = std::move(frame);
    return image;
}

LMFFImage::Ptr LMFFImage::imageWithEmptyFrame()
{
    return imageWithFrame(av_frame_alloc(), true);
}

LMFFImage::Ptr LMFFImage::imageWithPacket(const AVPacket* packet)
{
    auto image = std::make_shared<LMFFImage>();
    image->is_packet = true;
    image->packet_ = ff::allocPacket();
    if (packet && image->packet_ && av_packet_ref(image->packet_.get(), packet) == 0) {
        image->isOwned_ = true;
    }
    return image;
}

bool LMFFImage::alloc_frame_image_buffer()
{
    AVFrame* f = mutableFrame();
    if (!f) {
        return false;
    }
    const lm::PictureLayout layout = lm::pictureLayout(AVPixelFormat(f->format), f->width, f->height);
    return layout.isValid() && lm::attachPicture(*f, layout, ff::BufferRef(av_buffer_alloc(layout.size)));
}

const AVFrame* LMFFImage::getFrame() const
{
    if (sharedFrame_) {
        return sharedFrame_.get();
    }
    return ownedFrame_ ? ownedFrame_.get() : borrowedFrame_;
}

AVFrame* LMFFImage::mutableFrame()
{
    return ownedFrame_ ? ownedFrame_.get() : borrowedFrame_;
}

const AVPacket* LMFFImage::getPacket() const
{
    return is_packet ? packet_.get() : nullptr;
}

bool LMFFImage::isKeyPacket() const
{
    const AVPacket* p = getPacket();
    return p && (p->flags & AV_PKT_FLAG_KEY);
}

QSizeF LMFFImage::image_size() const
{
    const AVFrame* f = getFrame();
    return f ? QSizeF(f->width, f->height) : QSizeF(0, 0);
}

fftime LMFFImage::get_pkt_offset_time() const
{
    return pkt_display_time_ - pkt_time_offset_;
}

fftime LMFFImage::get_image_display_in_movie_time() const
{
    const AVPacket* p = getPacket();
    if (!p || p->pts == AV_NOPTS_VALUE || time_base_.num <= 0 || time_base_.den <= 0) {
        return get_pkt_offset_time();
    }
    return get_pkt_offset_time() + av_rescale_q(p->pts, time_base_, AV_TIME_BASE_Q);
}

void LMFFImage::set_movie_real_start_time(fftime t)
{
    pkt_display_time_ -= t;
}

QImage LMFFImage::rgbaImageData() const
{
    const AVFrame* f = getFrame();
    if (!f || f->format != AV_PIX_FMT_RGBA || !f->data[0] || f->linesize[0] <= 0 || f->width <= 0
        || f->height <= 0) {
        return {};
    }
    if (!f->buf[0]) {
        // Pixels without a reference count cannot be tied to the image: copy them.
        return QImage(f->data[0], f->width, f->height, f->linesize[0], QImage::Format_RGBA8888).copy();
    }
    AVBufferRef* ref = av_buffer_ref(f->buf[0]);
    if (!ref) {
        return {};
    }
    // Built over const data, so a later write into the image detaches instead of
    // changing the frame's pixels under other holders.
    return QImage(static_cast<const uchar*>(f->data[0]), f->width, f->height, f->linesize[0],
        QImage::Format_RGBA8888, unrefBuffer, ref);
}

std::shared_ptr<LMDataImage> LMFFImage::get_rgba_image() const
{
    const AVFrame* f = getFrame();
    if (!f || f->format != AV_PIX_FMT_RGBA || !f->data[0] || f->linesize[0] <= 0 || f->width <= 0
        || f->height <= 0) {
        return nullptr;
    }
    const qsizetype size = static_cast<qsizetype>(f->linesize[0]) * f->height;
    AVBufferRef* ref = f->buf[0] ? av_buffer_ref(f->buf[0]) : nullptr;
    QByteArray data = ref ? QByteArray::fromRawData(reinterpret_cast<const char*>(f->data[0]), size)
                          : QByteArray(reinterpret_cast<const char*>(f->data[0]), size);
    // The deleter ties the frame's buffer to the image's life.
    std::shared_ptr<LMDataImage> image(new LMDataImage, [ref](LMDataImage* p) mutable {
        delete p;
        av_buffer_unref(&ref);
    });
    image->setWidth(f->width);
    image->setHeight(f->height);
    image->setFormat(AV_PIX_FMT_RGBA);
    image->setBytes_per_row(f->linesize[0]);
    image->setData(data);
    return image;
}

std::shared_ptr<LMDataImage> LMFFImage::get_cached_yuv_image() const
{
    const AVFrame* f = getFrame();
    if (!f || !isYuv420(f->format) || !f->data[0] || !f->data[1] || !f->data[2] || f->width <= 0
        || f->height <= 0) {
        return nullptr;
    }
    const int w = f->width;
    const int h = f->height;
    // Rounded-up chroma: an odd width or height keeps its last column or row of colour.
    const int cw = AV_CEIL_RSHIFT(w, 1);
    const int ch = AV_CEIL_RSHIFT(h, 1);
    QByteArray data(w * h + 2 * cw * ch, '\0');
    auto* dst = reinterpret_cast<uint8_t*>(data.data());
    av_image_copy_plane(dst, w, f->data[0], f->linesize[0], w, h);
    dst += w * h;
    av_image_copy_plane(dst, cw, f->data[1], f->linesize[1], cw, ch);
    dst += cw * ch;
    av_image_copy_plane(dst, cw, f->data[2], f->linesize[2], cw, ch);
    auto image = std::make_shared<LMDataImage>();
    image->setWidth(w);
    image->setHeight(h);
    image->setFormat(AV_PIX_FMT_YUV420P);
    image->setBytes_per_row(w);
    image->setData(data);
    return image;
}

bool LMFFImage::fillYUVData(const LMDataImage& image, std::array<int, 3>& widths, std::array<int, 3>& heights,
    std::array<const uint8_t*, 3>& planes)
{
    const int w = image.width();
    const int h = image.height();
    const int cw = AV_CEIL_RSHIFT(w, 1);
    const int ch = AV_CEIL_RSHIFT(h, 1);
    widths = {w, cw, cw};
    heights = {h, ch, ch};
    planes = {nullptr, nullptr, nullptr};
    const QByteArray data = image.data();
    if (w <= 0 || h <= 0 || data.size() < static_cast<qsizetype>(w) * h + 2LL * cw * ch) {
        return false;
    }
    // The array shares its bytes with the image, so the pointers outlive this copy.
    const auto* base = reinterpret_cast<const uint8_t*>(data.constData());
    planes = {base, base + w * h, base + w * h + cw * ch};
    return true;
}

QImage LMFFImage::yuvToRgba(const LMDataImage& image)
{
    std::array<int, 3> widths {};
    std::array<int, 3> heights {};
    std::array<const uint8_t*, 3> planes {};
    if (!fillYUVData(image, widths, heights, planes)) {
        return {};
    }
    // Full-range BT.601: video-range input looks slightly washed out, which is accepted
    // for this fallback path (the scaler handles ranges properly).
    const int w = widths[0];
    const int h = heights[0];
    QImage out(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        uchar* row = out.scanLine(y);
        const uint8_t* luma = planes[0] + static_cast<size_t>(widths[0]) * y;
        const uint8_t* cb = planes[1] + static_cast<size_t>(widths[1]) * (y / 2);
        const uint8_t* cr = planes[2] + static_cast<size_t>(widths[2]) * (y / 2);
        for (int x = 0; x < w; ++x) {
            const double Y = luma[x];
            const double U = cb[x / 2] - 128.0;
            const double V = cr[x / 2] - 128.0;
            row[4 * x + 0] = static_cast<uchar>(clampByte(Y + 1.402 * V));
            row[4 * x + 1] = static_cast<uchar>(clampByte(Y - 0.344 * U - 0.714 * V));
            row[4 * x + 2] = static_cast<uchar>(clampByte(Y + 1.772 * U));
            row[4 * x + 3] = 255;
        }
    }
    return out;
}

fm::EffectImage LMFFImage::get_yuv_ciimage() const
{
    const AVFrame* f = getFrame();
    if (!f || !isYuv420(f->format) || !f->data[0] || !f->data[1] || !f->data[2] || f->width <= 0
        || f->height <= 0) {
        return {};
    }
    // Into a padded frame: the scaler's vector code may write a little past the last pixel
    // of a row.
    ff::Frame rgba = lm::allocPicture(AV_PIX_FMT_RGBA, f->width, f->height);
    ff::Sws scaler;
    if (!rgba || !scaleFollowingTags(scaler, f, rgba.get())) {
        return {};
    }
    const QImage over(rgba->data[0], rgba->width, rgba->height, rgba->linesize[0], QImage::Format_RGBA8888);
    return fm::EffectImage::fromImage(over.copy());
}

bool LMFFImage::convertColorSpaceToBitmapContext(LMDataImage& image)
{
    if (!image.isImageValid() || !lm::is32BitPacked(image.format())) {
        return false;
    }
    const QByteArray source = image.data();
    // The rows keep the image's stride; the slack after them takes what the scaler's
    // vector code writes past the last row.
    const int stride = image.bytes_per_row();
    const std::size_t bytes = lm::planeBytes(stride, image.height());
    if (bytes == 0) {
        return false;
    }
    QByteArray converted(std::max(qsizetype(bytes), source.size()), '\0');
    // Frames over the two buffers; they borrow the bytes and own nothing.
    ff::Frame src = ff::allocFrame();
    ff::Frame dst = ff::allocFrame();
    src->format = image.format();
    dst->format = AV_PIX_FMT_RGBA;
    src->width = dst->width = image.width();
    src->height = dst->height = image.height();
    src->data[0] = reinterpret_cast<uint8_t*>(const_cast<char*>(source.constData()));
    dst->data[0] = reinterpret_cast<uint8_t*>(converted.data());
    src->linesize[0] = dst->linesize[0] = stride;
    if (!convertFrame(src.get(), dst.get())) {
        return false;
    }
    // The image's bytes are its rows, as before; the slack is not part of them.
    converted.truncate(source.size());
    image.setFormat(AV_PIX_FMT_RGBA);
    image.setData(converted);
    return true;
}

bool LMFFImage::convertFrameTo(AVFrame* dst)
{
    return convertFrame(getFrame(), dst);
}

bool LMFFImage::convertFrame(const AVFrame* src, AVFrame* dst)
{
    return scaleFollowingTags(swscontext_cached, src, dst);
}
