/*
 * Carries mouse, paint and drag events of the photo track to the logic views, and lays out or
 * repaints the widgets when the logic calls back. Each constructor makes its widget the logic's
 * host before the first layout, and the destructor gives that up only if no other host has taken
 * over. A press the widget takes arms press_, which the move and release handlers consult; one it
 * ignores climbs to the parent widget. During a drag, the enter handler settles passedOn_ and
 * reads the contents, and the move, leave and drop handlers rely on both.
 */
#include "PhotoTrackWidgets.h"

#include "PhotoTrackPainting.h"

#include "Fenmoor/Timeline/Common/PhotoLineItem.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Places a widget at a y-up frame of its parent.
void placeAt(QWidget* widget, const fm::YRect& frame)
{
    // Without a parent the frame's own top edge serves as the height, so the widget lands at Qt y
    // 0: a frame with y 10 and height 40 has maxY 50, and 50 - 50 = 0.
    const double parentHeight = widget->parentWidget() ? widget->parentWidget()->height() : frame.maxY();
    widget->setGeometry(fm::toQt(frame, parentHeight).toRect());
}

// A drag refused by the item it is over: taken here, so it goes no further, with no action.
void refuse(QDropEvent* event)
{
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

// Serves enter events too, since QDragEnterEvent derives from QDragMoveEvent. An operation other
// than None accepts the action the source proposed; which operation it was does not reach Qt.
void answer(QDragMoveEvent* event, DragOperation operation)
{
    if (operation == DragOperation::None) {
        refuse(event);
    } else {
        event->acceptProposedAction();
    }
}

void showMenu(QMenu* menu, const QPoint& globalPos)
{
    // popup() returns at once, so no caller is left to delete the menu; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

} // namespace

// --- cells ---

PhotoCellWidget::PhotoCellWidget(std::shared_ptr<PhotoItemView> cell, QWidget* parent)
    : QWidget(parent)
    , cell_(std::move(cell))
{
    cell_->setHost(this);
    setAccessibleName(cell_->isVideoItem() ? QStringLiteral("Video clip") : QStringLiteral("Photo"));
    frameDidChange();
}

PhotoCellWidget::~PhotoCellWidget()
{
    // A newer widget may already host the same cell, because PhotoBlockWidget makes a replacement
    // before the old widget's deferred deletion runs. Clearing the host without this check would
    // cut the new widget off.
    if (cell_->host() == this) {
        cell_->setHost(nullptr);
    }
}

void PhotoCellWidget::frameDidChange()
{
    placeAt(this, cell_->frame());
    update();
}

QMenu* PhotoCellWidget::makeContextMenu()
{
    // The leading :: reaches the free function; without it the name would find this member.
    return ::makeContextMenu(cell_->contextMenu(), this);
}

void PhotoCellWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    photopaint::paintCell(p, *cell_, &picture_);
    // The missing mark's name, for the person who points at it.
    const std::shared_ptr<PhotoLineItem> clip = cell_->photoLineItem();
    const QString tip = clip && clip->isMediaMissing()
        ? QStringLiteral("\u201c%1\u201d is missing or cannot be read").arg(clip->originalFileName())
        : QString();
    // This runs on each paint and setToolTip sends a change event, so it is called only for a
    // different text. An empty text clears the tip once the media is no longer missing.
    if (toolTip() != tip) {
        setToolTip(tip);
    }
}

void PhotoCellWidget::mousePressEvent(QMouseEvent* event)
{
    const bool right = event->button() == Qt::RightButton;
    if (event->button() != Qt::LeftButton && !right) {
        event->ignore();
        return;
    }
    // A cell alone in its block leaves the press to the block.
    const bool taken
        = right ? cell_->rightMouseDown(event->modifiers()) : cell_->mouseDown(event->modifiers());
    if (!taken) {
        event->ignore();
        return;
    }
    // The logic has handled the press by now, so the menu is built from the state it left. A right
    // press does not arm press_, so moving afterwards starts no drag.
    if (right) {
        showMenu(makeContextMenu(), event->globalPosition().toPoint());
    } else {
        press_.press(event->position().toPoint());
    }
}

