/*
 * Turns a timeline time into a picture: it finds the block there, hands it to the player when it
 * differs from the one last set up, and asks the player for the frame at the time within that
 * block. frameAtTime() passes the result to rasterise(), which needs neither track nor player and
 * also serves VideoPlayControl for a transition's outgoing picture. The road's lock covers the
 * lookup, the set-up and the player's answer, but not the rasterising.
 */
#include "Fenmoor/Source/Play/TimelineFrameRoad.h"

#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "platform/foundation/SharedState.h"

namespace {

bool isMissingClip(const IPhotoTemplateView& block)
{
    // A block of several clips is never reported missing here, whatever the state of its clips.
    if (!block.isSinglePhotoTemplate_()) {
        return false;
    }
    const auto clip = std::dynamic_pointer_cast<PhotoLineItem>(block.playData_());
    return clip && clip->isMediaMissing();
}

} // namespace

TimelineFrameRoad::TimelineFrameRoad(std::shared_ptr<BlockFramePlayer> player)
    : videoPlayControl_(std::move(player))
{ }

fm::EffectImage TimelineFrameRoad::getImageForTime(double seconds)
{
    const auto track = photoTrack_.get();
    if (!track || !videoPlayControl_) {
        return {};
    }
    std::lock_guard lock(roadMutex_);
    // Reading and clearing the flag in one step keeps a clearPlay() that arrives during this frame
    // in force for the next.
    if (forgetBlock_.exchange(false)) {
        photoTemplateView_.reset();
    }
    const auto block = track->getPhotoTemplateForTime(seconds);
    if (!block) {
        return {};
    }
    const double inBlock = track->getTimeForTemplateTime(seconds);
    const QSizeF size = fm::SharedState::instance().renderSize();
    // Leaves before the set-up state is touched, so the block set up earlier stays current.
    if (isMissingClip(*block)) {
        return background(size);
    }
    // A block set up at another size (an export drawing smaller, or the preview after it)
    // is set up again.
    if (block != photoTemplateView_.lock() || size != setUpSize_) {
        photoTemplateView_ = block;
        setUpSize_ = size;
        videoPlayControl_->setDataSource(block, track->getPreTemplateItemForItem(block.get()), inBlock);
        std::vector<std::shared_ptr<IPhotoTemplateView>> next;
        for (auto after = track->getNextTemplateItemForItem(block.get());
             after && next.size() < videoPlayControl_->blocksAhead();
             after = track->getNextTemplateItemForItem(after.get())) {
            next.push_back(after);
        }
        // Must follow setDataSource(): VideoPlayControl takes this block's own prepared set-up
        // there, while this call drops those held for blocks not in the list.
        videoPlayControl_->prepareNextBlocks(next);
    }
    fm::EffectImage image = videoPlayControl_->getImageForTime(inBlock);
    if (image.isNull() && !fm::SharedState::instance().g_isConverting.load()) {
        return background(size);
    }
    return image;
}

fm::EffectImage TimelineFrameRoad::background(const QSizeF& outputSize)
{
    return fm::EffectImage::constantColor(Qt::black).cropped(QRectF(QPointF(0, 0), outputSize));
}

QImage TimelineFrameRoad::frameAtTime(double seconds)
{
    return rasterise(getImageForTime(seconds), fm::SharedState::instance().renderSize());
}

QImage TimelineFrameRoad::rasterise(const fm::EffectImage& image, const QSizeF& outputSize)
{
    if (image.isNull()) {
        return {};
    }
    const QRectF rect = image.isInfinite() ? QRectF(QPointF(0, 0), outputSize) : image.extent();
    if (rect.isEmpty()) {
        return {};
    }
    QImage frame = image.render(rect);
    // An opaque frame says so by its format (the same bytes): the export's encoder then
    // takes it as it is, without looking for a translucent pixel first.
    if (!frame.isNull() && image.isOpaqueOver(rect)) {
        frame.reinterpretAsFormat(QImage::Format_RGB32);
    }
    return frame;
}
