/*
 * Keeps the ordered clips of one track and answers what a clip asks about them: neighbours, the
 * chosen group, its drag image, reordering, deletion and layout. Frames and times describe the
 * same placement: refreshItemPoint and refreshItemTime work out times from frames, and
 * flushZoomValue works out frames from times. Neighbour and insertion lookups rely on the list
 * running from left to right. The chosen clips form a second list, which has to stay in step with
 * each clip's own chosen state. A group move needs getDragItemSumRect first, as moveChooseItemX
 * works from the frames captured there.
 */
#include "ClipLineController.h"

#include "ClipPainting.h"

#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackPainting.h"
#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

ClipLineController::ClipLineController() = default;

ClipLineController::~ClipLineController()
{
    // Clips are shared and may outlive the track, so they are detached from the choice
    // notification here.
    for (const auto& clip : items_) {
        clip->removeChooseNotification();
    }
}

// Compares by address and gives -1 for a clip that is not on this track; callers must rule that
// out before using the result as an index.
int ClipLineController::indexOfItem(const ClipItemView* clip) const
{
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == clip) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ClipLineController::setViewHeight(double height)
{
    // Only y changes below, so the clips' times stay right and no layout is needed.
    viewHeight_ = height;
    for (const auto& clip : items_) {
        clip->setFrameOrigin(clip->frame().x, clipY());
    }
}

// --- neighbours ---

float ClipLineController::getPreItemMixPointX(const ClipItemView* clip)
{
    const int i = indexOfItem(clip);
    return i > 0 ? static_cast<float>(items_[static_cast<size_t>(i - 1)]->frame().maxX()) : 0.0f;
}

float ClipLineController::getNextItemMixPointX(const ClipItemView* clip)
{
    const int i = indexOfItem(clip);
    if (i < 0 || i + 1 >= static_cast<int>(items_.size())) {
        // Negative, so that mouseDragged, which tests for a next above 0, sets no limit on the
        // right.
        return -1.0f;
    }
    return static_cast<float>(items_[static_cast<size_t>(i + 1)]->frame().x);
}

// The range runs between the outermost chosen clips, whatever lies between them: with clips 1 and
// 4 of six chosen, the group's neighbours are 0 and 5. Both ends are -1 when no chosen clip is on
// the track.
std::pair<int, int> ClipLineController::chosenIndexRange() const
{
    int low = -1, high = -1;
    for (const auto& clip : chosen_) {
        const int i = indexOfItem(clip.get());
        if (i < 0) {
            continue;
        }
        low = low < 0 ? i : std::min(low, i);
        high = std::max(high, i);
    }
    return {low, high};
}

float ClipLineController::getPreSumItemMixPointX()
{
    const int low = chosenIndexRange().first;
    return low > 0 ? static_cast<float>(items_[static_cast<size_t>(low - 1)]->frame().maxX()) : 0.0f;
}

float ClipLineController::getNextSumItemMixPointX()
{
    const int high = chosenIndexRange().second;
    if (high < 0 || high + 1 >= static_cast<int>(items_.size())) {
        return -1.0f;
    }
    return static_cast<float>(items_[static_cast<size_t>(high + 1)]->frame().x);
}

// Gives the index of the first clip whose middle lies right of x. With middles at 50, 150 and 250,
// an x of 160 gives 2, and 300 gives 3, the place after the last clip.
int ClipLineController::getInsertNumFromPointX(float x) const
{
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->frame().midX() > x) {
            return static_cast<int>(i);
        }
    }
    return static_cast<int>(items_.size());
}

float ClipLineController::getLinePixelLength() const
{
    return items_.empty() ? 0.0f : static_cast<float>(items_.back()->frame().maxX());
}

// --- layout ---

