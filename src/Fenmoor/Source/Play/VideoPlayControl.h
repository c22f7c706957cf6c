#pragma once
// VideoPlayControl: the frame of the photo track's current block, through the render
// controllers: a single clip through the clip controller, a slideshow-template block
// through the slideshow controller. The last frame of the block before starts the
// transition (black before the first block).
//
// Inside a slideshow block the slot pictures are refreshed at most once per unit of
// theme time, and the block is set up again in full (logging "flush") only when the slot
// mark moves 8 slots or more from the last full set-up: a seek, in practice. A block
// whose theme gives no slot duration or ratio (0, negative or not a number) is taken as
// 1 for both, so the marks stay finite.
//
// Render type 1 (source pictures at 1.2 times the output size) while an export runs,
// else 0 (preview pictures). Slideshow photos keep their standard ratio unless auto-crop
// is on.
//
// Threads: the serial work thread (through TimelineFrameRoad, which serialises callers).
// Ownership: owns both controllers; the blocks and clips are not kept alive; shares the
// template catalogue (fm::SharedState's g_renderController when it was made).
// Failure: a block without a model, a missing template or a failed render give a null
// frame.

#include "Fenmoor/Source/Play/BlockFramePlayer.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/SlideshowRenderController.h"
#include "Fenmoor/Timeline/Common/UnionRenderController.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"

#include <QSizeF>
#include <cstdint>
#include <memory>

class VideoPlayControl : public BlockFramePlayer {
public:
    // The slot mark distance that sets a slideshow block up again.
    static constexpr float kFlushSlots = 8.0f;

    // `renderController` makes the renderers (g_renderController when null).
    explicit VideoPlayControl(std::shared_ptr<const RenderController> renderController = {});

    void setDataSource(const std::shared_ptr<IPhotoTemplateView>& block,
        const std::shared_ptr<IPhotoTemplateView>& previous, float seconds) override;
    fm::EffectImage getImageForTime(float seconds) override;
    // An export reads the next single-photo block's photo ahead.
    void prepareNextBlock(const std::shared_ptr<IPhotoTemplateView>& next) override;
    // A full set-up of the current slideshow block at seconds into it.
    void flushRenderAtTime(float seconds);
    // New slot pictures for seconds into the current slideshow block.
    void flushImageAtTime(float seconds);
    void clearPlayImageRenderController();

    // The slot mark (t - T) / P and the theme mark, both at least 0 (P and the meta ratio
    // taken as 1 when they are not positive numbers).
    static float slotMark(float seconds, double transition, double metaDuration);
    // A mark truncated to a whole number, 0 for what is negative or not a number.
    static int32_t wholeMark(float mark);

    int32_t flushRenderTime() const { return flushRenderTime_; }
    int32_t flushImageTime() const { return flushImageTime_; }
    int32_t renderType() const { return renderType_; }
    const std::shared_ptr<SlideLineItem> slideLineItem() const { return slideLineItem_.lock(); }
    UnionRenderController& unionRenderController() { return unionRenderController_; }
    SlideshowRenderController& slideshowRenderController() { return slideshowRenderController_; }

private:
    // The theme mark at seconds into the current block.
    float themeMark(float seconds);
    // The last frame of a block set up at the output size (null without a model).
    fm::EffectImage lastFrameOf(const IPhotoTemplateView& block);
    // The same from the set-up in place, when that is the block's own, during an export
    // (null otherwise).
    fm::EffectImage lastFrameOfCurrentSetup(
        const IPhotoTemplateView& block, const QSizeF& size, int32_t type);

    const std::shared_ptr<const RenderController> renderController_;
    UnionRenderController unionRenderController_;
    SlideshowRenderController slideshowRenderController_;
    std::weak_ptr<SlideLineItem> slideLineItem_;
    // The current block's transition start, kept so a full set-up keeps it.
    fm::EffectImage imageA_;
    int32_t flushRenderTime_ = 0;
    int32_t flushImageTime_ = 0;
    int32_t renderType_ = 0;
    QSizeF displaySize_;
};
