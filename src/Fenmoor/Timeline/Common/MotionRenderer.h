#pragma once
// MotionRenderer: the pan-and-zoom of one photo or video clip at the output size, with
// no template: the clip's picture scaled and moved between a start and an end state,
// masked, laid on black and sharpened.
//
// Set-up takes the clip's motion picture (render type 0: the small picture at the
// output size; 1, while exporting: the full source at 1.2 times the output size, so a
// zoom keeps its detail), its mask and its two states. The picture is made ready once per
// clip (MotionSourceLevels): every frame samples that prepared picture with an exact
// sub-pixel transform, so a slow pan glides and a slow zoom does not shimmer. An export's
// set-up (type 1) lets the picture itself go once the levels are made: its framing is
// not changed afterwards (setupMotionStatusStart would then find no picture). A video
// clip replaces its picture with the frame of the moment before each snapshot; the zoom
// and centres found at set-up stay.
//
// Threads: one thread at a time (the serial work thread, or the GUI thread for the
// motion editor's own preview). Ownership: the clip is not kept alive (weak); snapshots
// are values the caller keeps. Failure: without a picture or with an output smaller than
// 1 x 1 a snapshot is null; a mask on an output below 1 x 1 is ignored. A zoom below
// kMinZoomRatio (0 or negative) is taken as kMinZoomRatio, one that is not a finite
// number as 1; centres that are not finite as 0.

#include "Fenmoor/Motion/MotionStatus.h"
#include "Fenmoor/Timeline/Common/MotionSourceLevels.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "platform/image/EffectImage.h"

#include <QPointF>
#include <QSizeF>
#include <QVariantMap>

#include <cstdint>
#include <memory>

class MotionRenderer {
public:
    // The smallest zoom a state may ask for: zoom 0 would mean an infinitely large picture.
    static constexpr double kMinZoomRatio = 0.01;
    static constexpr double kSourceScale = 1.2;
    static constexpr double kSharpness = 0.4;
    // The largest prepared level, in output frames: enough for a zoom to 0.8 of a picture
    // made at the output's size before a frame has to enlarge the level.
    static constexpr double kLevelBudget = 3.0;

    // motionRenderWithInformation: a renderer of "RenderingWidth" x "RenderingHeight".
    static std::unique_ptr<MotionRenderer> motionRenderWithInformation(const QVariantMap& information);

    MotionRenderer();

    QSizeF szDisplaySize() const { return szDisplaySize_; }
    void setSzDisplaySize(const QSizeF& size) { szDisplaySize_ = size; }
    const fm::EffectImage& cimgDisplayImage() const { return cimgDisplayImage_; }
    QSizeF szImageSize() const { return szImageSize_; }
    const fm::EffectImage& cimgMaskImage() const { return cimgMaskImage_; }
    double dDuration() const { return dDuration_; }
    QPointF pntCenterStart() const { return pntCenterStart_; }
    QPointF pntCenterEnd() const { return pntCenterEnd_; }
    double dImageZoomStart() const { return dImageZoomStart_; }
    double dImageZoomEnd() const { return dImageZoomEnd_; }

    // setupWith:Type: the clip's picture at time 0, its mask, duration and states.
    void setupWith(const std::shared_ptr<PhotoLineItem>& clip, int32_t type);
    // updateVideoFrameAtTime:With:Type: the picture becomes the clip's frame at `seconds`.
    void updateVideoFrameAtTime(double seconds, const std::shared_ptr<PhotoLineItem>& clip, int32_t type);
    // snapshotCIImageAtTime: the frame at an (already eased) ratio of the motion; a ratio
    // below 0 or NaN gives the start framing, above 1 the end framing.
    fm::EffectImage snapshotCIImageAtTime(double ratio);

    void makeMaskImageWith(const PhotoLineItem& clip);
    void setupMotionStatusStart(const _MotionStatus_& start, const _MotionStatus_& end, bool small);
    QPointF centerForRatio(double ratio) const;
    double imageZoomForRatio(double ratio) const;
    // The scale at which the picture just covers the output; 0 without a picture.
    double preResizeRatio() const;

    // Back to empty: no picture, no mask, centres (0, 0), zooms and duration 0.
    void clear();

    // The picture drawn directly, for callers that already hold it (the motion editor).
    void setDisplayImage(const fm::EffectImage& image);
    // How many prepared levels the current picture has (0 before set-up).
    int preparedLevelCount() const { return levels_.levelCount(); }

private:
    fm::EffectImage motionPicture(const PhotoLineItem& clip, double seconds, int32_t type) const;
    void prepareLevels();

    QSizeF szDisplaySize_;
    fm::EffectImage cimgDisplayImage_;
    QSizeF szImageSize_;
    fm::EffectImage cimgMaskImage_;
    QVariantMap oSharpenFilter_;
    double dDuration_ = 0.0;
    std::weak_ptr<PhotoLineItem> oCurrentPhotoLineItem_;
    QPointF pntCenterStart_;
    QPointF pntCenterEnd_;
    double dImageZoomStart_ = 0.0;
    double dImageZoomEnd_ = 0.0;
    MotionSourceLevels levels_;
    bool videoFrames_ = false; // the picture is replaced per frame: drawn directly
};
