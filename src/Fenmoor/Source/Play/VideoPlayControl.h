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
// Setting up ahead, while the preview plays: a few frames after a block was set up, the
// block after it is set up too, on the ahead queue, in controllers of its own: a photo
// clip (its picture read, its levels made), a video clip (its decoder sought to its first
// frame, which becomes its picture), a text card (its transition and mask: the renderers
// get no picture from a card), or a slideshow block (its theme's renderers made and the
// pictures of its first visible slots drawn); in each the transition's incoming picture
// is made ready. When the play head reaches it, the set-up is taken as it is, and the
// transition's outgoing picture comes from the block just played, which is still set up
// (a video's last frame decoded where the play head has just been): the block change
// costs about one frame. Only what still
// matches is taken: the same block and clip (or slideshow), output size and render type
// (and, for a slideshow, the auto-crop setting), with no clearPlay() in between (an edit
// of the show); a slideshow block reached past its first slot (a seek into it) is set
// up afresh. Anything else is dropped unseen and the block set up as before. The preview
// holds one block ahead; a clip whose media is missing is not set up (the background
// shows). An export of frames up to 1920x1080 sets the next blocks up ahead the same way,
// at once and side by side on the global queue, as many as kSetUpAheadBytes of their
// levels hold (three at a DVD's size, one at 1280x720 and above): the work thread
// describing its frames then does not stop at a block change while the encoder waits,
// also when the encoder gets through a block faster than one set-up takes. A larger
// export reads only the next photo ahead (prepareNextBlocks): a second block's levels at
// its size would not fit its memory.
//
// Render type 1 (source pictures at 1.2 times the output size) while an export runs,
// else 0 (preview pictures). Slideshow photos keep their standard ratio unless auto-crop
// is on.
//
// Threads: the serial work thread (through TimelineFrameRoad, which serialises callers);
// forgetPreparedBlocks() and the counters from any thread; a block set up ahead is set
// up on the ahead queue, touching nothing of this player's, and handed over whole.
// Ownership: owns both controllers and the block read ahead; the blocks and clips are not
// kept alive; shares the template catalogue (fm::SharedState's g_renderController when
// it was made).
// Failure: a block without a model, a missing template or a failed render give a null
// frame.

#include "Fenmoor/Source/Play/BlockFramePlayer.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/SlideshowRenderController.h"
#include "Fenmoor/Timeline/Common/UnionRenderController.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"

#include "platform/foundation/AheadJob.h"

#include <QSizeF>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class VideoPlayControl : public BlockFramePlayer {
public:
    // The slot mark distance that sets a slideshow block up again.
    static constexpr float kFlushSlots = 8.0f;
    // Frames of a block before the clip after it is set up ahead.
    static constexpr int kFramesBeforeSetUpAhead = 8;
    // The largest export frame (in pixels) whose next block is set up ahead.
    static constexpr double kMostPixelsSetUpAheadInExport = 1920.0 * 1080.0;
    static bool setsUpAheadInExport(const QSizeF& size);
    // The levels an export's blocks set up ahead may hold, all together: a block's
    // levels take up to about eight times its first one, which holds at most
    // MotionRenderer::kLevelBudget frames.
    static constexpr double kSetUpAheadBytes = 128.0 * 1024 * 1024;
    static constexpr std::size_t kMostBlocksAhead = 3;
    // Blocks set up ahead for frames of that size and render type: one for the preview
    // (type 0), as many as kSetUpAheadBytes holds for an export (at least one).
    static std::size_t blocksAheadFor(const QSizeF& size, int32_t type);

    // `renderController` makes the renderers (g_renderController when null).
    explicit VideoPlayControl(std::shared_ptr<const RenderController> renderController = {});
    ~VideoPlayControl() override;
    VideoPlayControl(const VideoPlayControl&) = delete;
    VideoPlayControl& operator=(const VideoPlayControl&) = delete;

    void setDataSource(const std::shared_ptr<IPhotoTemplateView>& block,
        const std::shared_ptr<IPhotoTemplateView>& previous, double seconds) override;
    fm::EffectImage getImageForTime(double seconds) override;
    std::size_t blocksAhead() const override { return blocksAheadFor(displaySize_, renderType_); }
    // The preview sets the next block up ahead, an export the next blocks; an export too
    // large for that reads the next photo ahead.
    void prepareNextBlocks(const std::vector<std::shared_ptr<IPhotoTemplateView>>& next) override;
    void forgetPreparedBlocks() override;
    // A full set-up of the current slideshow block at seconds into it.
    void flushRenderAtTime(double seconds);
    // New slot pictures for seconds into the current slideshow block.
    void flushImageAtTime(double seconds);
    void clearPlayImageRenderController();

    // The slot mark (t - T) / P and the theme mark, both at least 0 (P and the meta ratio
    // taken as 1 when they are not positive numbers).
    static float slotMark(double seconds, double transition, double metaDuration);
    // A mark truncated to a whole number, 0 for what is negative or not a number.
    static int32_t wholeMark(float mark);

    // Block set-ups made on the clock's path (setDataSource), the block before included
    // when its last frame needed one; and set-ups made ahead and finished.
    int clockSetUps() const { return clockSetUps_.load(); }
    int setUpsAhead() const { return setUpsAhead_->load(); }

    int32_t flushRenderTime() const { return flushRenderTime_; }
    int32_t flushImageTime() const { return flushImageTime_; }
    int32_t renderType() const { return renderType_; }
    const std::shared_ptr<SlideLineItem> slideLineItem() const { return slideLineItem_.lock(); }
    UnionRenderController& unionRenderController() { return *unionRenderController_; }
    SlideshowRenderController& slideshowRenderController() { return *slideshowRenderController_; }

