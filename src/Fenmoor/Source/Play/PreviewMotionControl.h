#pragma once
// PreviewMotionControl: the motion and crop editor's preview of one clip's pan and zoom,
// rendered on the GUI thread from its own 0.02 s timer and its own clip controller,
// without the clip's transition. It plays from the end of the transition and stops
// 0.1 s before the clip's end, telling the editor once (previewTheMotionEnd); stop()
// ends it early without telling. The editor makes a new one for each preview.
//
// Threads: GUI thread only.
// Ownership: owns its controller and timer; shares the template catalogue
// (g_renderController when it was made); the clip is not kept alive; the delegate is not
// owned. The delegate may destroy this object inside previewTheMotionEnd().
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
    UnionRenderController& unionRenderController() { return unionRenderController_; }

private:
    const std::shared_ptr<const RenderController> renderController_;
    UnionRenderController unionRenderController_;
    QTimer timerPlay_;
    float playStartTime_ = 0.0f;
    float playEndTime_ = 0.0f;
    uint64_t startTimeMach_ = 0;
    PreviewMotionControlDelegate* delegate_ = nullptr;
};
