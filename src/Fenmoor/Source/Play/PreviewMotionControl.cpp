#include "Fenmoor/Source/Play/PreviewMotionControl.h"

#include "Fenmoor/Source/Play/TimelineFrameRoad.h"
#include "QuorvinMedia/core/lm_time.h"
#include "platform/foundation/SharedState.h"

PreviewMotionControl::PreviewMotionControl(std::shared_ptr<const RenderController> renderController)
    : renderController_(
        renderController ? std::move(renderController) : fm::SharedState::instance().g_renderController.get())
{
    unionRenderController_.setDisableTransition(true);
    unionRenderController_.setORenderController(renderController_.get());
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
        unionRenderController_.clear();
        return;
    }
    playStartTime_ = clip->isTransitionUsed() ? static_cast<float>(clip->transitionDuration()) : 0.0f;
    playEndTime_ = static_cast<float>(clip->renderDuration());
    unionRenderController_.setupWith(clip, fm::SharedState::instance().g_exportSize.get(), 0);
    unionRenderController_.setupTransitionBackground({}, {});
}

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
    return unionRenderController_.snapshotImageAtTime(seconds);
}

void PreviewMotionControl::playProcess()
{
    // A tick already queued when the preview stopped must neither draw nor end it again.
    if (!timerPlay_.isActive()) {
        return;
    }
    const uint64_t elapsed = lm_wall_absolute_time() - startTimeMach_;
    const auto t = static_cast<float>(playStartTime_ + static_cast<double>(elapsed) / 1e9);
    if (t >= playEndTime_ - kEndMargin) {
        stop();
        if (delegate_) {
            delegate_->previewTheMotionEnd();
        }
        return;
    }
    if (delegate_) {
        delegate_->showPlayImage(
            TimelineFrameRoad::rasterise(getImageForTime(t), fm::SharedState::instance().g_exportSize.get()));
    }
}
