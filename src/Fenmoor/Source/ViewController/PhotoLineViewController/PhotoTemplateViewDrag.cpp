// PhotoTemplateView: selection of the block and of its cells, the mouse, the drags it
// starts and the drops it takes.

#include "PhotoTemplateView.h"

#include "PhotoTrackPainting.h"
#include "PhotoViewHost.h"

#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineDrag.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Falls back to 1 when there is no application object, so pixel sizes computed from it stay
// usable.
qreal screenPixelRatio()
{
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

} // namespace

// Each flag tells that a format is present, each optional whether it could be decoded. The drop
// methods need both: a template payload that is present but did not decode is refused outright,
// and does not fall through to cells, blocks or files carried by the same drag.
BlockDragContents BlockDragContents::from(const QMimeData& data)
{
    BlockDragContents drag;
    drag.hasTemplate = fm::drag::hasTemplate(data);
    drag.templateInfo = fm::drag::templateOf(data);
    drag.hasCells = data.hasFormat(fm::drag::kPhotoItemPasteboard);
    drag.cells = fm::drag::ownPayloadOf(data, fm::drag::kPhotoItemPasteboard);
    drag.hasBlocks = data.hasFormat(fm::drag::kTemplatePhotoItemPasteboard);
    drag.blocks = fm::drag::ownPayloadOf(data, fm::drag::kTemplatePhotoItemPasteboard);
    drag.files = fm::drag::localFiles(data);
    return drag;
}

// --- selection of the block ---

void PhotoTemplateView::chooseStateDidChange()
{
    // paintMark reads the mark's own flag, so the block's state is copied to it here; otherwise
    // the block and its mark would show different selections.
    transitionViewItem_->setIsChoose_(isChoose_());
    redraw();
}

// The second argument tells the delegate what kind of choice this is: false here for the block
// itself, true where the cell methods below report chosen cells. Null means nothing is chosen.
void PhotoTemplateView::reportChoice(bool chosen)
{
    if (delegate_) {
        delegate_->chooseTemplate(chosen ? this : nullptr, false);
    }
}

// Who draws the highlight depends on the kind: paintBlock strokes the accept frame for a template
// block, while a single block passes the flag on to its cells. The mark gets the flag in both
// cases.
void PhotoTemplateView::setIsAccept_(bool accepting)
{
    accepting_ = accepting;
    transitionViewItem_->setIsAccept_(accepting);
    if (single_.load()) {
        // The cell draws the highlight of a single block.
        for (const auto& cell : aryPhotoItems_) {
            cell->setIsAccept_(accepting);
        }
    } else {
        redraw();
    }
}

void PhotoTemplateView::commandChooseTheItem()
{
    if (delegate_) {
        delegate_->templateItemCommandChoose(this);
    }
}

void PhotoTemplateView::shiftChooseTheItem()
{
    if (delegate_) {
        delegate_->templateItemShiftChoose(this);
    }
}

// --- selection of cells ---

void PhotoTemplateView::choosePhotoItem(PhotoItemView* cell)
{
    // Starts over with at most this one cell. A null cell, or one that is not in this block, gives
    // index -1, so the list stays empty and the delegate is told null.
    aryChoosePhotoItems_.clear();
    const int index = cell ? indexOfCell(cell) : -1;
    if (index >= 0) {
        aryChoosePhotoItems_.push_back(aryPhotoItems_[static_cast<size_t>(index)]);
    }
    if (delegate_) {
        delegate_->chooseTemplate(index >= 0 ? this : nullptr, true);
    }
}

void PhotoTemplateView::photoItemCommandChoose(PhotoItemView* cell)
{
    const int index = indexOfCell(cell);
    if (index < 0) {
        return;
    }
    // With no cell chosen here yet, this click starts a new selection, so whatever is chosen
    // elsewhere has to let go first. It must come before the cell is marked, since the post makes
    // chosen cells deselect themselves.
    if (aryChoosePhotoItems_.empty()) {
        TimelineChoice::postChange();
    }
    if (cell->isChoose_()) {
        cell->onlyChooseTheItem(false);
        // The list keeps the order of choosing, and its front is the anchor that
        // photoItemShiftChoose measures from. Taking out the front cell makes the next one the
        // anchor.
        aryChoosePhotoItems_.erase(std::remove_if(aryChoosePhotoItems_.begin(), aryChoosePhotoItems_.end(),
                                       [cell](const auto& c) { return c.get() == cell; }),
            aryChoosePhotoItems_.end());
    } else {
        cell->onlyChooseTheItem(true);
        aryChoosePhotoItems_.push_back(aryPhotoItems_[static_cast<size_t>(index)]);
    }
    if (delegate_) {
        delegate_->chooseTemplate(aryChoosePhotoItems_.empty() ? nullptr : this, true);
    }
}

