#include "Fenmoor/Source/Play/TimelineFrameRoad.h"

#include "platform/foundation/SharedState.h"

TimelineFrameRoad::TimelineFrameRoad(std::shared_ptr<BlockFramePlayer> player)
    : videoPlayControl_(std::move(player))
{ }

fm::EffectImage TimelineFrameRoad::getImageForTime(float seconds)
{
    const auto track = photoTrack_.get();
    if (!track || !videoPlayControl_) {
        return {};
    }
    std::lock_guard lock(roadMutex_);
    if (forgetBlock_.exchange(false)) {
        photoTemplateView_.reset();
    }
    const auto block = track->getPhotoTemplateForTime(seconds);
    if (!block) {
        return {};
    }
    const float inBlock = track->getTimeForTemplateTime(seconds);
    // A block set up at another size (an export drawing smaller, or the preview after it)
    // is set up again.
    const QSizeF size = fm::SharedState::instance().renderSize();
    if (block != photoTemplateView_.lock() || size != setUpSize_) {
        photoTemplateView_ = block;
        setUpSize_ = size;
        videoPlayControl_->setDataSource(block, track->getPreTemplateItemForItem(block.get()), inBlock);
        videoPlayControl_->prepareNextBlock(track->getNextTemplateItemForItem(block.get()));
    }
    return videoPlayControl_->getImageForTime(inBlock);
}

QImage TimelineFrameRoad::frameAtTime(float seconds)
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
    return image.render(rect);
}
