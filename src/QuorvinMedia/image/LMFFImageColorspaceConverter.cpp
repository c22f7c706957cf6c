/*
 * Converts pictures into one reusable output frame, either through RgbToYuv420 or through a cached
 * swscale context. convertBytes and convertContext wrap the caller's memory in a temporary AVFrame
 * without copying pixels and pass it to convertFrame, which does the actual writing.
 * setOutputFormat has to give a size first, because prepareOutput allocates the planes on demand
 * from the stored format. The frame, the scaler and the drawing surface persist between calls
 * without any locking.
 */
#include "QuorvinMedia/image/LMFFImageColorspaceConverter.h"

#include "QuorvinMedia/core/lm_picture_buffer.h"
#include "QuorvinMedia/image/LMImageSupport.h"
#include "QuorvinMedia/image/RgbToYuv420.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

LMFFImageColorspaceConverter::LMFFImageColorspaceConverter()
    : outputFrame_(ff::allocFrame())
{
    outputFormat_.pix_fmt = AV_PIX_FMT_RGBA;
}

void LMFFImageColorspaceConverter::setOutputFormat(const LMFFVideoFormat& format)
{
    const bool sizeChanged = format.width != outputFormat_.width || format.height != outputFormat_.height;
    if (sizeChanged || format.pix_fmt != outputFormat_.pix_fmt) {
        // Planes sized for the old picture would overflow on the next conversion.
        dropOutput();
    }
    if (sizeChanged) {
        // The surface is RGBX whatever the output format, so a change of pixel format alone keeps
        // it.
        cgcontext_ = QImage();
    }
    outputFormat_ = format;
}

void LMFFImageColorspaceConverter::dropOutput()
{
    if (outputFrame_) {
        // Gives up only this frame's reference; a consumer that took its own keeps the old planes.
        av_frame_unref(outputFrame_.get());
    }
    swscontext_.reset();
}

LMVideoColour LMFFImageColorspaceConverter::outputColour() const
{
    // A colour that was set survives setOutputFormat, while the fallback is worked out anew from
    // the current format and height.
    return outputColour_.value_or(
        lm::outputColour(AVPixelFormat(outputFormat_.pix_fmt), outputFormat_.height));
}

bool LMFFImageColorspaceConverter::isOutputEmpty() const
{
    return !outputFrame_ || !outputFrame_->data[0];
}

// Makes sure the output has planes that may be written. Existing planes are not compared with
// outputFormat_ here: setOutputFormat drops them on a change, and convertedContext checks a frame
// before putting it in. Any new way of setting outputFrame_ must keep that match.
bool LMFFImageColorspaceConverter::prepareOutput()
{
    AVFrame* out = outputFrame_.get();
    if (!out) {
        return false;
    }
    const auto fmt = AVPixelFormat(outputFormat_.pix_fmt);
    if (isOutputEmpty()) {
        if (outputFormat_.width <= 0 || outputFormat_.height <= 0 || !av_pix_fmt_desc_get(fmt)) {
            return false;
        }
        const lm::PictureLayout layout = lm::pictureLayout(fmt, outputFormat_.width, outputFormat_.height);
        av_frame_unref(out);
        return layout.isValid()
            && lm::attachPicture(*out, layout, ff::BufferRef(av_buffer_alloc(layout.size)));
    }
    // A consumer may still hold the last picture; write the next one elsewhere.
    return lm::makePictureWritable(*out);
}

bool LMFFImageColorspaceConverter::convertFrame(const AVFrame* source)
{
    if (!prepareOutput()) {
        return false;
    }
    // The output frame itself is refused as a source, since the scaler would read pixels it is
    // overwriting.
    if (!source || source == outputFrame_.get() || !source->data[0] || source->width < 1
        || source->height < 1) {
        return false;
    }
    const auto srcFmt = AVPixelFormat(source->format);
    if (!sws_isSupportedInput(srcFmt)) {
        return false;
    }
    AVFrame* out = outputFrame_.get();
    const LMVideoColour colour = outputColour();
    // Tagged before the paths split: RgbToYuv420::convert receives only the two frames, so the
    // output colour has to be on the frame by then.
    lm::tagFrame(*out, colour);
    // Every exported frame takes this way: the scaler's result, in row bands on all cores.
    if (RgbToYuv420::handles(*source, *out)) {
        return RgbToYuv420::convert(*source, *out);
    }
    // Bilinear, plus full-resolution chroma and exact rounding: without them YUV to RGB
    // is off by up to 3 levels on smooth gradients.
    constexpr int kFlags = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
    // sws_getCachedContext returns the old context when the parameters match, and otherwise frees
    // it and makes a new one. release hands over ownership first, so the old context is not freed
    // twice.
    swscontext_.reset(sws_getCachedContext(swscontext_.release(), source->width, source->height, srcFmt,
        out->width, out->height, AVPixelFormat(out->format), kFlags, nullptr, nullptr, nullptr));
    if (!swscontext_) {
        return false;
    }
    // Repeated for each frame, because a reused context may still carry the colour of the previous
    // source.
    lm::applyColour(swscontext_.get(), lm::sourceColour(*source), colour);
    // sws_scale returns the number of rows written, so zero or a negative value means failure.
    return sws_scale(
               swscontext_.get(), source->data, source->linesize, 0, source->height, out->data, out->linesize)
        > 0;
}

