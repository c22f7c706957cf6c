/*
 * Answers which block or title lies at a given time, and which blocks stand beside a given one.
 * Publishing swaps in a whole new constant list; a lookup takes the current list once and walks
 * that, so a publish meanwhile neither changes nor frees what it is reading. Block positions are
 * implied by the sum of the durations before them, while titles carry their own start and end.
 */
#include "Fenmoor/Timeline/Common/TimelineServices.h"

#include <cmath>

void PhotoTrackBlocks::publish(std::vector<Block> blocks)
{
    blocks_.set(std::make_shared<const std::vector<Block>>(std::move(blocks)));
}

PhotoTrackBlocks::Snapshot PhotoTrackBlocks::snapshot() const
{
    return blocks_.get();
}

PhotoTrackBlocks::Hit PhotoTrackBlocks::find(double seconds) const
{
    if (std::isnan(seconds)) {
        return {};
    }
    double remainder = std::max(seconds, 0.0);
    const Snapshot blocks = snapshot();
    for (const Block& block : *blocks) {
        const double duration = block.fSlideDuration_;
        // With blocks of 4 s and 3 s, t = 5 leaves 1 s in the second block, and t = 4 is still the
        // first block's end.
        if (remainder <= duration) {
            return {block.view, remainder};
        }
        remainder -= duration;
    }
    return {};
}

std::shared_ptr<IPhotoTemplateView> PhotoTrackBlocks::getPhotoTemplateForTime(double seconds) const
{
    return find(seconds).view;
}

double PhotoTrackBlocks::getTimeForTemplateTime(double seconds) const
{
    const Hit hit = find(seconds);
    return hit.view ? hit.timeInBlock : 0.0;
}

std::shared_ptr<IPhotoTemplateView> PhotoTrackBlocks::getPreTemplateItemForItem(
    const IPhotoTemplateView* item) const
{
    const Snapshot blocks = snapshot();
    for (size_t i = 1; i < blocks->size(); ++i) {
        if ((*blocks)[i].view.get() == item) {
            return (*blocks)[i - 1].view;
        }
    }
    return nullptr;
}

std::shared_ptr<IPhotoTemplateView> PhotoTrackBlocks::getNextTemplateItemForItem(
    const IPhotoTemplateView* item) const
{
    const Snapshot blocks = snapshot();
    // Written as i + 1 < size because size() - 1 would wrap round on an empty list.
    for (size_t i = 0; i + 1 < blocks->size(); ++i) {
        if ((*blocks)[i].view.get() == item) {
            return (*blocks)[i + 1].view;
        }
    }
    return nullptr;
}

void TextTrackItems::publish(std::vector<Item> items)
{
    items_.set(std::make_shared<const std::vector<Item>>(std::move(items)));
}

std::shared_ptr<ITextItemView> TextTrackItems::getTextItemForAtTime(float seconds) const
{
    const auto items = items_.get();
    for (const Item& item : *items) {
        // Relies on the list being sorted by start: no later clip can then hold this time.
        if (item.start > seconds) {
            break;
        }
        // Both ends count, so where one clip ends at 2 s and the next starts there, t = 2 gives
        // the earlier one.
        if (seconds <= item.end) {
            return item.view;
        }
    }
    return nullptr;
}
