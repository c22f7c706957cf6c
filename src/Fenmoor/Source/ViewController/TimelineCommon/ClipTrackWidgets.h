#pragma once
// The widgets of the clip tracks (music, voice-over, text): thin faces over the logic
// (ClipItemView, ClipLineController).
//
// ClipItemWidget shows one clip: it paints what the logic holds (ClipPainting), turns a
// left press, the moves with the button held and the release into the clip's gesture
// (starting the reorder drag the gesture may return), a right press into its choice and
// item menu, and, for clips that take templates, a template drag into the clip's drop
// calls (other drags go on to the track under it). Qt has no cursor rectangles: the
// widget follows the hovering mouse and shows the resize cursor over the 7-px ends.
//
// ClipTrackView shows a track's clips in a view given to it (the track's background
// view: the music-type tracks' drop target, the text track's TextLineBackView, or any
// QWidget): it makes and removes a ClipItemWidget per clip as the track's clips change,
// keeps the track's view height, and gives the view the focus when the track asks.
//
// Threads: GUI thread only. Ownership: Qt parents own the widgets (ClipTrackView is a
// child of its view); each clip widget shares its clip; the track must outlive the view.

#include "ClipItemView.h"
#include "ClipLineController.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

class QMenu;

class ClipItemWidget final : public QWidget, public ClipViewHost {
    Q_OBJECT
public:
    // `track` is the view the clip's frame is measured in.
    ClipItemWidget(std::shared_ptr<ClipItemView> clip, QWidget* track);
    ~ClipItemWidget() override;

    const std::shared_ptr<ClipItemView>& clip() const { return clip_; }
    // The item menu a right press shows, owned by the caller.
    QMenu* makeContextMenu();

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
    // The resize cursor over the ends, the arrow elsewhere.
    void updateCursor(double xInClip);

    std::shared_ptr<ClipItemView> clip_;
    // Whether the drag over the clip is a template (the clip answers it) or was passed on.
    bool templateDrag_ = false;
};

class ClipTrackView final : public QObject, public ClipTrackHost {
    Q_OBJECT
public:
    ClipTrackView(ClipLineController& track, QWidget& view);
    ~ClipTrackView() override;

    ClipLineController& track() const { return track_; }
    QWidget& view() const { return view_; }
    ClipItemWidget* widgetOf(const ClipItemView* clip) const;

    void itemsDidChange() override;
    void makeFirstResponder() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ClipLineController& track_;
    QWidget& view_;
    std::map<const ClipItemView*, QPointer<ClipItemWidget>> widgets_;
};