void PhotoCellWidget::mouseMoveEvent(QMouseEvent* event)
{
    // When the block took the press, Qt still offers the moves to this cell first; ignoring them
    // lets them reach the block's own tracker.
    if (!press_.isPressed()) {
        event->ignore();
        return;
    }
    // The drag is asked for at the point of the press, not where the pointer has got to by now. An
    // empty answer means no drag starts.
    if (press_.movedToDrag(event->position().toPoint())) {
        if (std::optional<DragStart> drag = cell_->dragStart(press_.pressPoint())) {
            startDrag(this, *drag);
        }
    }
}

void PhotoCellWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The release follows the press up to the block, which has its own tracker to reset.
    if (!press_.isPressed()) {
        event->ignore();
    }
    press_.release();
}

// --- marks ---

TransitionMarkWidget::TransitionMarkWidget(std::shared_ptr<TransitionViewItem> mark, QWidget* track)
    : QWidget(track)
    , mark_(std::move(mark))
{
    mark_->setHost(this);
    setAccessibleName(QStringLiteral("Transition"));
    frameDidChange();
}

TransitionMarkWidget::~TransitionMarkWidget()
{
    if (mark_->host() == this) {
        mark_->setHost(nullptr);
    }
}

void TransitionMarkWidget::frameDidChange()
{
    placeAt(this, mark_->frame());
    // Also gives the mark its first show: a child made after its parent became visible stays
    // hidden until told otherwise.
    setVisible(!mark_->isHidden());
    update();
}

void TransitionMarkWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    photopaint::paintMark(p, *mark_);
}

void TransitionMarkWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !mark_->mouseDown(event->modifiers())) {
        event->ignore();
        return;
    }
    press_.press(event->position().toPoint());
}

void TransitionMarkWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!press_.isPressed()) {
        event->ignore();
        return;
    }
    if (press_.movedToDrag(event->position().toPoint()) && mark_->delegate()) {
        // The delegate takes track coordinates, y-up. In a mark 20 high at (100, 30), a press at
        // Qt (5, 4) is (5, 16) in the mark and (105, 46) in the track.
        const fm::YPoint inMark = fm::fromQt(QPointF(press_.pressPoint()), height());
        const fm::YPoint inTrack {mark_->frame().x + inMark.x, mark_->frame().y + inMark.y};
        if (std::optional<DragStart> drag = mark_->delegate()->markDragStart(inTrack)) {
            startDrag(this, *drag);
        }
    }
}

void TransitionMarkWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!press_.isPressed()) {
        event->ignore();
    }
    press_.release();
}

void TransitionMarkWidget::setDropTarget(const std::shared_ptr<PhotoTemplateView>& block)
{
    // Held weakly, so the mark does not keep a block alive. If the block goes while drops are
    // still on, lock() gives null and the drag handlers ignore the event, leaving it to the track.
    dropTarget_ = block;
    setAcceptDrops(block != nullptr);
}

fm::YPoint TransitionMarkWidget::inBlock(const PhotoTemplateView& block, const QPointF& inMark) const
{
    // Both frames are measured in the track, so their difference moves the point into the block.
    // With a mark 40 high at (90, 10) and a block at (100, 0), Qt (4, 10) becomes (-6, 40); a
    // negative x lies left of the block.
    const fm::YPoint p = fm::fromQt(inMark, height());
    return {mark_->frame().x + p.x - block.frame().x, mark_->frame().y + p.y - block.frame().y};
}

