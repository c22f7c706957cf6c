#pragma once
// PhotoLineBackView: the photo track's own view and its drop target. It takes photo and
// video files (local file URLs), cells dragged out of a block, chosen blocks dragged to
// another place, and slideshow templates from the template library; other templates are
// refused here (the blocks take them). While a drag moves over it, the red insert line
// shows where new blocks go; while a slideshow template is over single blocks, a red
// rounded frame shows the blocks it would merge.
//
// Qt has no end of a drag on the destination's side: the template library posts
// fm::drag::kTemplateDragEndedNotification when a template drag ends, and the track
// finishes its merge range then, wherever the template was dropped. A leave carries no
// position: the last move's position stands for it.
//
// The insert line's "last index" belongs to the view (one per track).
//
// Threads: GUI thread only. The controller makes the view and is its delegate.

#include "Fenmoor/Source/Control/YUpGeometry.h"

#include <QVariantMap>
#include <QWidget>

#include <optional>

class InsertLineDrawView;
class QMimeData;
class PhotoLineViewController;

class PhotoLineBackView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultHeight = 150;

    PhotoLineBackView(PhotoLineViewController* controller, QWidget* parent = nullptr);
    ~PhotoLineBackView() override;

    InsertLineDrawView* insertLineDrawView() const { return insertLineDrawView_; }
    int lastInsertIndex() const { return lastInsertIndex_; }
    void setLastInsertIndex(int index) { lastInsertIndex_ = index; }

    // The merge frame's left and right x; both -1 when there is none.
    void drawDragTemplateChoose(float start, float end);
    float dragStartPointx() const { return dragStartPointx_; }
    float dragEndPointx() const { return dragEndPointx_; }
    // The frame's rectangle in y-up view coordinates (empty when none).
    fm::YRect mergeFrameRect() const;

    // A drag left a block of the track, last seen at this point (y-up, track coordinates).
    void draggingExitedAt(bool slideshowTemplate, bool otherTemplate, fm::YPoint location);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool performDrop(const QMimeData& data, fm::YPoint at);

    PhotoLineViewController* controller_ = nullptr;
    InsertLineDrawView* insertLineDrawView_ = nullptr;
    int lastInsertIndex_ = -1;
    float dragStartPointx_ = -1;
    float dragEndPointx_ = -1;
    // The drag over the view: its template (decoded once) and where it was last (y-up).
    std::optional<QVariantMap> dragTemplate_;
    bool dragHasTemplate_ = false;
    fm::YPoint lastDragPoint_ {-1, -1};
};
