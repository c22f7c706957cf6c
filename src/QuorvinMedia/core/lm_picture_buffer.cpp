/*
 * Works out padded, aligned layouts for picture planes and builds frames on them. pictureLayout
 * does the arithmetic, attachPicture ties a buffer to a frame by that layout, and allocPicture
 * joins the two with a new buffer; makePictureWritable uses allocPicture for its copy. A layout of
 * size 0 stands for failure and is refused before a frame is touched.
 */
#include "QuorvinMedia/core/lm_picture_buffer.h"

#include <climits>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace lm {

namespace {

constexpr std::size_t alignUp(std::size_t n)
{
    return (n + kPictureAlign - 1) / kPictureAlign * kPictureAlign;
}

// The strides av_frame_get_buffer gives at this alignment: the width is rounded up until
// the first plane's stride is a multiple of it (so the other planes' strides keep their
// ratio to it), then every stride is.
bool alignedLinesizes(AVPixelFormat format, int width, std::array<int, 4>& linesize)
{
    int sizes[4] = {};
    // For yuv420p at width 1080, steps 1 to 8 leave the first stride at 1080; step 16 gives 1088,
    // a multiple of 64. The chroma strides are then 544, rounded up below to 576.
    for (int step = 1; step <= kPictureAlign; step += step) {
        if (width > INT_MAX - step || av_image_fill_linesizes(sizes, format, FFALIGN(width, step)) < 0) {
            return false;
        }
        if (sizes[0] % kPictureAlign == 0) {
            break;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (sizes[i] < 0 || sizes[i] > INT_MAX - kPictureAlign) {
            return false;
        }
        linesize[std::size_t(i)] = FFALIGN(sizes[i], kPictureAlign);
    }
    return linesize[0] > 0;
}

} // namespace

PictureLayout pictureLayout(AVPixelFormat format, int width, int height)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (width < 1 || height < 1 || !desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL)
        || av_image_check_size(unsigned(width), unsigned(height), 0, nullptr) < 0) {
        return {};
    }
    PictureLayout layout;
    if (!alignedLinesizes(format, width, layout.linesize)) {
        return {};
    }
    ptrdiff_t strides[4] = {};
    for (int i = 0; i < 4; ++i) {
        strides[i] = layout.linesize[std::size_t(i)];
    }
    size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, format, height, strides) < 0) {
        return {};
    }
    std::size_t total = 0;
    // Each plane starts after the slack of the one before: 1920 x 1080 yuv420p has offsets 0,
    // 2073728 and 2592256, and a total of 3110784.
    for (std::size_t i = 0; i < 4 && sizes[i] > 0; ++i) {
        if (sizes[i] > std::size_t(INT_MAX) - total) {
            return {};
        }
        layout.offset[i] = total;
        total = alignUp(total + sizes[i] + kPicturePadding);
    }
    // Slack and rounding are added after the check in the loop, so the total can still have passed
    // INT_MAX.
    if (total > std::size_t(INT_MAX)) {
        return {};
    }
    layout.format = format;
    layout.width = width;
    layout.height = height;
    layout.size = total;
    return layout;
}

int pictureStride(int rowBytes)
{
    if (rowBytes < 1 || rowBytes > INT_MAX - kPictureAlign) {
        return 0;
    }
    return FFALIGN(rowBytes, kPictureAlign);
}

std::size_t planeBytes(int stride, int rows)
{
    if (stride < 1 || rows < 1) {
        return 0;
    }
    // The product is taken in 64 bits, so it cannot wrap before it is compared with INT_MAX.
    const auto bytes = static_cast<unsigned long long>(stride) * unsigned(rows) + kPicturePadding;
    return bytes > INT_MAX ? 0 : std::size_t(bytes);
}

bool attachPicture(AVFrame& frame, const PictureLayout& layout, ff::BufferRef buffer)
{
    // All checks come before the first write, so a refusal leaves the frame as it was; the buffer,
    // taken by value, is released on return.
    if (!layout.isValid() || !buffer || buffer->size < layout.size || frame.buf[0]) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // Every plane after the first starts past the first's slack; a palette's stride is 0.
        const bool hasPlane = i == 0 || layout.offset[i] > 0;
        frame.data[i] = hasPlane ? buffer->data + layout.offset[i] : nullptr;
        frame.linesize[i] = hasPlane ? layout.linesize[i] : 0;
    }
    // Ownership passes to the frame only after the loop has read buffer->data, as buffer is null
    // from here on.
    frame.buf[0] = buffer.release();
    frame.extended_data = frame.data;
    frame.width = layout.width;
    frame.height = layout.height;
    frame.format = layout.format;
    return true;
}

ff::Frame allocPicture(AVPixelFormat format, int width, int height)
{
    const PictureLayout layout = pictureLayout(format, width, height);
    if (!layout.isValid()) {
        return nullptr;
    }
    ff::Frame frame = ff::allocFrame();
    ff::BufferRef buffer(av_buffer_alloc(layout.size));
    if (!frame || !attachPicture(*frame, layout, std::move(buffer))) {
        return nullptr;
    }
    return frame;
}

bool makePictureWritable(AVFrame& frame)
{
    if (!frame.buf[0]) {
        return false;
    }
    if (av_frame_is_writable(&frame)) {
        return true;
    }
    ff::Frame copy = allocPicture(AVPixelFormat(frame.format), frame.width, frame.height);
    if (!copy || av_frame_copy(copy.get(), &frame) < 0 || av_frame_copy_props(copy.get(), &frame) < 0) {
        return false;
    }
    // The old reference is dropped only once the copy is complete, so a failure above leaves the
    // frame intact. It must go before the move, which overwrites the frame without releasing what
    // it holds.
    av_frame_unref(&frame);
    av_frame_move_ref(&frame, copy.get());
    return true;
}

ff::AvMem<uint8_t> allocPlane(std::size_t size)
{
    return ff::AvMem<uint8_t>(size > 0 ? static_cast<uint8_t*>(av_malloc(size)) : nullptr);
}

} // namespace lm
