#include "Fenmoor/Source/Play/VideoPlayControl.h"

#include "Fenmoor/Source/Play/TimelineFrameRoad.h"
#include "Fenmoor/Timeline/Common/ClipPictureReader.h"
#include "Fenmoor/Timeline/Common/MotionRenderer.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SharedState.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double positiveOrOne(double v)
{
    return v > 0.0 && std::isfinite(v) ? v : 1.0;
}

} // namespace

VideoPlayControl::VideoPlayControl(std::shared_ptr<const RenderController> renderController)
    : renderController_(
        renderController ? std::move(renderController) : fm::SharedState::instance().g_renderController.get())
    , unionRenderController_(makeUnionRenderController(renderController_.get()))
    , slideshowRenderController_(makeSlideshowRenderController(renderController_.get()))
{ }

VideoPlayControl::~VideoPlayControl()
{
    for (const NextBlock& next : ahead_) {
        if (next.job) {
            next.job->drop();
        }
    }
}

std::unique_ptr<UnionRenderController> VideoPlayControl::makeUnionRenderController(
    const RenderController* catalogue)
{
    auto controller = std::make_unique<UnionRenderController>();
    controller->setORenderController(catalogue);
    return controller;
}

std::unique_ptr<SlideshowRenderController> VideoPlayControl::makeSlideshowRenderController(
    const RenderController* catalogue)
{
    auto controller = std::make_unique<SlideshowRenderController>();
    controller->setORenderController(catalogue);
    return controller;
}

float VideoPlayControl::slotMark(double seconds, double transition, double metaDuration)
{
    const auto k = static_cast<float>((seconds - transition) / positiveOrOne(metaDuration));
    return k > 0.0f ? k : 0.0f;
}

