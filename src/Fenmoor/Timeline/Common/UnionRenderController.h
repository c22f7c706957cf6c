#pragma once
// UnionRenderController: the frame of one photo or video clip of the photo track at a
// time t from the clip's start: its transition for the first T seconds (T its transition
// length), then its pan-and-zoom with eased timing (MotionEasing).
//
// The transition runs from the picture handed to setupTransitionBackground() (the last
// frame of what comes before; black when nothing does) to the clip's first framing.
//
// Threads: one thread at a time: the serial work thread for preview and export, or the
// GUI thread for the motion editor's own controller. Ownership: the clip is not kept
// alive (weak); the template factory is borrowed and must outlive the controller (null:
// no transition is made). Failure: null snapshots without a clip or without a renderer;
// a clip whose motion lasts 0 (or not a number) shows its end framing.

#include "Fenmoor/Timeline/Common/MotionRenderer.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/TransitionRenderer.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/image/EffectImage.h"

#include <QSizeF>

#include <cstdint>
#include <memory>

class UnionRenderController {
public:
    UnionRenderController() = default;
    ~UnionRenderController() = default;
    UnionRenderController(const UnionRenderController&) = delete;
    UnionRenderController& operator=(const UnionRenderController&) = delete;

    const RenderController* oRenderController() const { return oRenderController_; }
    void setORenderController(const RenderController* factory) { oRenderController_ = factory; }
    bool disableTransition() const { return disableTransition_; }
    void setDisableTransition(bool disable) { disableTransition_ = disable; }

    // setupWith:Size:Type: the clip, the output size, the render type (0 preview, 1
    // export). The motion renderer is kept while the size stays.
    void setupWith(const std::shared_ptr<PhotoLineItem>& clip, const QSizeF& size, int32_t type);
    // setupTransitionBackground:ImageA: the transition's background and outgoing picture
    // (null: black the size of the incoming one).
    void setupTransitionBackground(const fm::EffectImage& background, const fm::EffectImage& imageA);
    // snapshotImageAtTime: seconds from the clip's start, transition included.
    fm::EffectImage snapshotImageAtTime(double seconds);
    void clear();
    void updateTransitionSharpenFlag(bool on);

    // The motion ratio 0..1 at m seconds into the motion: the eased time over the
    // duration; 1 (the end framing) when the duration is not a positive number.
    static double motionRatioAt(const MotionItem& motion, double m);

    std::shared_ptr<PhotoLineItem> oPhotoLineItem() const { return oPhotoLineItem_.lock(); }
    QSizeF szDisplaySize() const { return szDisplaySize_; }
    int32_t enumRenderType() const { return enumRenderType_; }
    MotionRenderer* oMotionRenderer() const { return oMotionRenderer_.get(); }
    TransitionRenderer* oTransitionRenderer() const { return oTransitionRenderer_.get(); }

private:
    QSizeF szDisplaySize_;
    int32_t enumRenderType_ = 0;
    const RenderController* oRenderController_ = nullptr;
    std::weak_ptr<PhotoLineItem> oPhotoLineItem_;
    std::unique_ptr<MotionRenderer> oMotionRenderer_;
    std::unique_ptr<TransitionRenderer> oTransitionRenderer_;
    bool disableTransition_ = false;
};