void ClipLineController::refreshItemPoint()
{
    // Clips are pushed right where they would overlap the one before and are never pulled left, so
    // gaps survive. With the edge at 100, a clip at 80 moves to 100 and one at 130 stays.
    int edge = static_cast<int>(kLeftMargin);
    for (const auto& clip : items_) {
        const fm::YRect f = clip->frame();
        const double x = std::max(f.x, static_cast<double>(edge));
        clip->setFrame({x, f.y, f.width, f.height});
        // The fraction is dropped, so a clip that touches its predecessor at 100.6 is compared
        // with 100 and stays where it is.
        edge = static_cast<int>(x + f.width);
        clip->setClipStartTime(getTimeForScalePixel(static_cast<float>(x)));
        clip->setClipEndTime(getTimeForScalePixel(static_cast<float>(x + f.width)));
    }
    // Announced after the loop, when all clips have their final places and times.
    itemsOrTimesDidChange();
    framesDidChange();
    if (delegate_) {
        delegate_->flushTimeLineBackViewSize();
        delegate_->changeTheProject();
    }
}

// Takes the frames as they are: unlike refreshItemPoint it resolves no overlaps and reports no
// project change.
void ClipLineController::refreshItemTime()
{
    for (const auto& clip : items_) {
        const fm::YRect& f = clip->frame();
        clip->setClipStartTime(getTimeForScalePixel(static_cast<float>(f.x)));
        clip->setClipEndTime(getTimeForScalePixel(static_cast<float>(f.maxX())));
    }
    itemsOrTimesDidChange();
    framesDidChange();
}

// The times lead here and are left alone, so a clip widened to the least width at a small zoom
// gets its true width back when zoomed in again. For the same reason no project change is
// reported.
void ClipLineController::flushZoomValue()
{
    for (const auto& clip : items_) {
        const double x = getScalePixelForTime(clip->clipStartTime());
        double width = getScalePixelForTime(clip->clipEndTime()) - x;
        // Also for a width that is not a number (a damaged project).
        if (!(width >= leastZoomWidth())) {
            // A comparison with NaN is false, so the negated test ends up here where a plain
            // less-than would not.
            width = leastZoomWidth();
        }
        const fm::YRect& f = clip->frame();
        clip->setFrame({x, f.y, width, f.height});
    }
    framesDidChange();
    if (delegate_) {
        delegate_->flushTimeLineBackViewSize();
    }
}

// --- group move and reorder ---

std::optional<ClipLineController::GroupBounds> ClipLineController::chosenBounds() const
{
    if (chosen_.empty()) {
        return std::nullopt;
    }
    float minX = static_cast<float>(chosen_.front()->frame().x);
    float maxX = static_cast<float>(chosen_.front()->frame().maxX());
    for (const auto& clip : chosen_) {
        minX = std::min(minX, static_cast<float>(clip->frame().x));
        maxX = std::max(maxX, static_cast<float>(clip->frame().maxX()));
    }
    return GroupBounds {minX, maxX};
}

// The frames are captured in the order of the chosen list, and moveChooseItemX pairs them by
// index, so the choice has to stay the same during a move. Clips at 100 to 150 and 200 to 260 give
// a rectangle at x 100, 160 wide, over the full view height.
fm::YRect ClipLineController::getDragItemSumRect()
{
    std::vector<fm::YRect> frames;
    frames.reserve(chosen_.size());
    for (const auto& clip : chosen_) {
        frames.push_back(clip->frame());
    }
    dragItemsRect_ = std::move(frames);
    const auto bounds = chosenBounds();
    if (!bounds) {
        return {};
    }
    return {bounds->minX, 0, bounds->maxX - bounds->minX, viewHeight_};
}

// Offsets the captured frames and not the current ones, so dx is the whole distance since the
// press: a call with 5 and then one with 8 leave the clips 8 away, not 13.
void ClipLineController::moveChooseItemX(float dx)
{
    if (!dragItemsRect_) {
        return;
    }
    // The smaller count keeps the index inside both lists if the choice has changed size since the
    // capture.
    const size_t n = std::min(chosen_.size(), dragItemsRect_->size());
    for (size_t i = 0; i < n; ++i) {
        chosen_[i]->setFrame((*dragItemsRect_)[i].offsetBy(dx, 0));
    }
}

float ClipLineController::getViewDragImageLocal(const ClipItemView* clip)
{
    const auto bounds = chosenBounds();
    // A clip at 180 in a group starting at 100 gives 80.
    return bounds ? static_cast<float>(clip->frame().x - bounds->minX) : -1.0f;
}

