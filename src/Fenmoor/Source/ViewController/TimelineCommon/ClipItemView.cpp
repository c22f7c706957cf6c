/*
 * Turns mouse presses and moves on one clip into choices, frame changes and, when a group is
 * pushed past a neighbour, a reorder drag. A press settles the choice, then the zone, the press
 * point and a start frame; later moves are worked out from that start frame and not from the
 * previous move, and the release asks the track for a layout. A resize sets this clip's own frame,
 * while a group move goes through the delegate, which holds the captured frames of the chosen
 * clips. Without a delegate the requests to the track do nothing.
 */
#include "ClipItemView.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

const QString kFrameKey = QStringLiteral("Frame");

} // namespace

ClipItemView::ClipItemView(const fm::YRect& frame)
    : frame_(frame)
{ }

ClipItemView::~ClipItemView() = default;

void ClipItemView::setDrawnEnd(std::optional<double> x)
{
    if (x == drawnEnd_) {
        return;
    }
    drawnEnd_ = x;
    if (host_) {
        host_->frameDidChange();
    }
}

fm::YRect ClipItemView::drawnFrame() const
{
    if (!drawnEnd_ || frame_.maxX() <= *drawnEnd_) {
        return frame_;
    }
    // The max keeps the width from going negative: a clip at x 100 and 50 wide gets width 20 for a
    // drawn end of 120, and width 0 for one of 90.
    return {frame_.x, frame_.y, std::max(0.0, *drawnEnd_ - frame_.x), frame_.height};
}

void ClipItemView::setFrame(const fm::YRect& frame)
{
    if (frame == frame_) {
        return;
    }
    frame_ = frame;
    if (host_) {
        host_->frameDidChange();
    }
}

// At a width of 35, x from 7 up to 28 is Body, from 28 up to 35 Right, and the rest Left. Below a
// width of 14 there is no body, and Right is tested before Left: at width 10, x = 5 is Right and x
// = 2 is Left.
ClipItemView::Zone ClipItemView::zoneAt(double xInClip) const
{
    const double w = frame_.width;
    if (xInClip >= kEndZone && xInClip < w - kEndZone) {
        return Zone::Body;
    }
    if (xInClip >= w - kEndZone && xInClip < w) {
        return Zone::Right;
    }
    return Zone::Left;
}

void ClipItemView::redraw()
{
    if (host_) {
        host_->setNeedsDisplay();
    }
}

// --- selection ---

void ClipItemView::chooseStateDidChange()
{
    redraw();
}

void ClipItemView::reportChoice(bool chosen)
{
    if (ClipItemDelegate* d = clipDelegate()) {
        d->chooseItem(chosen ? this : nullptr);
    }
}

void ClipItemView::commandChooseTheItem()
{
    if (ClipItemDelegate* d = clipDelegate()) {
        d->itemCommandChoose(this);
    }
}

void ClipItemView::shiftChooseTheItem()
{
    if (ClipItemDelegate* d = clipDelegate()) {
        d->itemShiftChoose(this);
    }
}

void ClipItemView::mouseDownDoEvent(Qt::KeyboardModifiers modifiers)
{
    // Ctrl is tested first, so a press with both keys held counts as a Ctrl choice.
    if (modifiers & Qt::ControlModifier) {
        commandChooseTheItem();
    } else if (modifiers & Qt::ShiftModifier) {
        shiftChooseTheItem();
    } else {
        chooseTheItem();
    }
}

// --- the gesture ---

void ClipItemView::mouseDown(double xInClip, double yInClip, double xInTrack, Qt::KeyboardModifiers modifiers)
{
    moved_ = false;
    // Cleared before anything else, so that the early returns below leave the clip idle and
    // mouseDragged ignores the moves that follow.
    zone_.reset();
    // Must run before the group's rectangle is asked for, because this press can change which
    // clips belong to the group.
    mouseDownDoEvent(modifiers);
    const Zone zone = zoneAt(xInClip);
    startFrame_ = frame_;
    if (zone == Zone::Body) {
        // The group is the chosen clips; a Ctrl press that just dropped this clip from
        // the choice leaves it out, and with nothing chosen there is nothing to move.
        if (!isChoose_()) {
            return;
        }
        ClipItemDelegate* d = clipDelegate();
        if (!d) {
            return;
        }
        // From here the start frame stands for the whole group, so the Body case of mouseDragged
        // limits the group's edges and not this clip's. The call also captures the frames that
        // moveChooseItemX needs.
        startFrame_ = d->getDragItemSumRect();
    }
    zone_ = zone;
    pressXInTrack_ = xInTrack;
    pressXInClip_ = xInClip;
    pressYInClip_ = yInClip;
}

