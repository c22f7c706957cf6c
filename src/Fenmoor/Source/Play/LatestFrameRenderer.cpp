#include "Fenmoor/Source/Play/LatestFrameRenderer.h"

#include "platform/foundation/Dispatch.h"

std::shared_ptr<LatestFrameRenderer> LatestFrameRenderer::create(
    Render render, Deliver deliver, OperationThreadQueue& queue)
{
    return std::shared_ptr<LatestFrameRenderer>(
        new LatestFrameRenderer(std::move(render), std::move(deliver), queue));
}

LatestFrameRenderer::LatestFrameRenderer(Render render, Deliver deliver, OperationThreadQueue& queue)
    : render_(std::move(render))
    , deliver_(std::move(deliver))
    , queue_(queue)
{ }

void LatestFrameRenderer::request(float seconds)
{
    if (detached_) {
        return;
    }
    ++requests_;
    getImageTime_.store(seconds);
    needFlushCurrentFrameImage_.store(true);
    // One waiting operation is enough: it reads the newest time when its turn comes.
    if (!operationQueued_.exchange(true)) {
        queue_.addOperationWithBlock([self = shared_from_this()] { self->flushCurrentFrameImage(); });
    }
}

void LatestFrameRenderer::detach()
{
    detached_ = true;
}

void LatestFrameRenderer::flushCurrentFrameImage()
{
    // Cleared before the flag is read: a request from now on queues a new operation, so
    // none is lost between this check and the end of the render.
    operationQueued_.store(false);
    if (detached_ || !needFlushCurrentFrameImage_.exchange(false)) {
        return;
    }
    const float seconds = getImageTime_.load();
    const auto started = std::chrono::steady_clock::now();
    std::optional<QImage> image = render_(seconds);
    ++renders_;
    if (const RenderObserver observer = renderObserver_.get()) {
        observer(seconds, std::chrono::steady_clock::now() - started);
    }
    if (!image || detached_) {
        return;
    }
    readyFrame_.set(Frame {std::move(*image), seconds});
    if (!deliveryQueued_.exchange(true)) {
        fm::dispatch::mainQueue([self = shared_from_this()] { self->deliverReadyFrame(); });
    }
}

void LatestFrameRenderer::deliverReadyFrame()
{
    deliveryQueued_.store(false);
    std::optional<Frame> frame
        = readyFrame_.update([](std::optional<Frame>& f) { return std::exchange(f, {}); });
    if (frame && !detached_) {
        deliver_(frame->image, frame->seconds);
    }
}
