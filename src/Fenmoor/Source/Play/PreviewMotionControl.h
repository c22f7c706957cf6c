#pragma once
// PreviewMotionControl: the motion and crop editor's preview of one clip's pan and zoom,
// from its own 0.02 s timer and its own clip controller, without the clip's transition.
// It plays from the end of the transition and stops 0.1 s before the clip's end,
// telling the editor once (previewTheMotionEnd); stop() ends it early without telling.
// The frame at the clock's time is rendered on the global queue, one at a time: a tick
// that comes while a frame is being made asks for none, and a frame that comes back
// asks at once for the next (so the GUI thread never waits on a decode, and frames
// follow as fast as they are made). The editor makes a new one for each preview.
//
// Threads: GUI thread, except the frame renders: one at a time on the global queue, each
// handed the controller by the GUI thread and giving it back with its frame by a queued
// call.
// Ownership: owns its controller (shared with a render still running, which also keeps
// the catalogue alive) and timer; shares the template catalogue (g_renderController when
// it was made); the clip is not kept alive; the delegate is not owned. The delegate may
// destroy this object inside previewTheMotionEnd() or showPlayImage(); a frame that comes
// back after that, or after stop(), is dropped.
// Failure: a missing clip or renderer shows null pictures.

#include "Fenmoor/Timeline/Common/EditorServices.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/UnionRenderController.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"

#include <QTimer>
#include <cstdint>
#include <memory>

class PreviewMotionControl {
public:
    static constexpr int kTickIntervalMs = 20;
    // The preview ends this long before the clip does.
    static constexpr float kEndMargin = 0.1f;

    explicit PreviewMotionControl(std::shared_ptr<const RenderController> renderController = {});
    ~PreviewMotionControl();
    PreviewMotionControl(const PreviewMotionControl&) = delete;
    PreviewMotionControl& operator=(const PreviewMotionControl&) = delete;

    void setDelegate(PreviewMotionControlDelegate* delegate) { delegate_ = delegate; }
    // The clip to preview, set up at the output size with preview pictures.
    void setPlayData(const std::shared_ptr<PhotoLineItem>& clip);
    void play();
    void stop();
    // The clip's picture at seconds from its start.
    fm::EffectImage getImageForTime(float seconds);
    // One tick: the picture at the clock's time, or the end.
    void playProcess();

    float playStartTime() const { return playStartTime_; }
    float playEndTime() const { return playEndTime_; }
    bool isPlaying() const { return timerPlay_.isActive(); }
    UnionRenderController& unionRenderController() { return *unionRenderController_; }

private:
    // The clock's time now; true (and the end told) when the preview has ended.
    bool reachedEnd(float& t);
    void requestFrame(float t);
    void frameRendered(const QImage& frame);

    const std::shared_ptr<const RenderController> renderController_;
    std::shared_ptr<UnionRenderController> unionRenderController_;
    // Lives as long as this object; a frame coming back checks it on the GUI thread.
    std::shared_ptr<PreviewMotionControl*> self_;
    bool bRenderPending_ = false;
    QTimer timerPlay_;
    float playStartTime_ = 0.0f;
    float playEndTime_ = 0.0f;
    uint64_t startTimeMach_ = 0;
    PreviewMotionControlDelegate* delegate_ = nullptr;
};