std::optional<DragStart> ClipItemView::mouseDragged(double xInTrack)
{
    if (!zone_) {
        return std::nullopt;
    }
    moved_ = true;
    ClipItemDelegate* d = clipDelegate();
    const fm::YRect& f0 = startFrame_;
    // Measured in the track, not in the clip, whose left edge may itself move during the gesture.
    // Taking the full distance from the press lets an edge that was stopped at a limit follow the
    // mouse again once it comes back.
    double dx = xInTrack - pressXInTrack_;
    switch (*zone_) {
    // For a frame from 100 to 200, a least width of 35 and a dx of 80, dx is cut to 65 and the
    // left edge stops at 165.
    case Zone::Left: {
        // The right edge stays.
        dx = std::min(dx, f0.width - leastWidth());
        double x = f0.x + dx;
        const double pre = d ? d->getPreItemMixPointX(this) : 0.0;
        x = std::max(x, pre);
        setFrame({x, f0.y, f0.maxX() - x, f0.height});
        break;
    }
    case Zone::Right: {
        // The left edge stays.
        double width = std::max(f0.width + dx, leastWidth());
        const double next = d ? d->getNextItemMixPointX(this) : 0.0;
        // Zero or less means there is no clip to the right to stop at. For a left edge at 100, a
        // wanted width of 150 and a next of 220, the width becomes 120.
        if (next > 0 && next < f0.x + width) {
            width = next - f0.x;
        }
        setFrame({f0.x, f0.y, width, f0.height});
        break;
    }
    case Zone::Body: {
        double x = f0.x + dx;
        // A group 60 wide between a neighbour ending at 100 and one starting at 200 may have its
        // left edge from 100 to 140. At a wanted x of 80 it is held at 100 and, being 20 past,
        // starts the reorder.
        const double pre = d ? d->getPreSumItemMixPointX() : 0.0;
        const double next = d ? d->getNextSumItemMixPointX() : 0.0;
        bool reorder = false;
        // At the start of the track (nothing before the group) the group stops at 0
        // and never starts a reorder there.
        if (x < pre) {
            reorder = pre - x >= kReorderDistance && pre >= 1;
            x = pre;
        }
        if (next > 0 && x + f0.width > next) {
            reorder = reorder || (x + f0.width) - next >= kReorderDistance;
            x = next - f0.width;
        }
        if (d) {
            d->moveChooseItemX(static_cast<float>(x - f0.x));
        }
        if (reorder) {
            // The gesture is over even if reorderDrag has no drag to give; further moves and the
            // release then do nothing.
            zone_.reset();
            return reorderDrag();
        }
        break;
    }
    }
    return std::nullopt;
}

void ClipItemView::mouseUp()
{
    // Read before both fields are reset. A press released without a move asks for no layout.
    const bool layOut = zone_ && moved_;
    zone_.reset();
    moved_ = false;
    if (layOut) {
        if (ClipItemDelegate* d = clipDelegate()) {
            d->refreshItemPoint();
        }
    }
}

std::optional<DragStart> ClipItemView::reorderDrag()
{
    ClipItemDelegate* d = clipDelegate();
    if (!d) {
        return std::nullopt;
    }
    // The grab point, measured from the group's left edge: the image keeps that offset
    // under the mouse, and the drop puts the group's left edge at the drop x minus it.
    const double anchor = d->getViewDragImageLocal(this);
    // A clip lying 80 right of the group's left edge and pressed at 12 gives 92.
    const double mouseDownX = anchor + pressXInClip_;
    const QImage image = d->getDragImage();
    if (image.isNull()) {
        return std::nullopt;
    }
    // From device pixels to logical ones: an image 64 pixels high at a ratio of 2 gives 32.
    const double imageHeight = image.height() / image.devicePixelRatio();
    DragStart drag;
    drag.type = dragType();
    drag.payload = {{kClipDragMouseDownXValueKey, static_cast<double>(static_cast<float>(mouseDownX))}};
    drag.image = image;
    // The hot spot counts y down from the image's top while frames count up, hence the
    // subtraction: for a height of 64, a clip at y 16 pressed at 10 gives 38.
    drag.hotSpot = QPoint(qRound(mouseDownX), qRound(imageHeight - (frame_.y + pressYInClip_)));
    return drag;
}

ContextMenuSpec ClipItemView::rightMouseDown(Qt::KeyboardModifiers modifiers)
{
    mouseDownDoEvent(modifiers);
    return contextMenu();
}

ContextMenuSpec ClipItemView::contextMenu()
{
    // The menu may outlive the clip, so its actions hold the clip weakly and do nothing once it is
    // gone.
    std::weak_ptr<ClipItemView> weak = weak_from_this();
    return {menuTitle(),
        {{isEditing() ? QStringLiteral("Finish Edit") : QStringLiteral("Edit"),
             [weak] {
                 if (auto clip = weak.lock()) {
                     clip->editISelectItem();
                 }
             }},
            {QStringLiteral("Delete Selection Item"), [weak] {
                 if (auto clip = weak.lock()) {
                     clip->deleteSelectItem();
                 }
             }}}};
}

bool ClipItemView::isEditing() const
{
    ClipItemDelegate* d = clipDelegate();
    return d && d->isEditing();
}

void ClipItemView::editISelectItem()
{
    if (ClipItemDelegate* d = clipDelegate()) {
        d->editISelectItem();
    }
}

void ClipItemView::deleteSelectItem()
{
    if (ClipItemDelegate* d = clipDelegate()) {
        d->deleteSelectItem();
    }
}

// --- archive ---

void ClipItemView::encodeFrame(fm::KeyedArchiver& coder) const
{
    coder.encodeRect(kFrameKey, QRectF(frame_.x, frame_.y, frame_.width, frame_.height));
}

void ClipItemView::decodeFrame(fm::KeyedUnarchiver& coder)
{
    const QRectF r = coder.decodeRect(kFrameKey);
    // A damaged archive must not place a clip at an infinite or absurd position.
    const bool finite = std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
        && std::isfinite(r.height()) && r.width() >= 0 && r.height() >= 0;
    // One bad value rejects the whole rectangle: the clip then stands at 0 with no width and the
    // usual height. Unlike setFrame, this does not tell the host.
    frame_ = finite ? fm::yRectFrom(r) : fm::YRect {0, 0, 0, kClipHeight};
}
