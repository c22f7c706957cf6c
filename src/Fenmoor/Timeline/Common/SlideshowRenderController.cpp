/*
 * Composes the frame of one timeline block from a transition, a theme composition and the pictures
 * of its photo slots. setupWith builds the renderers and one empty entry per clip, and has to come
 * first because the later calls work on that state. updateImagesContentAtTime then asks the index
 * composition which slots are visible and fills or empties the entries, while snapshotImageAtTime
 * refreshes just the playing video's entry before it renders. Both turn block time into theme
 * time, store the video window in the fields and read it back through realRenderTimeAtTime, so the
 * window must be updated before that call.
 */
#include "Fenmoor/Timeline/Common/SlideshowRenderController.h"

#include "Fenmoor/Timeline/Common/MotionRenderer.h"
#include "Fenmoor/Timeline/Common/RenderingSize.h"

#include <QDebug>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// The presence of this key alone marks a slot as filled (holdsImage), so an empty slot must be an
// empty map, not a null image stored under the key.
const QString kImageKey = QStringLiteral("Image");

// NaN, infinite and negative lengths become 0, which snapshotImageAtTime treats as having no
// transition part.
double lengthOrZero(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

bool holdsImage(const QVariant& slot)
{
    return slot.toMap().contains(kImageKey);
}

// A slot number from "Indexs": a number that is whole and not negative, or nothing.
std::optional<qint64> slotNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        break;
    default:
        return std::nullopt;
    }
    const double number = value.toDouble();
    // 2.0 passes as slot 2, while 2.5, -1 and NaN are refused. The upper bound keeps the cast
    // within qint64, where an out-of-range double would be undefined behaviour.
    if (!std::isfinite(number) || number < 0 || number != std::floor(number) || number > 1e15) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

bool isVideo(const PhotoLineItem& item)
{
    return item.enumPhotoLineType() == PhotoLineItem::kPhotoLineVideo;
}

} // namespace

SlideshowRenderController::~SlideshowRenderController()
{
    clear();
}

void SlideshowRenderController::setupWith(
    const std::shared_ptr<SlideLineItem>& block, const QSizeF& size, int32_t type, double seconds)
{
    // Drops the previous block's renderers and pictures before anything new is stored, so a null
    // block leaves the controller empty.
    clear();
    oSlideLineItem_ = block;
    szDisplaySize_ = size;
    enumRenderType_ = type;
    if (!block) {
        return;
    }
    const auto clips = block->mtAryPhotoLineItems();
    dTransitionDuration_ = lengthOrZero(block->transitionDuration());
    // Without a factory the slots are still created below, but with no index renderer none of them
    // counts as visible and they stay empty.
    if (oRenderController_) {
        if (block->isTransitionUsed()) {
            oTransitionRenderer_
                = TransitionRenderer::withRenderer(oRenderController_->transitionRenderWithInformation(
                    withRenderingSize(block->transitionRenderInfoDic(), size)));
        }
        const auto slideshow = block->oSlideshowItem();
        const QVariantMap themeInfo
            = withRenderingSize(slideshow ? slideshow->slideshowRenderInfoDic() : QVariantMap(), size);
        oSlideshowRenderer_ = SlideshowRenderer::withRenderer(
            oRenderController_->slideshowRendererWithInformation(themeInfo));
        const auto background = block->oSlideshowBGItem();
        if (oSlideshowRenderer_ && background) {
            oSlideshowRenderer_->updateBackground(
                background->backgroundImageOfSize(size.width(), size.height()));
        }
        oIndexsRenderer_ = oRenderController_->indexsRenderWithInformation(themeInfo);
        if (oIndexsRenderer_) {
            // The index composition gets the clip count here, before updateImagesContentAtTime
            // renders it for the first time.
            oIndexsRenderer_->setValue(static_cast<qint64>(clips.size()), QStringLiteral("Count"));
        }
    }
    // The length of this list fixes the number of slots until the next set-up, since slotTable
    // sizes itself by it. It must be in place before the pictures are made.
    mtAryImageDics_ = QVariantList(static_cast<qsizetype>(clips.size()), QVariantMap());
    updateImagesContentAtTime(seconds);
}

std::vector<std::shared_ptr<PhotoLineItem>> SlideshowRenderController::items() const
{
    const auto block = oSlideLineItem_.lock();
    return block ? block->mtAryPhotoLineItems() : std::vector<std::shared_ptr<PhotoLineItem>>();
}

SlideshowSlotTable SlideshowRenderController::slotTable() const
{
    const auto block = oSlideLineItem_.lock();
    const auto slideshow = block ? block->oSlideshowItem() : nullptr;
    if (!slideshow) {
        return SlideshowSlotTable(0, 0, 0, 0, {});
    }
    // The slots are those made at set-up; a clip added since has none, a clip gone
    // plays as a photo without picture.
    const auto clips = block->mtAryPhotoLineItems();
    std::vector<double> videoLengths(static_cast<std::size_t>(mtAryImageDics_.size()), 0.0);
    for (std::size_t i = 0; i < videoLengths.size() && i < clips.size(); ++i) {
        videoLengths[i] = clips[i] ? clips[i]->videoLength() : 0.0;
    }
    return SlideshowSlotTable(slideshow->dDuration(), slideshow->dFirstRatio(), slideshow->dLastRatio(),
        block->slideshowVideoStartRatio(), std::move(videoLengths));
}