void PhotoTemplateView::photoItemShiftChoose(PhotoItemView* cell)
{
    const int clicked = indexOfCell(cell);
    if (clicked < 0) {
        return;
    }
    if (aryChoosePhotoItems_.empty()) {
        TimelineChoice::postChange();
        chooseCellsFrom(clicked, clicked);
    } else {
        // Read before postChange, which empties the list. With cell 4 chosen first and cell 1
        // clicked, cells 1 to 4 become chosen in cell order, so cell 1 is the anchor of the next
        // shift click. A click on the anchor itself leaves the selection as it is.
        const int first = indexOfCell(aryChoosePhotoItems_.front().get());
        if (first != clicked) {
            // Every chosen cell deselects itself (and empties the list), then the range.
            TimelineChoice::postChange();
            chooseCellsFrom(std::min(first, clicked), std::max(first, clicked));
        }
    }
    if (delegate_) {
        delegate_->chooseTemplate(aryChoosePhotoItems_.empty() ? nullptr : this, true);
    }
}

void PhotoTemplateView::chooseCellsFrom(int first, int last)
{
    for (int i = std::max(first, 0); i <= last && i < static_cast<int>(aryPhotoItems_.size()); ++i) {
        const auto& cell = aryPhotoItems_[static_cast<size_t>(i)];
        cell->onlyChooseTheItem(true);
        aryChoosePhotoItems_.push_back(cell);
    }
}

PhotoItemView* PhotoTemplateView::choosePhotoItem() const
{
    return aryChoosePhotoItems_.size() == 1 ? aryChoosePhotoItems_.front().get() : nullptr;
}

// --- mouse ---

bool PhotoTemplateView::mouseDown(Qt::KeyboardModifiers modifiers)
{
    // Control is tested first, so a press with both Control and Shift acts as a Control press.
    if (modifiers & Qt::ControlModifier) {
        commandChooseTheItem();
    } else if (modifiers & Qt::ShiftModifier) {
        shiftChooseTheItem();
    } else {
        chooseTheItem();
    }
    return true;
}

// A right press changes the selection just as a left press does, modifiers included.
bool PhotoTemplateView::rightMouseDown(Qt::KeyboardModifiers modifiers)
{
    return mouseDown(modifiers);
}

// The delegate supplies the payload and image for the whole selection, not just this block. The
// hot spot is the press measured from the image's top left corner: with the image starting at x
// -120 and as high as the block, a press at (10, 20) gives (130, 20).
std::optional<DragStart> PhotoTemplateView::dragStart(const QPointF& pressInBlock) const
{
    if (!delegate_) {
        return std::nullopt;
    }
    std::optional<QVariantMap> payload = delegate_->getDargTemplatePhotoDicInfo();
    const QImage image = delegate_->getDragTemplatePhotoImage();
    if (!payload || image.isNull()) {
        return std::nullopt;
    }
    const float x = delegate_->getDragTemplatePhotoPointX(this);
    // The image size is in pixels, while the press and the frame are in points; 400 pixels at
    // ratio 2 count as 200. Subtracting the height from the block's puts the image's bottom edge
    // on the block's.
    const QSizeF imageSize = QSizeF(image.size()) / image.devicePixelRatio();
    const QPointF imageTopLeft(x, frame_.height - imageSize.height());
    return DragStart {
        fm::drag::kTemplatePhotoItemPasteboard, *payload, image, (pressInBlock - imageTopLeft).toPoint()};
}

// The mark lies left of the block, so the converted x may be negative: a press at track x 190 on
// the mark of a block at 200 becomes -10. dragStart only takes a difference of points, so that is
// fine.
std::optional<DragStart> PhotoTemplateView::markDragStart(fm::YPoint pressInTrack) const
{
    return dragStart(
        fm::toQt(fm::YPoint {pressInTrack.x - frame_.x, pressInTrack.y - frame_.y}, frame_.height));
}

