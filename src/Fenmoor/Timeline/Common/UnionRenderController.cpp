/*
 * Splits a clip's time into a transition part and a motion part and asks the matching renderer for
 * the frame. setupWith comes first, since it prepares both renderers; setupTransitionBackground
 * then hands the transition its pictures, taking the incoming one from the motion renderer at
 * ratio 0. When setupWith makes a new transition renderer, those pictures must be handed over
 * again. The clip is held weakly and its durations are read at each snapshot.
 */
#include "Fenmoor/Timeline/Common/UnionRenderController.h"

#include "Fenmoor/Timeline/Common/MotionEasing.h"
#include "Fenmoor/Timeline/Common/RenderingSize.h"

#include <cmath>

namespace {

// A length that is not a positive number is no length at all.
double lengthOrZero(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

} // namespace

void UnionRenderController::setupWith(
    const std::shared_ptr<PhotoLineItem>& clip, const QSizeF& size, int32_t type)
{
    // Compared before szDisplaySize_ is overwritten; afterwards the sizes would match and a motion
    // renderer of the old size would be kept.
    const bool sameSize = size == szDisplaySize_;
    oPhotoLineItem_ = clip;
    szDisplaySize_ = size;
    enumRenderType_ = type;
    if (!clip) {
        // The size just stored survives clear(), but the missing motion renderer makes the next
        // setupWith build one even at the same size.
        clear();
        return;
    }
    const QVariantMap motionInfo = withRenderingSize(clip->motionRenderInfoDic(), size);
    const QVariantMap transitionInfo = withRenderingSize(clip->transitionRenderInfoDic(), size);
    if (!sameSize || !oMotionRenderer_) {
        oMotionRenderer_ = MotionRenderer::motionRenderWithInformation(motionInfo);
    }
    if (!clip->isTransitionUsed()) {
        oTransitionRenderer_.reset();
    } else if (!disableTransition_) {
        oTransitionRenderer_ = oRenderController_ ? TransitionRenderer::withRenderer(
                                   oRenderController_->transitionRenderWithInformation(transitionInfo))
                                                  : nullptr;
    }
    oMotionRenderer_->setupWith(clip, type);
}

void UnionRenderController::setupTransitionBackground(
    const fm::EffectImage& background, const fm::EffectImage& imageA)
{
    if (!oTransitionRenderer_) {
        return;
    }
    // The incoming picture is the first frame of what follows.
    oTransitionRenderer_->setupImages(background, imageA,
        oMotionRenderer_ ? oMotionRenderer_->snapshotCIImageAtTime(0.0) : fm::EffectImage());
}

double UnionRenderController::motionRatioAt(const MotionItem& motion, double m)
{
    const double duration = lengthOrZero(motion.dDuration());
    if (duration <= 0) {
        return 1.0;
    }
    // An eased time of 1 s in a 4 s motion gives 0.25; the check above keeps the divisor positive.
    return MotionEasing::computeTimeFor(motion, m) / duration;
}

fm::EffectImage UnionRenderController::snapshotImageAtTime(double seconds)
{
    const auto clip = oPhotoLineItem_.lock();
    if (!clip || !oMotionRenderer_) {
        return {};
    }
    const double transition = lengthOrZero(clip->transitionDuration());
    // With a 1.5 s transition, t = 0.6 gives the ratio 0.4, and t = 1.5 already belongs to the
    // motion at m = 0. Without a transition renderer this span yields a null image, not the
    // motion.
    if (seconds < transition) {
        return oTransitionRenderer_ ? oTransitionRenderer_->snapshotCIImageAtTime(seconds / transition)
                                    : fm::EffectImage();
    }
    const double m = seconds - transition;
    // A video needs its picture for moment m loaded before the motion is drawn below. Its time
    // counts from the end of the transition.
    if (clip->enumPhotoLineType() == PhotoLineItem::kPhotoLineVideo) {
        oMotionRenderer_->updateVideoFrameAtTime(m, clip, enumRenderType_);
    }
    const auto motion = clip->oMotionItem();
    return oMotionRenderer_->snapshotCIImageAtTime(motion ? motionRatioAt(*motion, m) : 1.0);
}

void UnionRenderController::clear()
{
    oPhotoLineItem_.reset();
    oMotionRenderer_.reset();
    oTransitionRenderer_.reset();
}

void UnionRenderController::updateTransitionSharpenFlag(bool on)
{
    // The flag lives in the transition renderer, so one newly made by setupWith starts at false
    // again.
    if (oTransitionRenderer_) {
        oTransitionRenderer_->setBBeSharpen(on);
    }
}
