#pragma once
// SlideshowRenderController: the frame of one slideshow-template block at a time t from
// the block's start: its transition for the first T seconds, then the theme composition
// fed with the pictures of the photo slots that the theme's index composition declares
// visible, with the videos inside the block played in place (SlideshowSlotTable).
//
// Slot pictures are made when a slot becomes visible (updateImagesContentAtTime, which
// the play control calls when it chooses) and kept, rasterised once, until the slot
// leaves the visible range or the block is set up again; only the playing video's slot
// gets a new picture per frame.
//
// Threads: one thread at a time (the serial work thread). Ownership: the block and its
// clips are not kept alive (weak); the template factory is borrowed and must outlive
// the controller (null: no renderers, null snapshots). Failure: a template that cannot
// be found gives null snapshots; an index composition that publishes no valid "Indexs"
// leaves every slot empty.

#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/SlideshowRenderer.h"
#include "Fenmoor/Timeline/Common/SlideshowSlotTable.h"
#include "Fenmoor/Timeline/Common/TransitionRenderer.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/image/EffectImage.h"

#include <QSizeF>
#include <QVariantList>

#include <cstdint>
#include <memory>
#include <utility>

class SlideshowRenderController {
public:
    SlideshowRenderController() = default;
    ~SlideshowRenderController();
    SlideshowRenderController(const SlideshowRenderController&) = delete;
    SlideshowRenderController& operator=(const SlideshowRenderController&) = delete;

    const RenderController* oRenderController() const { return oRenderController_; }
    void setORenderController(const RenderController* factory) { oRenderController_ = factory; }
    bool bKeepStandardRatio() const { return bKeepStandardRatio_; }
    void setBKeepStandardRatio(bool keep) { bKeepStandardRatio_ = keep; }

    // setupWith:Size:Type:AtTime: the block, output size, render type (0 preview, 1
    // export) and the time from the block's start whose slots are made first.
    void setupWith(
        const std::shared_ptr<SlideLineItem>& block, const QSizeF& size, int32_t type, double seconds);
    // setupTransitionBackground:ImageA: (null outgoing picture: black the size of the
    // theme's first frame).
    void setupTransitionBackground(const fm::EffectImage& background, const fm::EffectImage& imageA);
    // updateImagesContentAtTime: the slot pictures for the time from the block's start.
    void updateImagesContentAtTime(double seconds);
    // snapshotImageAtTime: seconds from the block's start, transition included.
    fm::EffectImage snapshotImageAtTime(double seconds);
    void clear();
    void updateSlideshowSharpenFlag(bool on);
    void updateTransitionSharpenFlag(bool on);

    // The theme clock: block seconds after the transition, never below 0.
    double slideshowTimeFrom(double seconds) const;
    // The slot table of the block as it stands now (empty without a block).
    SlideshowSlotTable slotTable() const;
    // Theme-clock lookups of the slot table (see SlideshowSlotTable).
    int indexForTime(double themeSeconds) const { return slotTable().indexForTime(themeSeconds); }
    int videoIndexForTime(double themeSeconds) const { return slotTable().videoIndexForTime(themeSeconds); }
    double renderDurationOfIndex(int index) const { return slotTable().renderDurationOfIndex(index); }
    std::shared_ptr<PhotoLineItem> itemForTime(double themeSeconds) const;
    // updateVideoInfoAtTime: the video window at the theme time (kept in the fields).
    void updateVideoInfoAtTime(double themeSeconds);
    // realRenderTimeAtTime: the theme's animation seconds at the theme time, with the
    // window of the last updateVideoInfoAtTime.
    double realRenderTimeAtTime(double themeSeconds) const;
    // The playing video's slot gets its frame at the theme time.
    void updateVideoFrameAtTime(double themeSeconds);
    // slideshowMetaRatio of the block, 1 when it is not a positive number.
    double metaRatio() const;
    // The smallest and largest slot numbers of an "Indexs" output (lo > hi when it has
    // none); values that are not whole numbers >= 0 are left out.
    static std::pair<qint64, qint64> slotRangeOfIndexs(const QVariantMap& indexs);

    QSizeF szDisplaySize() const { return szDisplaySize_; }
    int32_t enumRenderType() const { return enumRenderType_; }
    double dTransitionDuration() const { return dTransitionDuration_; }
    bool bIsDisplayingVideo() const { return bIsDisplayingVideo_; }
    double dVideoStartTime() const { return dVideoStartTime_; }
    double dVideoEndTime() const { return dVideoEndTime_; }
    // One map per slot, holding the slot's picture (a QImage) under "Image" or nothing.
    const QVariantList& mtAryImageDics() const { return mtAryImageDics_; }
    SlideshowRenderer* oSlideshowRenderer() const { return oSlideshowRenderer_.get(); }
    TollmerRenderer* oIndexsRenderer() const { return oIndexsRenderer_.get(); }
    TransitionRenderer* oTransitionRenderer() const { return oTransitionRenderer_.get(); }

private:
    // The slot numbers the index composition declares visible at theme time q, as lo..hi
    // (lo > hi when there are none).
    std::pair<qint64, qint64> visibleRange(double themeTime);
    // A slot's picture made once: rendered into a raster of its extent.
    QImage slotPicture(const PhotoLineItem& item, double seconds, const QSizeF& size, bool small) const;
    std::vector<std::shared_ptr<PhotoLineItem>> items() const;

    QSizeF szDisplaySize_;
    int32_t enumRenderType_ = 0;
    const RenderController* oRenderController_ = nullptr;
    std::weak_ptr<SlideLineItem> oSlideLineItem_;
    std::unique_ptr<SlideshowRenderer> oSlideshowRenderer_;
    std::unique_ptr<TollmerRenderer> oIndexsRenderer_;
    std::unique_ptr<TransitionRenderer> oTransitionRenderer_;
    QVariantList mtAryImageDics_;
    double dTransitionDuration_ = 0.0;
    bool bKeepStandardRatio_ = false;
    bool bIsDisplayingVideo_ = false;
    double dVideoStartTime_ = 0.0;
    double dVideoEndTime_ = 0.0;
};