ContextMenuSpec PhotoTemplateView::contextMenu()
{
    // The menu actions hold the block weakly: an open menu does not keep it alive, and an action
    // picked after the block is gone does nothing.
    std::weak_ptr<PhotoTemplateView> weak = weak_from_this();
    return photoItemMenu(
        isEditing(),
        [weak] {
            if (auto block = weak.lock()) {
                block->editISelectItem();
            }
        },
        [weak] {
            if (auto block = weak.lock()) {
                block->deleteSelectItem();
            }
        });
}

// --- drag source of cells ---

std::optional<QVariantMap> PhotoTemplateView::getDargDicInfo()
{
    // Positions travel, not the cells themselves. dragAcceptPhotoItem finds this block again by
    // its number and looks the cells up by index, so both must still hold when the drop happens.
    // Without a delegate the number is -1.
    QVariantList indexes;
    for (const auto& cell : aryChoosePhotoItems_) {
        indexes << indexOfCell(cell.get());
    }
    return QVariantMap {{fm::drag::kTemplateLocalNumKey, delegate_ ? delegate_->getTempleLocalNum(this) : -1},
        {fm::drag::kPhotosGragInfoKey, indexes}};
}

QImage PhotoTemplateView::getDragImage()
{
    if (aryChoosePhotoItems_.empty()) {
        return {};
    }
    // The image spans from the leftmost to the rightmost chosen cell, and places of cells between
    // them that are not chosen stay transparent. Chosen cells at x 2 to 112 and 224 to 334 give a
    // width of 332, each drawn 2 further left.
    double minX = aryChoosePhotoItems_.front()->frame().x, maxX = minX;
    for (const auto& cell : aryChoosePhotoItems_) {
        minX = std::min(minX, cell->frame().x);
        maxX = std::max(maxX, cell->frame().maxX());
    }
    const QSizeF size(maxX - minX, frame_.height);
    if (size.width() < 1 || size.height() < 1) {
        return {};
    }
    const qreal dpr = screenPixelRatio();
    QImage image(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const auto& cell : aryChoosePhotoItems_) {
            cell->drawImageInRect(p, fm::toQt(cell->frame().offsetBy(-minX, 0), size.height()));
        }
    }
    return photopaint::withOpacity(image, 0.7);
}

// Gives the left edge of the drag image relative to the grabbed cell, so it is zero or negative:
// with the grabbed cell at x 224 and the leftmost chosen one at 2, the result is -222.
float PhotoTemplateView::getDragPointX(const PhotoItemView* cell)
{
    double minX = cell ? cell->frame().x : 0;
    for (const auto& chosen : aryChoosePhotoItems_) {
        minX = std::min(minX, chosen->frame().x);
    }
    return static_cast<float>(minX - (cell ? cell->frame().x : 0));
}

void PhotoTemplateView::drawImageInRect(QPainter& painter, const QRectF& rect) const
{
    photopaint::drawBlockInRect(painter, *this, rect);
}

// --- drop target ---

bool PhotoTemplateView::takesDragOf(const QMimeData& data) const
{
    // Both kinds of block take templates, so this is asked before the kind. Formats alone are
    // looked at here; whether the payload decodes and suits the model is settled in
    // draggingEntered.
    if (fm::drag::hasTemplate(data)) {
        return true;
    }
    if (single_.load()) {
        return false;
    }
    return data.hasFormat(fm::drag::kPhotoItemPasteboard)
        || data.hasFormat(fm::drag::kTemplatePhotoItemPasteboard) || fm::drag::hasLocalFiles(data);
}

DragOperation PhotoTemplateView::draggingEntered(const BlockDragContents& drag)
{
    if (drag.hasTemplate) {
        if (!drag.templateInfo) {
            return DragOperation::None;
        }
        const QVariantMap& info = *drag.templateInfo;
        if (single_.load()
            && info.value(fm::drag::kQuartzTypeKey).toString() == fm::drag::kQuartzTypeSlideshow) {
            // The track marks the blocks a slideshow template would join.
            if (delegate_) {
                delegate_->dragIntoTemplateNum(delegate_->getNumFromAryForItem(this));
            }
            return DragOperation::Generic;
        }
        // Takes back the marks that a slideshow template may have put on blocks of the track,
        // since this template concerns one block.
        if (delegate_) {
            delegate_->clearAllDragChoose();
        }
        if (modelCanAccept(info)) {
            // Besides showing the highlight, the flag remembers the verdict: draggingUpdated reads
            // it on each move and does not ask the model again.
            setIsAccept_(true);
            return DragOperation::Generic;
        }
        return DragOperation::None;
    }
    if (drag.hasBlocks && isChoose_()) {
        return DragOperation::None; // blocks are not dropped into one of themselves
    }
    if (single_.load() || (!drag.cells && !drag.blocks && drag.files.isEmpty())) {
        return DragOperation::None;
    }
    return DragOperation::Copy;
}

