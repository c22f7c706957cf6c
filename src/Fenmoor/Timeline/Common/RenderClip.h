#pragma once
// RenderClip: what the renderers and render controllers read of one clip of the photo
// track (a photo, a video or a text card): its render-information dictionaries, its
// durations, its settings objects and the pictures of the clip image pipeline.
//
// The clip model implements it; tests implement it with fakes. Render code holds clips
// through std::weak_ptr and never keeps them alive: the timeline owns them.
//
// Threads: the settings are written on the GUI thread and read here on the serial work
// thread; implementations make each read whole (the settings objects are atomics and
// Guarded values). The picture requests run on the thread that renders.
//
// Failure: a picture request returns a null fm::EffectImage when there is nothing to
// show (a missing file, a kind without pictures); a missing settings object is null.

#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Motion/MotionStatusItem.h"
#include "Fenmoor/Timeline/Edit/MaskItem.h"
#include "platform/image/EffectImage.h"

#include <QSizeF>
#include <QVariantMap>

#include <memory>

class RenderClip {
public:
    virtual ~RenderClip() = default;

    // {"QuartzType": "QuartzType_Motion", ...} and {"QuartzType": "QuartzType_Transition",
    // "QuartzName": ...}: fresh copies the caller may extend.
    virtual QVariantMap motionRenderInfoDic() const = 0;
    virtual QVariantMap transitionRenderInfoDic() const = 0;
    virtual bool isTransitionUsed() const = 0;
    // Seconds; 0 when the transition is not used.
    virtual double transitionDuration() const = 0;
    // The motion item's duration, seconds.
    virtual double motionDuration() const = 0;
    // 0 for a still photo; the movie's length for a video clip.
    virtual double videoLength() const = 0;
    // True exactly for a video clip: its picture changes with time.
    virtual bool isVideoClip() const = 0;

    virtual std::shared_ptr<MotionItem> oMotionItem() const = 0;
    virtual std::shared_ptr<MotionStatusItem> oMotionStatusItem() const = 0;
    virtual std::shared_ptr<MaskItem> oMaskItem() const = 0;
    bool isMasked() const
    {
        const auto mask = oMaskItem();
        return mask && mask->isMasked();
    }

    // Inside a slideshow block: true keeps the picture's proportions on its background,
    // false crops it to fill the slot.
    virtual void setBKeepStandardRatio(bool keep) = 0;

    // The pan-and-zoom pictures (rotated and filtered, not cropped) and the slideshow-slot
    // pictures (cropped and fitted to the slot), at `seconds` into the clip, reduced to no
    // less than `size`: from the full source for export, from the small copy for preview.
    virtual fm::EffectImage sourceMotionCIImageAtTime(double seconds, const QSizeF& size) = 0;
    virtual fm::EffectImage smallMotionCIImageAtTime(double seconds, const QSizeF& size) = 0;
    virtual fm::EffectImage sourceSlideshowCIImageAtTime(double seconds, const QSizeF& size) = 0;
    virtual fm::EffectImage smallSlideshowCIImageAtTime(double seconds, const QSizeF& size) = 0;
};
