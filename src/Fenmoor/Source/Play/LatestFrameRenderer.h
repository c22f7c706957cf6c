#pragma once
// LatestFrameRenderer: the preview's rule for frames: render only the newest requested
// time on the serial work thread, and never let requests or finished frames pile up.
//
// A request stores its time and raises a flag; at most one operation waits on the work
// queue for the preview at any moment. When it runs it takes the flag and renders the
// time stored last, so every request that came in while a slow frame was rendering is
// folded into one: a slow frame is skipped, never queued behind. The finished frame goes
// back to the GUI thread by a queued call (the work thread never waits for the GUI
// thread, and the GUI thread never waits for the work thread); while a delivery is on
// its way a newer frame replaces the one it will hand over.
//
// Threads: request() and detach() from any thread (the GUI thread in practice); the
// render function runs on the work queue, the deliver function on the GUI thread.
// Ownership: shared; each queued operation and delivery holds it, so it outlives its
// owner's last request. After detach() nothing more is rendered or delivered.
// Failure: a render that gives no frame (std::nullopt) delivers nothing; a null QImage
// is a frame (nothing to show) and is delivered.

#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "platform/foundation/Guarded.h"

#include <QImage>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LatestFrameRenderer : public std::enable_shared_from_this<LatestFrameRenderer> {
public:
    // Work thread: the frame at a time, or nothing to deliver.
    using Render = std::function<std::optional<QImage>(float seconds)>;
    // GUI thread: a finished frame and its time.
    using Deliver = std::function<void(const QImage& frame, float seconds)>;
    // Work thread, after each render: its time and how long it took (for measuring).
    using RenderObserver = std::function<void(float seconds, std::chrono::nanoseconds took)>;

    static std::shared_ptr<LatestFrameRenderer> create(
        Render render, Deliver deliver, OperationThreadQueue& queue = OperationThreadQueue::share());

    // flushNewThreadPlayImage: the newest time wins over any request not yet rendered.
    void request(float seconds);
    // Stops rendering and delivering; requests afterwards do nothing.
    void detach();
    void setRenderObserver(RenderObserver observer) { renderObserver_.set(std::move(observer)); }

    // Counters, for tests and the benchmark.
    int requestCount() const { return requests_.load(); }
    int renderCount() const { return renders_.load(); }

private:
    LatestFrameRenderer(Render render, Deliver deliver, OperationThreadQueue& queue);
    // flushCurrentFrameImage, on the work queue.
    void flushCurrentFrameImage();
    // On the GUI thread: hands over the newest finished frame, if any.
    void deliverReadyFrame();

    struct Frame {
        QImage image;
        float seconds = 0.0f;
    };

    const Render render_;
    const Deliver deliver_;
    OperationThreadQueue& queue_;
    std::atomic<bool> needFlushCurrentFrameImage_ {false};
    std::atomic<float> getImageTime_ {0.0f};
    std::atomic<bool> operationQueued_ {false};
    std::atomic<bool> deliveryQueued_ {false};
    std::atomic<bool> detached_ {false};
    std::atomic<int> requests_ {0};
    std::atomic<int> renders_ {0};
    fm::Guarded<std::optional<Frame>> readyFrame_;
    fm::Guarded<RenderObserver> renderObserver_;
};
