#pragma once
// The widgets of the photo track: thin faces over the logic views (PhotoItemView,
// TransitionViewItem, PhotoTemplateView). Each turns Qt events into calls on its logic
// and paints what the logic holds (PhotoTrackPainting); the logic tells it to follow
// through PhotoViewHost. Geometry comes from the logic's y-up frame, converted against
// the parent's height.
//
// A block widget makes and removes the widgets of its cells as its cells change. The
// track (the parent of blocks and marks) makes the block and mark widgets. Presses
// choose (Ctrl for the Command key, Shift for a range), a move past the drag distance
// starts a drag (TimelineDrag), a right press chooses and shows the item menu. A block
// takes the drops its kind takes and passes the others on to the track; a transition
// mark takes them for its block, as the block's first cell would.
//
// Threads: GUI thread only. Ownership: Qt parents own the widgets; each widget shares
// its logic view (std::shared_ptr), which outlives it.

#include "PhotoItemView.h"
#include "PhotoTemplateView.h"
#include "PhotoTrackPainting.h"
#include "PhotoViewHost.h"
#include "TransitionViewItem.h"

#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineDrag.h"

#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

class QMenu;

class PhotoCellWidget final : public QWidget, public PhotoViewHost {
    Q_OBJECT
public:
    PhotoCellWidget(std::shared_ptr<PhotoItemView> cell, QWidget* parent);
    ~PhotoCellWidget() override;

    const std::shared_ptr<PhotoItemView>& cell() const { return cell_; }
    const photopaint::CellPictureCache& pictureCache() const { return picture_; }
    // The item menu the cell shows on a right press, owned by the caller.
    QMenu* makeContextMenu();

    void setNeedsDisplay() override { update(); }
    void frameDidChange() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<PhotoItemView> cell_;
    PressDragTracker press_;
    photopaint::CellPictureCache picture_;
};

class TransitionMarkWidget final : public QWidget, public PhotoViewHost {
    Q_OBJECT
public:
    // `track` is the widget the mark's frame is measured in.
    TransitionMarkWidget(std::shared_ptr<TransitionViewItem> mark, QWidget* track);
    ~TransitionMarkWidget() override;

    const std::shared_ptr<TransitionViewItem>& mark() const { return mark_; }
    // The block whose drops the mark takes (its owner); without one, drags pass through
    // to the track.
    void setDropTarget(const std::shared_ptr<PhotoTemplateView>& block);

    void setNeedsDisplay() override { update(); }
    void frameDidChange() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A point of the mark (Qt) in its block's y-up coordinates.
    fm::YPoint inBlock(const PhotoTemplateView& block, const QPointF& inMark) const;

    std::shared_ptr<TransitionViewItem> mark_;
    PressDragTracker press_;
    std::weak_ptr<PhotoTemplateView> dropTarget_;
    // The drag over the mark, as on a block.
    BlockDragContents drag_;
    QPointer<const QMimeData> dragData_;
    bool passedOn_ = false;
    fm::YPoint lastDragPoint_;
};

class PhotoBlockWidget final : public QWidget, public PhotoViewHost {
    Q_OBJECT
public:
    // `track` is the widget the block's frame is measured in.
    PhotoBlockWidget(std::shared_ptr<PhotoTemplateView> block, QWidget* track);
    ~PhotoBlockWidget() override;

    const std::shared_ptr<PhotoTemplateView>& block() const { return block_; }
    PhotoCellWidget* widgetOfCell(const PhotoItemView* cell) const;
    QMenu* makeContextMenu();

    void setNeedsDisplay() override { update(); }
    void frameDidChange() override;
    void subviewsDidChange() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::shared_ptr<PhotoTemplateView> block_;
    std::map<const PhotoItemView*, QPointer<PhotoCellWidget>> cellWidgets_;
    PressDragTracker press_;
    // The drag over the block: what it carries (read once), whether it went on to the
    // track, and where it was last (y-up, in the block).
    BlockDragContents drag_;
    QPointer<const QMimeData> dragData_;
    bool passedOn_ = false;
    fm::YPoint lastDragPoint_;
};