void TransitionMarkWidget::dragEnterEvent(QDragEnterEvent* event)
{
    const std::shared_ptr<PhotoTemplateView> block = dropTarget_.lock();
    dragData_ = event->mimeData();
    // The order matters: the block and the data are tested before they are used. The answer holds
    // for the rest of this drag over the mark.
    passedOn_ = !block || !event->mimeData() || !block->takesDragOf(*event->mimeData());
    if (passedOn_) {
        event->ignore(); // the track's
        return;
    }
    drag_ = BlockDragContents::from(*event->mimeData());
    lastDragPoint_ = inBlock(*block, event->position());
    answer(event, block->draggingEntered(drag_));
}

void TransitionMarkWidget::dragMoveEvent(QDragMoveEvent* event)
{
    const std::shared_ptr<PhotoTemplateView> block = dropTarget_.lock();
    if (passedOn_ || !block) {
        event->ignore();
        return;
    }
    // Remembered because a leave event carries no position, and draggingExited needs one.
    lastDragPoint_ = inBlock(*block, event->position());
    // Over the mark is before the block's first cell.
    answer(event, block->draggingUpdated(drag_, 0.0));
}

void TransitionMarkWidget::dragLeaveEvent(QDragLeaveEvent*)
{
    const std::shared_ptr<PhotoTemplateView> block = dropTarget_.lock();
    if (passedOn_) {
        passDragLeaveToParent(this);
    } else if (block) {
        block->draggingExited(dragData_.data(), lastDragPoint_);
    }
    // Cleared so that the next drag does not start from this one's state.
    passedOn_ = false;
    drag_ = {};
}

void TransitionMarkWidget::dropEvent(QDropEvent* event)
{
    const std::shared_ptr<PhotoTemplateView> block = dropTarget_.lock();
    if (passedOn_ || !block) {
        passedOn_ = false;
        event->ignore();
        return;
    }
    // Moved to a local and the member emptied before the call, so drag_ holds nothing of this drag
    // while the block acts on the drop. The assignment is needed because a moved-from object need
    // not be empty.
    const BlockDragContents drag = std::move(drag_);
    drag_ = {};
    if (block->performDragOperation(drag)) {
        event->acceptProposedAction();
    } else {
        refuse(event);
    }
}

// --- blocks ---

PhotoBlockWidget::PhotoBlockWidget(std::shared_ptr<PhotoTemplateView> block, QWidget* track)
    : QWidget(track)
    , block_(std::move(block))
{
    block_->setHost(this);
    setAcceptDrops(true);
    setAccessibleName(QStringLiteral("Photo block"));
    frameDidChange();
    // Must follow frameDidChange: the new cell widgets place themselves against this widget's
    // height.
    subviewsDidChange();
}

PhotoBlockWidget::~PhotoBlockWidget()
{
    if (block_->host() == this) {
        block_->setHost(nullptr);
    }
}

PhotoCellWidget* PhotoBlockWidget::widgetOfCell(const PhotoItemView* cell) const
{
    // Null both for an unknown cell and for one whose widget has been destroyed, which the
    // QPointer notices.
    const auto it = cellWidgets_.find(cell);
    return it == cellWidgets_.end() ? nullptr : it->second.data();
}

void PhotoBlockWidget::frameDidChange()
{
    // Compared before placeAt changes the size. Cells are y-up, so a new height moves them: a cell
    // at y 0, 40 high, sits at Qt y 60 in a block 100 high and at 80 in one 120 high. A mere move
    // of the block carries its children along.
    const bool resized = QSizeF(size()) != QSizeF(block_->frame().width, block_->frame().height);
    placeAt(this, block_->frame());
    if (resized) {
        for (const auto& [cell, widget] : cellWidgets_) {
            if (widget) {
                widget->frameDidChange();
            }
        }
    }
    update();
}