double SlideshowRenderController::slideshowTimeFrom(double seconds) const
{
    // With a transition of 1 s, block time 3.5 gives 2.5 and block time 0.4 gives 0, so slots
    // prepared during the transition are those of the theme's start.
    return std::max(0.0, seconds - dTransitionDuration_);
}

double SlideshowRenderController::metaRatio() const
{
    const auto block = oSlideLineItem_.lock();
    const double ratio = block ? block->slideshowMetaRatio() : 1.0;
    // The result is used as a divisor, so a zero or NaN ratio must not get through.
    return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
}

std::shared_ptr<PhotoLineItem> SlideshowRenderController::itemForTime(double themeSeconds) const
{
    const auto clips = items();
    const auto index = static_cast<std::size_t>(indexForTime(themeSeconds));
    // indexForTime gives 0 for an empty block, so the bounds check is what turns that case into
    // null.
    return index < clips.size() ? clips[index] : nullptr;
}

void SlideshowRenderController::updateVideoInfoAtTime(double themeSeconds)
{
    const SlideshowSlotTable::VideoWindow window = slotTable().videoInfoAtTime(themeSeconds);
    bIsDisplayingVideo_ = window.bIsDisplayingVideo;
    dVideoStartTime_ = window.dVideoStartTime;
    dVideoEndTime_ = window.dVideoEndTime;
}

double SlideshowRenderController::realRenderTimeAtTime(double themeSeconds) const
{
    return slotTable().realRenderTimeAtTime(themeSeconds,
        SlideshowSlotTable::VideoWindow {dVideoStartTime_, dVideoEndTime_, bIsDisplayingVideo_});
}

std::pair<qint64, qint64> SlideshowRenderController::slotRangeOfIndexs(const QVariantMap& indexs)
{
    // Starting with lo at the maximum and hi at 0 makes an output without valid numbers an empty
    // range. Values 2, 4 and -1 give 2..4: the -1 is skipped, and slot 3 lies in the range
    // although it was not named.
    qint64 lo = std::numeric_limits<qint64>::max();
    qint64 hi = 0;
    for (const QVariant& value : indexs) {
        if (const auto slot = slotNumber(value)) {
            lo = std::min(lo, *slot);
            hi = std::max(hi, *slot);
        } else {
            qWarning() << "Indexs: ignoring a slot number that is not a whole number >= 0:" << value;
        }
    }
    return {lo, hi};
}

std::pair<qint64, qint64> SlideshowRenderController::visibleRange(double themeTime)
{
    if (!oIndexsRenderer_) {
        return slotRangeOfIndexs({});
    }
    // The theme time travels through the "Time" port and the render call itself gets 0. The output
    // is read after rendering, as it would otherwise belong to the previous time.
    oIndexsRenderer_->setValue(themeTime, QStringLiteral("Time"));
    oIndexsRenderer_->renderAtTime(0.0);
    return slotRangeOfIndexs(oIndexsRenderer_->valueForOutputKey(QStringLiteral("Indexs")).toMap());
}

QImage SlideshowRenderController::slotPicture(
    const PhotoLineItem& item, double seconds, const QSizeF& size, bool small) const
{
    const fm::EffectImage picture = small ? item.smallSlideshowCIImageAtTime(seconds, size)
                                          : item.sourceSlideshowCIImageAtTime(seconds, size);
    // An infinite extent has no pixel size to rasterise into. The null image returned here leaves
    // the slot without a picture.
    if (picture.isNull() || picture.extent().isEmpty() || picture.isInfinite()) {
        return {};
    }
    const QRectF extent = picture.extent();
    // toSize rounds, so an extent of 0.3 x 40 would become 0 wide; the minimum makes it 1 x 40.
    return picture.render(extent, extent.size().toSize().expandedTo(QSize(1, 1)));
}

