#pragma once
// ClipItemView: what the clips of the music-type tracks (MusicItemView) and of the text
// track (TextItemView) share: the clip's frame on its track, its part in the timeline's
// one selection, the item menu, the look it is drawn with, and the mouse gesture.
//
// The gesture, as a press / drag / release state machine: a press on either 7-px end
// resizes the clip (never narrower than leastWidth(), never past a neighbour); a press
// in between moves the chosen clips as a group between their neighbours; pushing the
// group 20 px past a neighbour turns the move into a reorder drag, which ends the
// gesture without a layout. After a release that moved something the track lays itself
// out again. Everything about the list of clips (neighbours, layout, the group's
// rectangle and image, the choice list) is asked of the delegate, the track.
//
// Coordinates: frames are y-up, in the track view; x in the clip is measured from the
// clip's left edge.
//
// Threads: GUI thread only, except what the subclasses make readable elsewhere (their
// times and data). Ownership: held by the track (std::shared_ptr); the delegate and the
// host (the widget that shows the clip) are not owned.

#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/Control/YUpGeometry.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineChoice.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineDrag.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineItemMenu.h"
#include "platform/foundation/Archivable.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class ClipItemView;

// The drag payload of a clip reorder: where the mouse holds the dragged group, measured
// from the group's left edge.
inline const QString kClipDragMouseDownXValueKey = fm::drag::kMouseDownXValueKey;

// What a clip asks of its track. Every message has a default body giving the answer of a
// clip without a track: nothing done, 0, -1 for the drag anchor, an empty rectangle, no
// image.
class ClipItemDelegate {
public:
    virtual ~ClipItemDelegate() = default;

    // Selection: a plain choice (nullptr when the clip lost its choice to another item),
    // a Ctrl (the Command key) choice and a Shift choice.
    virtual void chooseItem(ClipItemView* /*clip*/) { }
    virtual void itemCommandChoose(ClipItemView* /*clip*/) { }
    virtual void itemShiftChoose(ClipItemView* /*clip*/) { }

    // Neighbours: the right edge of the clip before, the x of the clip after (-1 for the
    // last); the same around the chosen group.
    virtual float getPreItemMixPointX(const ClipItemView* /*clip*/) { return 0.0f; }
    virtual float getNextItemMixPointX(const ClipItemView* /*clip*/) { return 0.0f; }
    virtual float getPreSumItemMixPointX() { return 0.0f; }
    virtual float getNextSumItemMixPointX() { return 0.0f; }

    // The group move: the group's rectangle (capturing the chosen clips' frames), each
    // chosen clip at its captured frame moved by dx, the clip's x in the group, and the
    // group's drag image.
    virtual fm::YRect getDragItemSumRect() { return {}; }
    virtual void moveChooseItemX(float /*dx*/) { }
    virtual float getViewDragImageLocal(const ClipItemView* /*clip*/) { return -1.0f; }
    virtual QImage getDragImage() { return {}; }

    // Lay the track out again (after a move or resize).
    virtual void refreshItemPoint() { }

    virtual bool isEditing() { return false; }
    virtual void editISelectItem() { }
    virtual void deleteSelectItem() { }
    virtual void changeTheProject() { }
};

// What a clip tells the widget that shows it.
class ClipViewHost {
public:
    virtual ~ClipViewHost() = default;
    virtual void setNeedsDisplay() { }
    virtual void frameDidChange() { }
};

// How a clip is drawn: its bar's gradient, its icon and its title.
struct ClipLook {
    QColor top;
    QColor bottom;
    QString icon; // a look image name
    QString title; // empty: no title
    bool missing = false; // the clip's file is missing: the missing mark
    QString toolTip; // the title when empty
};