bool LMFFImageColorspaceConverter::convertBytes(const uint8_t* bytes, size_t size, AVPixelFormat format)
{
    const int w = outputFormat_.width;
    const int h = outputFormat_.height;
    if (!bytes || w <= 0 || h <= 0) {
        return false;
    }
    // Alignment 1 means rows without padding: a 4 x 2 RGBA picture needs 32 bytes, so 31 are
    // refused.
    const int needed = av_image_get_buffer_size(format, w, h, 1);
    if (needed < 0 || size_t(needed) > size) {
        return false;
    }
    ff::Frame source = ff::allocFrame();
    if (!source) {
        return false;
    }
    // Only points the planes into the caller's bytes. The frame owns no buffer, so freeing it
    // leaves them alone, and they need to stay valid only until this call returns.
    if (av_image_fill_arrays(source->data, source->linesize, bytes, format, w, h, 1) < 0) {
        return false;
    }
    // av_image_fill_arrays sets just the pointers and strides; convertFrame reads the size and
    // format from these fields.
    source->width = w;
    source->height = h;
    source->format = format;
    return convertFrame(source.get());
}

bool LMFFImageColorspaceConverter::convertContext(const QImage& context)
{
    const int w = outputFormat_.width;
    const int h = outputFormat_.height;
    const AVPixelFormat fmt = lm::pixFmtForQImage(context.format());
    // 32-bit depth is checked along with the format, and the stride must hold w pixels of 4 bytes,
    // so each row read stays inside the surface.
    if (w <= 0 || h <= 0 || context.isNull() || context.depth() != 32 || fmt == AV_PIX_FMT_NONE
        || context.width() < w || context.height() < h || context.bytesPerLine() < 4 * qsizetype(w)) {
        return false;
    }
    ff::Frame source = ff::allocFrame();
    if (!source) {
        return false;
    }
    // Rows are read with the surface's own stride, so a wider surface gives its
    // top-left corner rather than sheared rows.
    source->data[0] = const_cast<uint8_t*>(context.constBits());
    source->linesize[0] = int(context.bytesPerLine());
    // The output size, not the surface's, so nothing is scaled: a 1920 x 1080 surface with a 1280
    // x 720 output gives its top-left 1280 x 720 pixels.
    source->width = w;
    source->height = h;
    source->format = fmt;
    return convertFrame(source.get());
}

ff::Frame LMFFImageColorspaceConverter::convertedContext(
    const QImage& context, const LMFFVideoFormat& format, const LMVideoColour& colour, ff::Frame into)
{
    LMFFImageColorspaceConverter converter;
    converter.setOutputFormat(format);
    converter.setOutputColour(colour);
    // The frame must match exactly, as prepareOutput would use its planes as they are. A frame
    // that does not qualify is freed on return.
    if (into && into->data[0] && into->width == format.width && into->height == format.height
        && into->format == format.pix_fmt && av_frame_is_writable(into.get())) {
        converter.outputFrame_ = std::move(into);
    }
    if (!converter.convertContext(context)) {
        return {};
    }
    // The converter and its frame end with this function; a second frame holding its own reference
    // keeps the planes alive for the caller.
    ff::Frame frame = ff::allocFrame();
    if (!frame || av_frame_ref(frame.get(), converter.outputFrame()) < 0) {
        return {};
    }
    return frame;
}

QImage LMFFImageColorspaceConverter::createCGContext() const
{
    if (outputFormat_.width <= 0 || outputFormat_.height <= 0) {
        return {};
    }
    // The scaler reads the surface, and past its last row.
    QImage context
        = lm::paddedImage(QSize(outputFormat_.width, outputFormat_.height), QImage::Format_RGBX8888);
    // paddedImage leaves its pixels uninitialised, and convertImage may draw an image with
    // transparent parts over them.
    if (!context.isNull()) {
        context.fill(Qt::black);
    }
    return context;
}

QImage& LMFFImageColorspaceConverter::createContext()
{
    // A failed allocation leaves the surface null, so the next call tries again.
    if (cgcontext_.isNull()) {
        cgcontext_ = createCGContext();
    }
    return cgcontext_;
}

namespace {

// Runs when the last copy of the image goes, possibly after the converter has. It drops one
// reference, and the pixels are freed only if no other is left.
void releaseFrameBuffer(void* info)
{
    auto* buf = static_cast<AVBufferRef*>(info);
    av_buffer_unref(&buf);
}

} // namespace

QImage LMFFImageColorspaceConverter::outputImage() const
{
    // Without a refcounted buffer there would be nothing to keep the pixels alive for the image.
    if (isOutputEmpty() || !outputFrame_->buf[0]) {
        return {};
    }
    QImage::Format qfmt = QImage::Format_Invalid;
    switch (outputFrame_->format) {
    case AV_PIX_FMT_RGBA:
        qfmt = QImage::Format_RGBA8888;
        break;
    case AV_PIX_FMT_BGRA:
        qfmt = QImage::Format_ARGB32;
        break;
    case AV_PIX_FMT_RGB0:
        qfmt = QImage::Format_RGBX8888;
        break;
    default:
        return {};
    }
    // The extra reference also marks the buffer as shared, so the next conversion writes elsewhere
    // and the image keeps its picture.
    AVBufferRef* keep = av_buffer_ref(outputFrame_->buf[0]);
    if (!keep) {
        return {};
    }
    // Read-only: drawing on the image must not change the frame the encoder reads.
    QImage image(static_cast<const uchar*>(outputFrame_->data[0]), outputFrame_->width, outputFrame_->height,
        outputFrame_->linesize[0], qfmt, releaseFrameBuffer, keep);
    // A null image never runs the cleanup function, so the reference has to be dropped here or it
    // would leak.
    if (image.isNull()) {
        av_buffer_unref(&keep);
    }
    return image;
}