void PhotoBlockWidget::subviewsDidChange()
{
    setAccessibleName(
        block_->isSinglePhotoTemplate_() ? QStringLiteral("Photo block") : QStringLiteral("Slideshow block"));
    std::map<const PhotoItemView*, QPointer<PhotoCellWidget>> kept;
    for (const auto& cell : block_->aryPhotoItems()) {
        auto it = cellWidgets_.find(cell.get());
        // A widget is reused only while it is alive and still its cell's host; otherwise the
        // cell's calls would go to another widget and this one would no longer follow it.
        if (it != cellWidgets_.end() && it->second && it->second->cell()->host() == it->second.data()) {
            kept.emplace(cell.get(), it->second);
            // Taken out of the old map, so what remains there after the loop is exactly what has
            // to go.
            cellWidgets_.erase(it);
            kept[cell.get()]->frameDidChange();
        } else {
            auto* widget = new PhotoCellWidget(cell, this);
            widget->show();
            kept.emplace(cell.get(), widget);
        }
    }
    // Widgets of cells that left go later: one of them may be handling the event (a menu
    // entry, say) that took its cell away.
    for (auto& [cell, widget] : cellWidgets_) {
        if (widget) {
            // Hidden at once, since deleteLater waits for the event loop and the old widget would
            // stay on screen until then.
            widget->hide();
            widget->deleteLater();
        }
    }
    cellWidgets_ = std::move(kept);
    update();
}

QMenu* PhotoBlockWidget::makeContextMenu()
{
    return ::makeContextMenu(block_->contextMenu(), this);
}

void PhotoBlockWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    photopaint::paintBlock(p, *block_);
}

void PhotoBlockWidget::mousePressEvent(QMouseEvent* event)
{
    // Left and right presses end here, including those a cell passed up; other buttons go on to
    // the track.
    if (event->button() == Qt::RightButton) {
        block_->rightMouseDown(event->modifiers());
        showMenu(makeContextMenu(), event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    block_->mouseDown(event->modifiers());
    // A press passed on by a cell comes in the cell's coordinates mapped to the block.
    press_.press(event->position().toPoint());
}

void PhotoBlockWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!press_.isPressed()) {
        event->ignore();
        return;
    }
    if (press_.movedToDrag(event->position().toPoint())) {
        if (std::optional<DragStart> drag = block_->dragStart(press_.pressPoint())) {
            startDrag(this, *drag);
        }
    }
}

void PhotoBlockWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!press_.isPressed()) {
        event->ignore();
    }
    press_.release();
}

void PhotoBlockWidget::dragEnterEvent(QDragEnterEvent* event)
{
    dragData_ = event->mimeData();
    // Settled once on entry; a drag of a kind this block does not take stays the track's until it
    // leaves or drops.
    passedOn_ = !event->mimeData() || !block_->takesDragOf(*event->mimeData());
    if (passedOn_) {
        event->ignore(); // the track's
        return;
    }
    drag_ = BlockDragContents::from(*event->mimeData());
    lastDragPoint_ = fm::fromQt(event->position(), height());
    answer(event, block_->draggingEntered(drag_));
}

void PhotoBlockWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (passedOn_) {
        event->ignore();
        return;
    }
    lastDragPoint_ = fm::fromQt(event->position(), height());
    // Only x goes to the logic while the drag moves; the whole point is kept for draggingExited.
    answer(event, block_->draggingUpdated(drag_, lastDragPoint_.x));
}

void PhotoBlockWidget::dragLeaveEvent(QDragLeaveEvent*)
{
    if (passedOn_) {
        passDragLeaveToParent(this);
    } else {
        block_->draggingExited(dragData_.data(), lastDragPoint_);
    }
    passedOn_ = false;
    drag_ = {};
}

void PhotoBlockWidget::dropEvent(QDropEvent* event)
{
    if (passedOn_) {
        // Reset here as well, because a drop ends the drag without a leave event.
        passedOn_ = false;
        event->ignore();
        return;
    }
    const BlockDragContents drag = std::move(drag_);
    drag_ = {};
    if (block_->performDragOperation(drag)) {
        event->acceptProposedAction();
    } else {
        refuse(event);
    }
}