private:
    // A block set up ahead: the controller of a single clip, or of a slideshow block.
    struct BlockSetUp {
        std::unique_ptr<UnionRenderController> clip;
        std::unique_ptr<SlideshowRenderController> slides;
    };
    // The block to set up ahead (or being set up), and what its set-up must still match
    // when taken.
    struct NextBlock {
        std::weak_ptr<IPhotoTemplateView> block;
        std::weak_ptr<PhotoLineItem> clip; // a single clip's
        std::weak_ptr<SlideLineItem> slides; // a slideshow block's
        QSizeF size;
        int32_t type = 0;
        bool keepStandardRatio = false;
        uint64_t generation = 0;
        std::shared_ptr<fm::AheadJob<BlockSetUp>> job;

        bool isSet() const { return !clip.expired() || !slides.expired(); }
        // The same block and model with the same settings (whatever the jobs).
        bool sameSetUpAs(const NextBlock& other) const
        {
            return isSet() && block.lock() == other.block.lock() && clip.lock() == other.clip.lock()
                && slides.lock() == other.slides.lock() && size == other.size && type == other.type
                && generation == other.generation
                && (slides.expired() || keepStandardRatio == other.keepStandardRatio);
        }
    };

    // Empty controllers whose templates come from the catalogue.
    static std::unique_ptr<UnionRenderController> makeUnionRenderController(
        const RenderController* catalogue);
    static std::unique_ptr<SlideshowRenderController> makeSlideshowRenderController(
        const RenderController* catalogue);
    // What a set-up ahead of the block would be: the block, its model, and the settings
    // now in force (without a job). Not set for a block that is not to be set up ahead.
    NextBlock nextBlockFor(const std::shared_ptr<IPhotoTemplateView>& block, const QSizeF& size, int32_t type,
        bool keepStandardRatio) const;
    // Starts setting up the blocks ahead that have no job yet, unless the show changed
    // since (then they are forgotten).
    void startNextBlocks();
    // The set-up made ahead for the block, when it still matches; blocks held ahead of it
    // are dropped, those after it kept.
    std::optional<BlockSetUp> takeNextBlock(const std::shared_ptr<IPhotoTemplateView>& block,
        const QSizeF& size, int32_t type, bool keepStandardRatio);
    // Takes a slideshow block set up ahead at its start for a frame `seconds` into it:
    // its slots brought to that time and its marks set as a full set-up there sets them.
    // False, leaving it, when the play head is past its first slot.
    bool takeSlideshowSetUp(std::unique_ptr<SlideshowRenderController> slides, double seconds);
    // The marks of a full set-up at seconds into the current slideshow block.
    void markFullSetUpAt(const SlideLineItem& block, double seconds);
    // The theme mark at seconds into the current block.
    float themeMark(double seconds);
    // The last frame of a block set up at the output size (null without a model).
    fm::EffectImage lastFrameOf(const IPhotoTemplateView& block);
    // The same from the set-up in place, when that is the block's own (a photo or video
    // clip, or a slideshow without videos) with the same settings, and nothing was edited
    // since (null otherwise).
    fm::EffectImage lastFrameOfCurrentSetup(
        const IPhotoTemplateView& block, const QSizeF& size, int32_t type, bool keepStandardRatio);

    const std::shared_ptr<const RenderController> renderController_;
    std::unique_ptr<UnionRenderController> unionRenderController_;
    std::unique_ptr<SlideshowRenderController> slideshowRenderController_;
    std::weak_ptr<SlideLineItem> slideLineItem_;
    // The current block's transition start, kept so a full set-up keeps it.
    fm::EffectImage imageA_;
    int32_t flushRenderTime_ = 0;
    int32_t flushImageTime_ = 0;
    int32_t renderType_ = 0;
    QSizeF displaySize_;
    std::vector<NextBlock> ahead_; // in timeline order; without a job until started
    int framesBeforeSetUpAhead_ = 0;
    // Bumped by forgetPreparedBlocks(): set-ups made before it are not taken, neither the
    // one ahead nor the current one's last frame.
    std::atomic<uint64_t> generation_ {0};
    uint64_t setUpGeneration_ = 0; // the generation the current set-up was made in
    std::atomic<int> clockSetUps_ {0};
    // Counted by the jobs, which may outlive the player.
    std::shared_ptr<std::atomic<int>> setUpsAhead_ = std::make_shared<std::atomic<int>>(0);
};
