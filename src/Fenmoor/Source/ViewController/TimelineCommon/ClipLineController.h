#pragma once
// ClipLineController: what the music-type tracks (MusicLineViewController) and the text
// track (TextLineViewController) share: an ordered row of clips on the timeline's one time
// axis, which the track's delegate (the main window, TimelineTrackDelegate) provides.
//
// - Layout: each clip in track order is pushed right of the one before it (never left of
//   x 4, nothing ever moves left), and its times are taken from its x; the delegate is
//   then told to widen the timeline and that the project changed. Times only: the times
//   are taken again from the frames, nothing moves. Zoom: the frames are placed from the
//   times, each at least leastZoomWidth() wide; the times are kept.
// - Neighbour queries, the insert index for an x, the group move over the chosen clips'
//   captured frames, the group's drag image (at 0.7 opacity) and the reorder drop
//   (insert index taken before anything moves, the moved clips kept in their order).
// - One selection: plain, Ctrl (the Command key) and Shift choices; the kind of the
//   choice reported to the delegate after every change.
// - Delete, clear, and the clips a project holds (restore keeps their frames and times
//   until the next zoom pass; off the GUI thread it runs there, the caller waiting).
//
// Coordinates: y-up, x from the track view's left edge; clips are 32 high, centred in a
// view of viewHeight().
//
// Threads: GUI thread only (restoreItems and clearAllData hop there). Ownership: owns
// its clips (shared with the widgets that show them); the delegate and the host are not
// owned.

#include "ClipItemView.h"

#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineTrackDelegate.h"

#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What a track tells the widgets that show it.
class ClipTrackHost {
public:
    virtual ~ClipTrackHost() = default;
    // Clips were added or removed.
    virtual void itemsDidChange() { }
    // The track's view takes the keyboard focus.
    virtual void makeFirstResponder() { }
};

class ClipLineController : public ClipItemDelegate {
public:
    using Items = std::vector<std::shared_ptr<ClipItemView>>;

    static constexpr double kLeftMargin = 4;
    static constexpr double kDefaultViewHeight = 50;

    ClipLineController();
    ~ClipLineController() override;
    ClipLineController(const ClipLineController&) = delete;
    ClipLineController& operator=(const ClipLineController&) = delete;

    const Items& items() const { return items_; }
    // The chosen clips in the order they were chosen.
    const Items& chosenItems() const { return chosen_; }
    int indexOfItem(const ClipItemView* clip) const;

    TimelineTrackDelegate* delegate() const { return delegate_; }
    void setDelegate(TimelineTrackDelegate* delegate) { delegate_ = delegate; }
    ClipTrackHost* host() const { return host_; }
    void setHost(ClipTrackHost* host) { host_ = host; }
    // The track view's height; the clips stay centred in it.
    double viewHeight() const { return viewHeight_; }
    void setViewHeight(double height);
    // The y of a clip centred in the view.
    double clipY() const { return (viewHeight_ - ClipItemView::kClipHeight) / 2; }

    // --- the delegate's answers (0 without one) ---
    float getCurrentPointx() const { return delegate_ ? delegate_->getCurrentPointx() : 0.0f; }
    float allSlideshowLength() const { return delegate_ ? delegate_->allSlideshowLength() : 0.0f; }
    float getTimeForScalePixel(float x) const
    {
        return delegate_ ? delegate_->getTimeForScalePixel(x) : 0.0f;
    }
    float getScalePixelForTime(float t) const
    {
        return delegate_ ? delegate_->getScalePixelForTime(t) : 0.0f;
    }

    // --- neighbours (x in the track) ---
    float getPreItemMixPointX(const ClipItemView* clip) override;
    float getNextItemMixPointX(const ClipItemView* clip) override;
    float getPreSumItemMixPointX() override;
    float getNextSumItemMixPointX() override;
    // The index of the first clip whose middle lies right of x; the count when none does.
    int getInsertNumFromPointX(float x) const;
    // The right edge of the last clip; 0 for an empty track.
    float getLinePixelLength() const;

    // --- layout ---
    void refreshItemPoint() override;
    void refreshItemTime();
    void flushZoomValue();

    // --- the group move and reorder ---
    fm::YRect getDragItemSumRect() override;
    void moveChooseItemX(float dx) override;
    float getViewDragImageLocal(const ClipItemView* clip) override;
    QImage getDragImage() override;
    // The chosen clips, dragged, land with their left edge at x.
    void dragItemsInsrtPointX(float x);

    // --- selection ---
    void chooseItem(ClipItemView* clip) override;
    void itemCommandChoose(ClipItemView* clip) override;
    void itemShiftChoose(ClipItemView* clip) override;
    // Reports the kind of the choice: chosenKind() for exactly one clip, else -1.
    void flushChooseItemType();

    // --- delete, clear, save, restore ---
    // Deletes the chosen clips; false when none is chosen.
    bool deleteChosenItem();
    void clearAllData();
    // The clips as a project dictionary holds them (fm::ArchivablePtr values).
    QVariantList archivedItems() const;

    // --- relays to the delegate ---
    bool isEditing() override { return delegate_ && delegate_->isEditing(); }
    void editISelectItem() override;
    void deleteSelectItem() override;
    void changeTheProject() override;

protected:
    // The kind a single chosen clip reports (4 audio, 3 text).
    virtual int chosenKind() const = 0;
    // The least width of a clip after a zoom (30 audio, 20 text).
    virtual double leastZoomWidth() const = 0;
    // Whether the end of a delete waits for the current event to finish (music).
    virtual bool defersDeleteTail() const { return false; }
    // After every change of the clips or their times (the text track publishes them).
    virtual void itemsOrTimesDidChange() { }
    // After a layout, a times pass or a zoom: the clips' frames or the axis may have moved.
    virtual void framesDidChange() { }
    // Before clearAllData empties the track.
    virtual void trackWillClear() { }

    // Puts a clip on the track at the index (its delegate set by the caller).
    void insertItem(const std::shared_ptr<ClipItemView>& clip, int index);
    // Replaces every clip by these (restore), without layout, on the GUI thread.
    void restoreItems(Items clips, const std::function<void(ClipItemView&)>& adopt);
    // Runs fn on the GUI thread: at once there, else queued with the caller waiting.
    static void onGuiThread(const std::function<void()>& fn);
    // Lets queued work check that the track is still there.
    std::weak_ptr<void> liveness() const { return alive_; }
    void notifyItemsChanged();

private:
    struct GroupBounds {
        double minX = 0;
        double maxX = 0;
    };
    // Least x and greatest right edge of the chosen clips (single precision, as the
    // group's rectangle is measured); nullopt when nothing is chosen.
    std::optional<GroupBounds> chosenBounds() const;
    std::pair<int, int> chosenIndexRange() const;
    void removeFromChosen(const ClipItemView* clip);
    void finishDelete();

    Items items_;
    Items chosen_;
    std::optional<std::vector<fm::YRect>> dragItemsRect_;
    TimelineTrackDelegate* delegate_ = nullptr;
    ClipTrackHost* host_ = nullptr;
    double viewHeight_ = kDefaultViewHeight;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
