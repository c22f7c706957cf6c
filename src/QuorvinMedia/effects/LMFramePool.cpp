/*
 * Hands out frames backed by pooled buffers of a single byte size, replacing the pool whenever a
 * request needs another size.
 */
#include "QuorvinMedia/effects/LMFramePool.h"

#include "QuorvinMedia/core/lm_picture_buffer.h"

ff::Frame LMFramePool::frame(int width, int height, AVPixelFormat format)
{
    const lm::PictureLayout layout = lm::pictureLayout(format, width, height);
    if (!layout.isValid()) {
        return nullptr;
    }
    ff::Frame frame = ff::allocFrame();
    if (!frame) {
        return nullptr;
    }
    ff::BufferRef buffer;
    {
        std::lock_guard lock(mutex_);
        // Only the byte size is compared, so formats or dimensions whose layouts need equally many
        // bytes share a pool.
        if (!pool_ || bufferSize_ != layout.size) {
            // Buffers of the old size still out stay valid; the old pool goes with the last.
            pool_.reset(av_buffer_pool_init(layout.size, av_buffer_alloc));
            bufferSize_ = pool_ ? layout.size : 0;
        }
        if (!pool_) {
            return nullptr;
        }
        buffer.reset(av_buffer_pool_get(pool_.get()));
    }
    if (!lm::attachPicture(*frame, layout, std::move(buffer))) {
        return nullptr;
    }
    return frame;
}