void SlideshowRenderController::updateImagesContentAtTime(double seconds)
{
    const double themeSeconds = slideshowTimeFrom(seconds);
    // Must precede realRenderTimeAtTime below, which reads the window from the fields.
    updateVideoInfoAtTime(themeSeconds);
    const SlideshowSlotTable table = slotTable();
    // Dividing by the meta ratio gives the theme's own seconds: real time 6 with ratio 1.5 asks
    // for the slots visible at 4.
    const auto [lo, hi] = visibleRange(realRenderTimeAtTime(themeSeconds) / metaRatio());
    const auto clips = items();
    // Past the end this is the slot count, not the last index. With three slots it becomes 3,
    // which is greater than 2, so a video in the last slot also counts as played.
    const int videoIndex = table.videoIndexForTime(themeSeconds);
    bool changed = false;
    for (qsizetype i = 0; i < mtAryImageDics_.size() && i < static_cast<qsizetype>(clips.size()); ++i) {
        const auto& item = clips[static_cast<std::size_t>(i)];
        if (!item) {
            continue;
        }
        item->setBKeepStandardRatio(bKeepStandardRatio_);
        // Pictures outside the range are released, and one that becomes visible again is made
        // anew. An empty range (lo > hi) empties the slots here too.
        if (i < lo || i > hi) {
            if (holdsImage(mtAryImageDics_[i])) {
                mtAryImageDics_[i] = QVariantMap();
                changed = true;
            }
            continue;
        }
        // A picture already held is kept, whatever the time. Render types other than 0 and 1 get
        // no pictures at all.
        if (holdsImage(mtAryImageDics_[i]) || (enumRenderType_ != 0 && enumRenderType_ != 1)) {
            continue;
        }
        // A video slot shows its first frame until its video has played, then its last.
        const double time = isVideo(*item) ? (videoIndex > i ? item->videoLength() : 0.0) : seconds;
        // Preview (0) takes the small picture at display size; export (1) takes the source picture
        // at display size times kSourceScale.
        const bool small = enumRenderType_ == 0;
        const QImage picture = slotPicture(
            *item, time, small ? szDisplaySize_ : szDisplaySize_ * MotionRenderer::kSourceScale, small);
        if (!picture.isNull()) {
            mtAryImageDics_[i] = QVariantMap {{kImageKey, picture}};
            changed = true;
        }
    }
    // The whole list is handed over, so this is skipped when no entry changed.
    if (changed && oSlideshowRenderer_) {
        oSlideshowRenderer_->updateImages(mtAryImageDics_);
    }
}

void SlideshowRenderController::updateVideoFrameAtTime(double themeSeconds)
{
    // Relies on the window that updateVideoInfoAtTime stored for the same theme time.
    if (!oSlideshowRenderer_ || !bIsDisplayingVideo_) {
        return;
    }
    const auto item = itemForTime(themeSeconds);
    const qsizetype index = indexForTime(themeSeconds);
    if (!item || !isVideo(*item) || index >= mtAryImageDics_.size()) {
        return;
    }
    const QImage frame
        = slotPicture(*item, themeSeconds - dVideoStartTime_, szDisplaySize_, enumRenderType_ == 0);
    // The last frame written stays in the slot after the video ends, because
    // updateImagesContentAtTime leaves filled slots alone. A null frame empties the slot so that
    // it can be filled again.
    mtAryImageDics_[index] = frame.isNull() ? QVariantMap() : QVariantMap {{kImageKey, frame}};
    oSlideshowRenderer_->updateImages(mtAryImageDics_);
}

void SlideshowRenderController::setupTransitionBackground(
    const fm::EffectImage& background, const fm::EffectImage& imageA)
{
    // Needs setupWith to have run, since that creates the transition renderer and feeds the slot
    // pictures seen in the theme's first frame.
    if (!oTransitionRenderer_) {
        return;
    }
    // The incoming picture is the first frame of what follows.
    oTransitionRenderer_->setupImages(background, imageA,
        oSlideshowRenderer_ ? oSlideshowRenderer_->snapshotCIImageAtTime(0.0) : fm::EffectImage());
}

fm::EffectImage SlideshowRenderController::snapshotImageAtTime(double seconds)
{
    if (oSlideLineItem_.expired()) {
        return {};
    }
    // The transition runs on progress, not seconds: 0.5 s into a 2 s transition is 0.25. With a
    // duration of 0, times from 0 on go straight to the theme.
    if (seconds < dTransitionDuration_) {
        return oTransitionRenderer_
            ? oTransitionRenderer_->snapshotCIImageAtTime(seconds / dTransitionDuration_)
            : fm::EffectImage();
    }
    const double themeSeconds = slideshowTimeFrom(seconds);
    // Window first, then the frame that depends on it, then the animation time, which stands still
    // while the video plays.
    updateVideoInfoAtTime(themeSeconds);
    updateVideoFrameAtTime(themeSeconds);
    const double realTime = realRenderTimeAtTime(themeSeconds);
    return oSlideshowRenderer_ ? oSlideshowRenderer_->snapshotCIImageAtTime(realTime / metaRatio())
                               : fm::EffectImage();
}

// Size, render type, factory and the keep-ratio flag survive, so setORenderController need not be
// repeated before the next setupWith.
void SlideshowRenderController::clear()
{
    oSlideLineItem_.reset();
    oSlideshowRenderer_.reset();
    oIndexsRenderer_.reset();
    oTransitionRenderer_.reset();
    mtAryImageDics_.clear();
    dTransitionDuration_ = 0.0;
    bIsDisplayingVideo_ = false;
    dVideoStartTime_ = 0.0;
    dVideoEndTime_ = 0.0;
}

void SlideshowRenderController::updateSlideshowSharpenFlag(bool on)
{
    // The flag goes to the current renderer and is not kept here, so it has to be given again
    // after a setupWith.
    if (oSlideshowRenderer_) {
        oSlideshowRenderer_->renderer().setBBeSharpen(on);
    }
}

void SlideshowRenderController::updateTransitionSharpenFlag(bool on)
{
    if (oTransitionRenderer_) {
        oTransitionRenderer_->setBBeSharpen(on);
    }
}
