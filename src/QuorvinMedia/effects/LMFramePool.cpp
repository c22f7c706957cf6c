#include "QuorvinMedia/effects/LMFramePool.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {
constexpr int kAlign = 32;
}

ff::Frame LMFramePool::frame(int width, int height, AVPixelFormat format)
{
    if (width < 1 || height < 1 || format == AV_PIX_FMT_NONE) {
        return nullptr;
    }
    const int size = av_image_get_buffer_size(format, width, height, kAlign);
    if (size <= 0) {
        return nullptr;
    }
    ff::Frame frame = ff::allocFrame();
    if (!frame) {
        return nullptr;
    }
    {
        std::lock_guard lock(mutex_);
        if (!pool_ || bufferSize_ != size) {
            // Buffers of the old size still out stay valid; the old pool goes with the last.
            pool_.reset(av_buffer_pool_init(size_t(size), av_buffer_alloc));
            bufferSize_ = pool_ ? size : 0;
        }
        if (!pool_) {
            return nullptr;
        }
        frame->buf[0] = av_buffer_pool_get(pool_.get());
    }
    if (!frame->buf[0]) {
        return nullptr;
    }
    if (av_image_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, format, width, height, kAlign)
        < 0) {
        return nullptr;
    }
    frame->width = width;
    frame->height = height;
    frame->format = format;
    return frame;
}