QImage ClipLineController::getDragImage()
{
    const auto bounds = chosenBounds();
    if (!bounds) {
        return {};
    }
    const double w = bounds->maxX - bounds->minX;
    const double h = viewHeight_;
    if (w < 1 || h < 1) {
        // reorderDrag takes a null image to mean that no drag starts.
        return {};
    }
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Sized in device pixels and rounded up so that no fraction is cut off: a width of 100.5 at a
    // ratio of 2 gives 201. With the ratio set on the image, the painting below uses logical
    // units.
    QImage image(QSize(qCeil(w * dpr), qCeil(h * dpr)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is read for the opacity step.
        QPainter p(&image);
        for (const auto& clip : chosen_) {
            const fm::YRect& f = clip->frame();
            clippaint::drawViewItemInRect(p, *clip, fm::toQt(f.offsetBy(-bounds->minX, 0), h));
        }
    }
    return photopaint::withOpacity(image, 0.7);
}

// Moves the chosen clips next to each other, in track order whatever order they were chosen in.
// With A B C D, A and C chosen and n = 3, moving A gives B C A D and moving C gives B A C D.
void ClipLineController::dragItemsInsrtPointX(float x)
{
    // Taken before anything moves.
    int n = getInsertNumFromPointX(x);
    // Chosen clips that are not on the track are left out, so the indexes used below are never -1.
    Items moving;
    for (const auto& clip : chosen_) {
        if (indexOfItem(clip.get()) >= 0) {
            moving.push_back(clip);
        }
    }
    std::sort(moving.begin(), moving.end(),
        [this](const auto& a, const auto& b) { return indexOfItem(a.get()) < indexOfItem(b.get()); });
    bool first = true;
    for (const auto& clip : moving) {
        const int index = indexOfItem(clip.get());
        if (index < n) {
            // Erasing a clip that lies before the target shifts the target one place to the left.
            --n;
        }
        items_.erase(items_.begin() + index);
        items_.insert(items_.begin() + n, clip);
        ++n;
        if (first) {
            // Just the first clip is put at x; the others keep their old x, and the layout below
            // pushes those that would overlap.
            clip->setFrameOrigin(x, clip->frame().y);
            first = false;
        }
    }
    refreshItemPoint();
}

// --- selection ---

void ClipLineController::chooseItem(ClipItemView* clip)
{
    chosen_.clear();
    if (clip) {
        // Needs a clip already held by a shared_ptr; shared_from_this throws otherwise.
        chosen_.push_back(clip->shared_from_this());
    }
    flushChooseItemType();
}

void ClipLineController::removeFromChosen(const ClipItemView* clip)
{
    chosen_.erase(
        std::remove_if(chosen_.begin(), chosen_.end(), [clip](const auto& c) { return c.get() == clip; }),
        chosen_.end());
}

void ClipLineController::itemCommandChoose(ClipItemView* clip)
{
    // The first Ctrl choice on this track ends the choices on every other track.
    if (chosen_.empty()) {
        TimelineChoice::postChange();
    }
    // A Ctrl press toggles: the clip's own state and its entry in the list change together.
    if (clip->isChoose_()) {
        clip->onlyChooseTheItem(false);
        removeFromChosen(clip);
    } else {
        clip->onlyChooseTheItem(true);
        chosen_.push_back(clip->shared_from_this());
    }
    flushChooseItemType();
}

void ClipLineController::itemShiftChoose(ClipItemView* clip)
{
    if (chosen_.empty()) {
        TimelineChoice::postChange();
        clip->onlyChooseTheItem(true);
        chosen_.push_back(clip->shared_from_this());
    } else {
        // The first entry of the chosen list is the anchor. With the anchor at 4 and a Shift press
        // on 1, clips 1 to 4 are chosen, and as the list is refilled from the left, 1 is the next
        // anchor. A press on the anchor itself keeps the choice as it is.
        const int a = indexOfItem(chosen_.front().get());
        const int b = indexOfItem(clip);
        if (a >= 0 && b >= 0 && a != b) {
            // Every chosen clip drops its choice (and the list empties through chooseItem).
            TimelineChoice::postChange();
            chosen_.clear();
            for (int i = std::min(a, b); i <= std::max(a, b); ++i) {
                const auto& item = items_[static_cast<size_t>(i)];
                item->onlyChooseTheItem(true);
                chosen_.push_back(item);
            }
        }
    }
    flushChooseItemType();
}

void ClipLineController::flushChooseItemType()
{
    if (delegate_) {
        // A kind is reported for exactly one chosen clip; none or several give kTimelineItemNone.
        delegate_->chooseItemType(chosen_.size() == 1 ? chosenKind() : kTimelineItemNone);
    }
}

// --- delete, clear, save, restore ---

bool ClipLineController::deleteChosenItem()
{
    if (chosen_.empty()) {
        return false;
    }
    while (!chosen_.empty()) {
        // A copy of the pointer, not a reference: it keeps the clip alive while both lists drop
        // it.
        const std::shared_ptr<ClipItemView> clip = chosen_.front();
        clip->removeChooseNotification();
        chosen_.erase(chosen_.begin());
        const int index = indexOfItem(clip.get());
        if (index >= 0) {
            items_.erase(items_.begin() + index);
        }
    }
    notifyItemsChanged();
    if (defersDeleteTail()) {
        // The track may be gone by the time the queued call runs, so the weak token is checked
        // before this is used.
        fm::dispatch::mainQueue([this, alive = liveness()] {
            if (alive.lock()) {
                finishDelete();
            }
        });
    } else {
        finishDelete();
    }
    return true;
}

void ClipLineController::finishDelete()
{
    flushChooseItemType();
    // The layout leaves the gap of the deleted clips open, since it moves clips only to the right.
    refreshItemPoint();
    if (host_) {
        host_->makeFirstResponder();
    }
}

void ClipLineController::clearAllData()
{
    onGuiThread([this] {
        trackWillClear();
        // Without captured frames, a group move still under way does nothing.
        dragItemsRect_.reset();
        chosen_.clear();
        for (const auto& clip : items_) {
            clip->removeChooseNotification();
        }
        items_.clear();
        notifyItemsChanged();
        itemsOrTimesDidChange();
        flushChooseItemType();
        if (host_) {
            host_->makeFirstResponder();
        }
    });
}

QVariantList ClipLineController::archivedItems() const
{
    QVariantList list;
    for (const auto& clip : items_) {
        list << QVariant::fromValue<fm::ArchivablePtr>(clip);
    }
    return list;
}

void ClipLineController::insertItem(const std::shared_ptr<ClipItemView>& clip, int index)
{
    // Out-of-range indexes are pulled in: for three clips, -1 inserts at the front and 9 at the
    // end. Layout and times are left to the caller.
    index = std::clamp(index, 0, static_cast<int>(items_.size()));
    items_.insert(items_.begin() + index, clip);
    notifyItemsChanged();
}

void ClipLineController::restoreItems(Items clips, const std::function<void(ClipItemView&)>& adopt)
{
    // Capturing by reference works because onGuiThread returns after the function has run, on
    // either thread. The clearAllData inside is then already on the GUI thread and runs directly.
    onGuiThread([&] {
        clearAllData();
        items_ = std::move(clips);
        for (const auto& clip : items_) {
            adopt(*clip);
        }
        // The host hears of the new clips after adopt has run on all of them.
        notifyItemsChanged();
        itemsOrTimesDidChange();
    });
}

void ClipLineController::onGuiThread(const std::function<void()>& fn)
{
    // Called directly here because a blocking queued call from the GUI thread to itself would
    // deadlock.
    if (fm::dispatch::isMainThread()) {
        fn();
        return;
    }
    // A project opened on a worker thread: the worker waits for the GUI thread, never the
    // other way round.
    QMetaObject::invokeMethod(QCoreApplication::instance(), fn, Qt::BlockingQueuedConnection);
}

void ClipLineController::notifyItemsChanged()
{
    if (host_) {
        host_->itemsDidChange();
    }
}

// --- relays ---

void ClipLineController::editISelectItem()
{
    if (delegate_) {
        delegate_->editISelectItem();
    }
}

void ClipLineController::deleteSelectItem()
{
    if (delegate_) {
        delegate_->deleteSelectItem();
    }
}

void ClipLineController::changeTheProject()
{
    if (delegate_) {
        delegate_->changeTheProject();
    }
}
