/*
 * Plays one clip's motion on a timer and gives the delegate finished frames until the clip's end
 * time. A tick asks for a frame only when none is pending; the frame is rendered on a global
 * queue, returned to the main queue, and followed at once by a request for the next.
 * bRenderPending_ keeps this to one render at a time. setPlayData() must come before play(), since
 * it sets the time range and the clip.
 */
#include "Fenmoor/Source/Play/PreviewMotionControl.h"

#include "Fenmoor/Source/Play/TimelineFrameRoad.h"
#include "QuorvinMedia/core/lm_time.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/SharedState.h"

PreviewMotionControl::PreviewMotionControl(std::shared_ptr<const RenderController> renderController)
    : renderController_(
        renderController ? std::move(renderController) : fm::SharedState::instance().g_renderController.get())
    , unionRenderController_(std::make_shared<UnionRenderController>())
    , self_(std::make_shared<PreviewMotionControl*>(this))
{
    unionRenderController_->setDisableTransition(true);
    // Passed as a raw pointer, so renderController_ has to stay alive as long as the union
    // controller may render.
    unionRenderController_->setORenderController(renderController_.get());
    timerPlay_.setInterval(kTickIntervalMs);
    timerPlay_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timerPlay_, &QTimer::timeout, &timerPlay_, [this] { playProcess(); });
}

PreviewMotionControl::~PreviewMotionControl()
{
    timerPlay_.stop();
}

void PreviewMotionControl::setPlayData(const std::shared_ptr<PhotoLineItem>& clip)
{
    if (!clip) {
        playStartTime_ = playEndTime_ = 0.0f;
        unionRenderController_->clear();
        return;
    }
    // A clip with a 1 s transition and a render duration of 4 s plays from 1 s to 4 s, leaving the
    // transition out.
    playStartTime_ = clip->isTransitionUsed() ? static_cast<float>(clip->transitionDuration()) : 0.0f;
    playEndTime_ = static_cast<float>(clip->renderDuration());
    unionRenderController_->setupWith(clip, fm::SharedState::instance().g_exportSize.get(), 0);
    unionRenderController_->setupTransitionBackground({}, {});
}

// Starts at playStartTime_ each time; there is no resuming after stop().
void PreviewMotionControl::play()
{
    startTimeMach_ = lm_wall_absolute_time();
    timerPlay_.start();
}

void PreviewMotionControl::stop()
{
    timerPlay_.stop();
}

fm::EffectImage PreviewMotionControl::getImageForTime(float seconds)
{
    return unionRenderController_->snapshotImageAtTime(seconds);
}

void PreviewMotionControl::playProcess()
{
    // A tick already queued when the preview stopped must neither draw nor end it again.
    if (!timerPlay_.isActive()) {
        return;
    }
    float t = 0.0f;
    // The end is tested first, so a slow render cannot delay it. When it is reached, the short
    // circuit also keeps the members after it from being read, as the delegate may have let this
    // object go.
    if (reachedEnd(t) || bRenderPending_ || !delegate_) {
        return; // a frame being made comes first
    }
    requestFrame(t);
}

bool PreviewMotionControl::reachedEnd(float& t)
{
    const uint64_t elapsed = lm_wall_absolute_time() - startTimeMach_;
    t = static_cast<float>(playStartTime_ + static_cast<double>(elapsed) / 1e9);
    if (t < playEndTime_ - kEndMargin) {
        return false;
    }
    // Stopped before the delegate hears of the end, so a tick already queued returns early and the
    // delegate is free to call play() again. Nothing after that call may touch a member.
    stop();
    if (delegate_) {
        delegate_->previewTheMotionEnd();
    }
    return true;
}

void PreviewMotionControl::requestFrame(float t)
{
    bRenderPending_ = true;
    // The weak pointer expires with this object, so a frame finishing later is dropped. The render
    // itself holds shared pointers to both controllers and needs nothing from this object.
    std::weak_ptr<PreviewMotionControl*> self = self_;
    fm::dispatch::globalQueue([render = unionRenderController_, catalogue = renderController_, t,
                                  size = fm::SharedState::instance().g_exportSize.get(), self] {
        (void)catalogue; // the controller borrows it
        const QImage frame = TimelineFrameRoad::rasterise(render->snapshotImageAtTime(t), size);
        fm::dispatch::mainQueue([frame, self] {
            if (const auto alive = self.lock()) {
                (*alive)->frameRendered(frame);
            }
        });
    });
}

void PreviewMotionControl::frameRendered(const QImage& frame)
{
    // Cleared even when the preview has stopped; otherwise the next play() would never request a
    // frame.
    bRenderPending_ = false;
    if (!timerPlay_.isActive() || !delegate_) {
        return;
    }
    const std::weak_ptr<PreviewMotionControl*> self = self_;
    delegate_->showPlayImage(frame);
    // The delegate may have let this object go, or stopped it.
    if (self.expired() || !timerPlay_.isActive()) {
        return;
    }
    float t = 0.0f;
    if (!reachedEnd(t)) {
        requestFrame(t);
    }
}