int32_t VideoPlayControl::wholeMark(float mark)
{
    if (!(mark > 0.0f)) {
        return 0;
    }
    if (mark >= static_cast<float>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(mark);
}

float VideoPlayControl::themeMark(double seconds)
{
    const auto block = slideLineItem_.lock();
    if (!block) {
        return 0.0f;
    }
    const double r = slideshowRenderController_->realRenderTimeAtTime(seconds - block->transitionDuration());
    const auto v = static_cast<float>(r / positiveOrOne(block->slideshowMetaRatio()));
    return v > 0.0f ? v : 0.0f;
}

void VideoPlayControl::clearPlayImageRenderController()
{
    unionRenderController_->clear();
    slideshowRenderController_->clear();
}

fm::EffectImage VideoPlayControl::lastFrameOf(const IPhotoTemplateView& block)
{
    ++clockSetUps_;
    const fm::ArchivablePtr model = block.playData_();
    if (block.isSinglePhotoTemplate_()) {
        const auto clip = std::dynamic_pointer_cast<PhotoLineItem>(model);
        if (!clip) {
            return {};
        }
        unionRenderController_->setupWith(clip, displaySize_, renderType_);
        return unionRenderController_->snapshotImageAtTime(clip->renderDuration());
    }
    const auto slides = std::dynamic_pointer_cast<SlideLineItem>(model);
    if (!slides) {
        return {};
    }
    const double end = slides->renderDuration();
    slideshowRenderController_->setupWith(slides, displaySize_, renderType_, end);
    return slideshowRenderController_->snapshotImageAtTime(end);
}

fm::EffectImage VideoPlayControl::lastFrameOfCurrentSetup(
    const IPhotoTemplateView& block, const QSizeF& size, int32_t type, bool keepStandardRatio)
{
    // The block just played is still set up as it would be afresh, unless the show changed
    // since (an export walks the blocks in order and nothing edits them meanwhile): its
    // last frame is a frame like any other, where a new set-up only for it would cost as
    // much as the next block's (for a video, seeking its decoder to its end, where the play
    // head has just been; for a slideshow, its theme's renderers and slot pictures made
    // again). A photo's frame is a function of its time alone; a video's is its decoded
    // frame at that time, with the framing found at set-up; a slideshow's is its theme at
    // that time over the pictures of the slots then visible (brought to that time first),
    // unless it holds videos, whose slots show the frame last decoded until they are
    // made again.
    if (setUpGeneration_ != generation_.load()) {
        return {};
    }
    if (!block.isSinglePhotoTemplate_()) {
        const auto slides = std::dynamic_pointer_cast<SlideLineItem>(block.playData_());
        if (!slides || slideLineItem_.lock() != slides || slideshowRenderController_->szDisplaySize() != size
            || slideshowRenderController_->enumRenderType() != type
            || slideshowRenderController_->bKeepStandardRatio() != keepStandardRatio) {
            return {};
        }
        for (const auto& clip : slides->mtAryPhotoLineItems()) {
            if (!clip || clip->enumPhotoLineType() == PhotoLineItem::kPhotoLineVideo) {
                return {};
            }
        }
        const double end = slides->renderDuration();
        slideshowRenderController_->updateImagesContentAtTime(end);
        return slideshowRenderController_->snapshotImageAtTime(end);
    }
    const auto clip = std::dynamic_pointer_cast<PhotoLineItem>(block.playData_());
    const bool kind = clip
        && (clip->enumPhotoLineType() == PhotoLineItem::kPhotoLinePhoto
            || clip->enumPhotoLineType() == PhotoLineItem::kPhotoLineVideo);
    if (!kind || unionRenderController_->oPhotoLineItem() != clip
        || !unionRenderController_->oMotionRenderer() || unionRenderController_->szDisplaySize() != size
        || unionRenderController_->enumRenderType() != type) {
        return {};
    }
    return unionRenderController_->snapshotImageAtTime(clip->renderDuration());
}

VideoPlayControl::NextBlock VideoPlayControl::nextBlockFor(const std::shared_ptr<IPhotoTemplateView>& block,
    const QSizeF& size, int32_t type, bool keepStandardRatio) const
{
    NextBlock next;
    if (!block) {
        return next;
    }
    const fm::ArchivablePtr model = block->playData_();
    if (block->isSinglePhotoTemplate_()) {
        const auto clip = std::dynamic_pointer_cast<PhotoLineItem>(model);
        // A clip without its media shows the background, with no set-up.
        if (!clip || clip->isMediaMissing()) {
            return next;
        }
        next.clip = clip;
    } else if (const auto slides = std::dynamic_pointer_cast<SlideLineItem>(model)) {
        next.slides = slides;
    } else {
        return next;
    }
    next.block = block;
    next.size = size;
    next.type = type;
    next.keepStandardRatio = keepStandardRatio;
    next.generation = generation_.load();
    return next;
}

std::optional<VideoPlayControl::BlockSetUp> VideoPlayControl::takeNextBlock(
    const std::shared_ptr<IPhotoTemplateView>& block, const QSizeF& size, int32_t type,
    bool keepStandardRatio)
{
    const NextBlock wanted = nextBlockFor(block, size, type, keepStandardRatio);
    const auto found = std::find_if(ahead_.begin(), ahead_.end(),
        [&](const NextBlock& next) { return next.job && wanted.sameSetUpAs(next); });
    if (found == ahead_.end()) {
        // Not among the blocks ahead (a seek, an edit, other settings): none of them is the
        // next one now.
        for (const NextBlock& next : std::exchange(ahead_, {})) {
            if (next.job) {
                next.job->drop();
            }
        }
        return std::nullopt;
    }
    // The blocks held before it were passed by; those after it stay ahead.
    for (auto passed = ahead_.begin(); passed != found; ++passed) {
        if (passed->job) {
            passed->job->drop();
        }
    }
    const std::shared_ptr<fm::AheadJob<BlockSetUp>> job = found->job;
    ahead_.erase(ahead_.begin(), found + 1);
    return job->take();
}

bool VideoPlayControl::takeSlideshowSetUp(std::unique_ptr<SlideshowRenderController> slides, double seconds)
{
    const auto block = slideLineItem_.lock();
    if (!block || !slides
        || wholeMark(slotMark(seconds, block->transitionDuration(), block->slideshowMetaDuration())) != 0) {
        return false;
    }
    slideshowRenderController_ = std::move(slides);
    if (TransitionRenderer* transition = slideshowRenderController_->oTransitionRenderer();
        transition && !imageA_.isNull()) {
        transition->updateImageA(imageA_);
    }
    // Set up at the block's start; the slots visible a moment later are the same in all
    // but a theme that changes them within its first frame.
    slideshowRenderController_->updateImagesContentAtTime(seconds);
    markFullSetUpAt(*block, seconds);
    return true;
}

void VideoPlayControl::setDataSource(const std::shared_ptr<IPhotoTemplateView>& block,
    const std::shared_ptr<IPhotoTemplateView>& previous, double seconds)
{
    const fm::SharedState& shared = fm::SharedState::instance();
    const int32_t type = shared.g_isConverting.load() ? 1 : 0;
    const QSizeF size = shared.renderSize();
    const bool keepStandardRatio = !shared.g_AutoCrop.load();
    std::optional<BlockSetUp> ahead = takeNextBlock(block, size, type, keepStandardRatio);
    const fm::EffectImage kept
        = previous ? lastFrameOfCurrentSetup(*previous, size, type, keepStandardRatio) : fm::EffectImage();
    clearPlayImageRenderController();
    slideshowRenderController_->setBKeepStandardRatio(keepStandardRatio);
    slideLineItem_.reset();
    renderType_ = type;
    displaySize_ = size;
    setUpGeneration_ = generation_.load();

    // The outgoing picture is rasterised once: the transition shows it on every frame.
    imageA_ = {};
    if (previous) {
        const fm::EffectImage last = kept.isNull() ? lastFrameOf(*previous) : kept;
        if (!last.isNull()) {
            const QImage raster = TimelineFrameRoad::rasterise(last, displaySize_);
            const QRectF at = last.isInfinite() ? QRectF(QPointF(0, 0), displaySize_) : last.extent();
            imageA_ = fm::EffectImage::fromImage(raster).translated(at.x(), at.y());
        }
    }
    clearPlayImageRenderController();

    // Set up ahead with black as the outgoing picture: only that is left to replace.
    if (ahead && ahead->clip) {
        unionRenderController_ = std::move(ahead->clip);
        if (TransitionRenderer* transition = unionRenderController_->oTransitionRenderer();
            transition && !imageA_.isNull()) {
            transition->updateImageA(imageA_);
        }
        return;
    }
    if (ahead && ahead->slides) {
        slideLineItem_ = std::dynamic_pointer_cast<SlideLineItem>(block->playData_());
        if (takeSlideshowSetUp(std::move(ahead->slides), seconds)) {
            return;
        }
        slideLineItem_.reset();
    }
    // The last block's layers would sit idle through the new block's set-up, the moment
    // its photo is decoded and its levels made: the most memory a frame road takes.
    fm::EffectImage::releaseKeptLayers();

    if (!block) {
        return;
    }
    const fm::ArchivablePtr model = block->playData_();
    if (block->isSinglePhotoTemplate_()) {
        if (const auto clip = std::dynamic_pointer_cast<PhotoLineItem>(model)) {
            ++clockSetUps_;
            unionRenderController_->setupWith(clip, displaySize_, renderType_);
            unionRenderController_->setupTransitionBackground({}, imageA_);
        }
        return;
    }
    if (const auto slides = std::dynamic_pointer_cast<SlideLineItem>(model)) {
        ++clockSetUps_;
        slideLineItem_ = slides;
        flushRenderAtTime(seconds);
    }
}

bool VideoPlayControl::setsUpAheadInExport(const QSizeF& size)
{
    return size.width() * size.height() <= kMostPixelsSetUpAheadInExport;
}

std::size_t VideoPlayControl::blocksAheadFor(const QSizeF& size, int32_t type)
{
    if (type != 1 || !setsUpAheadInExport(size)) {
        return 1;
    }
    const double levels = 8.0 * MotionRenderer::kLevelBudget * size.width() * size.height() * 4.0;
    const double fit = levels > 0 ? std::floor(kSetUpAheadBytes / levels) : 1.0;
    return static_cast<std::size_t>(std::clamp(fit, 1.0, static_cast<double>(kMostBlocksAhead)));
}

void VideoPlayControl::prepareNextBlocks(const std::vector<std::shared_ptr<IPhotoTemplateView>>& next)
{
    const std::shared_ptr<IPhotoTemplateView> first = next.empty() ? nullptr : next.front();
    if (renderType_ == 1 && !setsUpAheadInExport(displaySize_)) {
        // An export larger than 1920x1080: its frame loop paces the set-ups, and a second
        // block's levels at its size would not fit its memory; the photo's decoding is
        // what holds a block change up there.
        const auto clip = first && first->isSinglePhotoTemplate_()
            ? std::dynamic_pointer_cast<PhotoLineItem>(first->playData_())
            : nullptr;
        if (clip) {
            clip->prepareSourceMotionPicture(displaySize_ * MotionRenderer::kSourceScale);
        } else {
            ClipPictureReader::forgetPrepared();
        }
        return;
    }
    ClipPictureReader::forgetPrepared();
    const bool keep = slideshowRenderController_->bKeepStandardRatio();
    std::vector<NextBlock> wanted;
    for (std::size_t i = 0; i < next.size() && wanted.size() < blocksAhead(); ++i) {
        // A block with nothing to set up (a clip without its media) is passed over.
        if (NextBlock block = nextBlockFor(next[i], displaySize_, renderType_, keep); block.isSet()) {
            wanted.push_back(std::move(block));
        }
    }
    // What is already held ahead, or being set up, for a block still wanted stays.
    bool fresh = false;
    for (NextBlock& block : wanted) {
        const auto held = std::find_if(
            ahead_.begin(), ahead_.end(), [&](const NextBlock& ahead) { return block.sameSetUpAs(ahead); });
        if (held != ahead_.end()) {
            block.job = std::exchange(held->job, {});
        } else {
            fresh = true;
        }
    }
    for (const NextBlock& dropped : std::exchange(ahead_, std::move(wanted))) {
        if (dropped.job) {
            dropped.job->drop();
        }
    }
    if (!fresh) {
        return;
    }
    if (renderType_ == 1) {
        // An export starts them at once: its blocks can pass faster than one set-up takes.
        startNextBlocks();
        return;
    }
    // Started a few frames on: the set-up then competes neither with the first frames of
    // this block (the block change, the start of play after a seek) nor with a seek that
    // only passes through.
    framesBeforeSetUpAhead_ = kFramesBeforeSetUpAhead;
}

void VideoPlayControl::startNextBlocks()
{
    for (auto block = ahead_.begin(); block != ahead_.end();) {
        if (block->job) {
            ++block;
            continue;
        }
        const auto clip = block->clip.lock();
        const auto slides = block->slides.lock();
        if ((!clip && !slides) || block->generation != generation_.load()) {
            block = ahead_.erase(block);
            continue;
        }
        // The job holds only what it was handed: the model (read as the work thread reads
        // it), the catalogue and the settings; its controllers are its own until taken.
        auto setUp = [catalogue = renderController_, clip, slides, size = block->size, type = block->type,
                         keep = block->keepStandardRatio, count = setUpsAhead_]() {
            BlockSetUp made;
            if (clip) {
                made.clip = makeUnionRenderController(catalogue.get());
                made.clip->setupWith(clip, size, type);
                // The incoming picture made ready now; the outgoing one is known at the change.
                made.clip->setupTransitionBackground({}, {});
            } else {
                made.slides = makeSlideshowRenderController(catalogue.get());
                made.slides->setBKeepStandardRatio(keep);
                made.slides->setupWith(slides, size, type, 0.0);
                made.slides->setupTransitionBackground({}, {});
            }
            ++*count;
            return made;
        };
        // An export's work thread waits for the set-up at the block change: it runs at the
        // export's own priority.
        block->job = fm::AheadJob<BlockSetUp>::start(std::move(setUp),
            block->type == 1 ? fm::AheadJob<BlockSetUp>::Priority::Normal
                             : fm::AheadJob<BlockSetUp>::Priority::Below);
        ++block;
    }
}

void VideoPlayControl::forgetPreparedBlocks()
{
    generation_.fetch_add(1);
}

void VideoPlayControl::flushRenderAtTime(double seconds)
{
    const auto block = slideLineItem_.lock();
    clearPlayImageRenderController();
    if (!block) {
        return;
    }
    slideshowRenderController_->setupWith(block, displaySize_, renderType_, seconds);
    // A set-up makes a new transition renderer: it starts from the previous block again,
    // not from black, when the play head comes back into the transition.
    slideshowRenderController_->setupTransitionBackground({}, imageA_);
    markFullSetUpAt(*block, seconds);
}

void VideoPlayControl::markFullSetUpAt(const SlideLineItem& block, double seconds)
{
    flushRenderTime_
        = wholeMark(slotMark(seconds, block.transitionDuration(), block.slideshowMetaDuration()));
    flushImageTime_ = wholeMark(themeMark(seconds));
}

void VideoPlayControl::flushImageAtTime(double seconds)
{
    slideshowRenderController_->updateImagesContentAtTime(seconds);
    flushImageTime_ = wholeMark(themeMark(seconds));
}

fm::EffectImage VideoPlayControl::getImageForTime(double seconds)
{
    if (framesBeforeSetUpAhead_ > 0 && --framesBeforeSetUpAhead_ == 0) {
        startNextBlocks();
    }
    const auto block = slideLineItem_.lock();
    if (!block) {
        return unionRenderController_->snapshotImageAtTime(seconds);
    }
    const float k = slotMark(seconds, block->transitionDuration(), block->slideshowMetaDuration());
    if (std::fabs(k - static_cast<float>(flushRenderTime_)) >= kFlushSlots) {
        flushRenderAtTime(seconds);
        qCInfo(fmLog).noquote() << "flush";
    }
    const float v = themeMark(seconds);
    if (v < static_cast<float>(flushImageTime_) || v >= static_cast<float>(flushImageTime_) + 1.0f) {
        flushImageAtTime(seconds);
    }
    return slideshowRenderController_->snapshotImageAtTime(seconds);
}