DragOperation PhotoTemplateView::draggingUpdated(const BlockDragContents& drag, double xInBlock)
{
    if (drag.hasTemplate) {
        if (!drag.templateInfo) {
            return DragOperation::None;
        }
        const bool slideshowOnSingle = single_.load()
            && drag.templateInfo->value(fm::drag::kQuartzTypeKey).toString()
                == fm::drag::kQuartzTypeSlideshow;
        // The condition groups as (slideshowOnSingle || accepting_) before the question mark.
        return slideshowOnSingle || accepting_ ? DragOperation::Generic : DragOperation::None;
    }
    if ((drag.hasBlocks && isChoose_()) || single_.load()
        || (!drag.cells && !drag.blocks && drag.files.isEmpty())) {
        return DragOperation::None;
    }
    // The stored line is more than a drawing hint: performDragOperation inserts at it.
    setInsertLineNum(dragInsertPointXDrawLine(xInBlock));
    return DragOperation::Copy;
}

// Counts the cells whose middle is at or left of x, which relies on the cells being laid out in
// list order. With middles at 57 and 169, x 40 gives 0, x 100 gives 1, and x 200 gives 2, meaning
// after the last cell.
int PhotoTemplateView::dragInsertPointXDrawLine(double xInBlock) const
{
    for (size_t i = 0; i < aryPhotoItems_.size(); ++i) {
        if (aryPhotoItems_[i]->frame().midX() > xInBlock) {
            return static_cast<int>(i);
        }
    }
    return static_cast<int>(aryPhotoItems_.size());
}

void PhotoTemplateView::setInsertLineNum(int n)
{
    if (insertLine_ != n) {
        insertLine_ = n;
        redraw();
    }
}

void PhotoTemplateView::draggingExited(const QMimeData* data, fm::YPoint locationInBlock)
{
    if (delegate_) {
        // The delegate expects track coordinates, so the block's origin is added to the point.
        delegate_->draggingExited(data, {locationInBlock.x + frame_.x, locationInBlock.y + frame_.y});
    }
    setInsertLineNum(-1);
    setIsAccept_(false);
    redraw();
}

bool PhotoTemplateView::performDragOperation(const BlockDragContents& drag)
{
    if (drag.hasTemplate) {
        bool accepted = false;
        if (drag.templateInfo) {
            const QVariantMap& info = *drag.templateInfo;
            const QString type = info.value(fm::drag::kQuartzTypeKey).toString();
            if (single_.load() && type == fm::drag::kQuartzTypeSlideshow) {
                if (delegate_) {
                    // A slideshow template dropped on a single block is carried out by the
                    // delegate, because it may join several blocks; this block's own model is not
                    // touched here.
                    delegate_->finishTemplateDraged(info);
                }
                accepted = true;
            } else if (modelCanAccept(info)) {
                if (type == fm::drag::kQuartzTypeTransition) {
                    setTransTemplateDicInfo(info);
                } else {
                    setSlideTemplateDicInfo(info);
                }
                accepted = true;
            }
        }
        setIsAccept_(false);
        if (accepted) {
            changeTheProject();
        }
        refreshTemplateItemPoint();
        return accepted;
    }
    bool changed = false;
    // Cells, blocks and files go in at the line stored by the last draggingUpdated. Without a
    // line, or on a single block, nothing is inserted and the drop returns false.
    const bool atLine = !single_.load() && insertLine_ >= 0;
    if (atLine && drag.hasCells) {
        changed = drag.cells && dragAcceptPhotoItem(*drag.cells);
    } else if (atLine && drag.hasBlocks) {
        if (const std::optional<std::vector<int>> indexes
            = drag.blocks ? draggedBlockIndexes(*drag.blocks) : std::nullopt) {
            Cells moved;
            for (const int index : *indexes) {
                for (auto& cell : delegate_->getTemplateItemAtIndex(index)->releaseCells()) {
                    moved.push_back(std::move(cell));
                }
            }
            // The source blocks go once their cells are held in `moved`. The insert line counts
            // cells of this block, so removing other blocks from the track does not shift it.
            delegate_->clearTemplateViewFromNumberAry(*indexes);
            insertPhotoItems(moved, insertLine_);
            changed = true;
        }
    } else if (atLine && !drag.files.isEmpty()) {
        // Loaded on the work queue; the loader lays the block out when it is done.
        const std::shared_ptr<PhotoTemplateView> self = shared_from_this();
        // The task holds the block by shared pointer until loading ends and copies the line,
        // because insertLine_ is reset right below. The drop therefore reports success before any
        // file has been read.
        OperationThreadQueue::share().addOperationWithBlock([self, files = drag.files, port = insertLine_] {
            self->loadPhotosFromPathsOnThread(files, port);
        });
        setInsertLineNum(-1);
        return true;
    }
    setInsertLineNum(-1);
    refreshPhotoItemPoint();
    refreshTemplateItemPoint();
    return changed;
}