class ClipItemView : public fm::Archivable,
                     public TimelineChoosable,
                     public std::enable_shared_from_this<ClipItemView> {
public:
    static constexpr double kClipHeight = 32;
    // The resize zones at both ends.
    static constexpr double kEndZone = 7;
    // Pushing the group this far past a neighbour starts a reorder drag.
    static constexpr double kReorderDistance = 20;

    enum class Zone { Left, Body, Right };

    explicit ClipItemView(const fm::YRect& frame = {});
    ~ClipItemView() override;
    ClipItemView(const ClipItemView&) = delete;
    ClipItemView& operator=(const ClipItemView&) = delete;

    // --- what the kinds of clip differ in ---
    virtual ClipItemDelegate* clipDelegate() const = 0;
    // The least width of a resize: 35 audio, 20 text.
    virtual double leastWidth() const = 0;
    // The drag payload's format.
    virtual QString dragType() const = 0;
    virtual QString menuTitle() const = 0;
    virtual ClipLook look() const = 0;
    // Where the clip stands on the timeline, seconds.
    virtual float clipStartTime() const = 0;
    virtual float clipEndTime() const = 0;
    virtual void setClipStartTime(float seconds) = 0;
    virtual void setClipEndTime(float seconds) = 0;
    // Whether templates may be dropped on the clip (text clips), and whether one that
    // would be taken hovers over it now.
    virtual bool takesTemplateDrops() const { return false; }
    virtual bool isAccept_() const { return false; }
    // A template (nullopt: a payload that did not read as one) over the clip: whether the
    // clip takes it; it left; it was dropped: whether the clip took it.
    virtual bool draggingEntered(const std::optional<QVariantMap>& /*information*/) { return false; }
    virtual void draggingExited() { }
    virtual bool performDragOperation(const std::optional<QVariantMap>& /*information*/) { return false; }

    // --- geometry: y-up, in the track view ---
    const fm::YRect& frame() const { return frame_; }
    void setFrame(const fm::YRect& frame);
    void setFrameOrigin(double x, double y) { setFrame({x, y, frame_.width, frame_.height}); }
    // The zone of a point at x in the clip: the 7-px ends resize, the body moves.
    Zone zoneAt(double xInClip) const;
    // Where the clip's drawing stops (its track's show end; none: the frame's end). The
    // frame is kept: the clip is drawn cut, and drawn whole again when the show grows.
    void setDrawnEnd(std::optional<double> x);
    // The frame as drawn: cut at the drawn end, of no width when it starts past it.
    fm::YRect drawnFrame() const;

    // --- selection (the timeline's one selection; a plain choice keeps a chosen clip
    // chosen, so that its group can be moved) ---
    void commandChooseTheItem();
    void shiftChooseTheItem();
    // Ctrl (the Command key), Shift, or a plain choice.
    void mouseDownDoEvent(Qt::KeyboardModifiers modifiers);

    // --- the mouse gesture ---
    // A left press at x (and y) in the clip and x in the track: chooses, then starts a
    // resize or a group move by the zone.
    void mouseDown(double xInClip, double yInClip, double xInTrack, Qt::KeyboardModifiers modifiers);
    // The mouse moved to x in the track with the button held. A reorder drag ends the
    // gesture and is returned (nullopt as well when the group has no image: no drag).
    std::optional<DragStart> mouseDragged(double xInTrack);
    // The button went up: after a move or resize the track lays itself out again.
    void mouseUp();
    bool isTracking() const { return zone_.has_value(); }
    // A right press: chooses; the menu to show.
    ContextMenuSpec rightMouseDown(Qt::KeyboardModifiers modifiers);
    ContextMenuSpec contextMenu();

    // --- relays to the track ---
    bool isEditing() const;
    void editISelectItem();
    void deleteSelectItem();

    ClipViewHost* host() const { return host_; }
    void setHost(ClipViewHost* host) { host_ = host; }
    void redraw();

protected:
    void chooseStateDidChange() override;
    void reportChoice(bool chosen) override;
    // The clip's frame under "Frame" (y-up).
    void encodeFrame(fm::KeyedArchiver& coder) const;
    void decodeFrame(fm::KeyedUnarchiver& coder);

private:
    std::optional<DragStart> reorderDrag();

    fm::YRect frame_;
    std::optional<double> drawnEnd_;
    ClipViewHost* host_ = nullptr;
    // The gesture: its zone (none when idle), the press and the frame it started from.
    std::optional<Zone> zone_;
    double pressXInTrack_ = 0;
    double pressXInClip_ = 0;
    double pressYInClip_ = 0;
    fm::YRect startFrame_;
    bool moved_ = false;
};