std::optional<std::vector<int>> PhotoTemplateView::draggedBlockIndexes(const QVariantMap& payload)
{
    if (!delegate_) {
        return std::nullopt;
    }
    // All or nothing: one bad index refuses the whole drag before a cell has left its block. The
    // number of blocks is not known here, so the upper limit is open and a null block from the
    // delegate serves as the range check.
    std::optional<std::vector<int>> indexes
        = fm::drag::indexList(payload.value(fm::drag::kTemplatePhotosGragInfoKey), INT_MAX);
    if (!indexes) {
        return std::nullopt;
    }
    for (const int index : *indexes) {
        const std::shared_ptr<PhotoTemplateView> block = delegate_->getTemplateItemAtIndex(index);
        // A block moved into itself would lose its cells with it.
        if (!block || block.get() == this) {
            return std::nullopt;
        }
    }
    return indexes;
}

bool PhotoTemplateView::dragAcceptPhotoItem(const QVariantMap& payload)
{
    // Only integer types pass. toInt gives 0 for a value it cannot convert, which would silently
    // name the first block.
    const QVariant local = payload.value(fm::drag::kTemplateLocalNumKey);
    if (!delegate_ || (local.typeId() != QMetaType::LongLong && local.typeId() != QMetaType::Int)) {
        return false;
    }
    const std::shared_ptr<PhotoTemplateView> source = delegate_->getTemplateItemAtIndex(local.toInt());
    if (!source) {
        return false;
    }
    const std::optional<std::vector<int>> indexes = fm::drag::indexList(
        payload.value(fm::drag::kPhotosGragInfoKey), static_cast<int>(source->aryPhotoItems_.size()));
    if (!indexes || insertLine_ < 0 || insertLine_ > static_cast<int>(aryPhotoItems_.size())) {
        return false;
    }
    const bool inside = source.get() == this;
    // Inside one block the one-photo rule waits for the end of the move: a lone cell left
    // half way must not turn the block into a single block.
    movingInside_ = inside;
    Cells moving;
    int taken = 0;
    // Counts on ascending indexes. Taking cells 1 and 3 out of five with the line at 4 in the same
    // block: cell 1 leaves and the line drops to 3; cell 3 is now at 2, leaves, and the line drops
    // to 2. The order ends as 0, 2, 1, 3, 4.
    for (const int i : *indexes) {
        const int j = i - taken++; // the cells before it have left already
        if (inside && j < insertLine_) {
            --insertLine_;
        }
        const std::shared_ptr<PhotoItemView> cell = source->aryPhotoItems_[static_cast<size_t>(j)];
        // Holds the cell while it belongs to no block, between leaving the source and being
        // inserted.
        moving.push_back(cell);
        source->clearPhotoViewFromView(cell.get());
    }
    for (const auto& cell : moving) {
        insertCellAt(cell, insertLine_++);
        // photoItemCommandChoose toggles, so the cell is first set to not chosen; one still chosen
        // from before the drag would otherwise be switched off. Every moved cell thus ends up
        // chosen in this block.
        cell->onlyChooseTheItem(false);
        photoItemCommandChoose(cell.get());
    }
    // Cleared before onePhotoUpdate, which has to see the finished row and apply the rule that was
    // held back during the move.
    movingInside_ = false;
    onePhotoUpdate();
    postPhotoList();
    flushAllphotoItemDuration(getDuration());
    cellsChanged();
    return true;
}
