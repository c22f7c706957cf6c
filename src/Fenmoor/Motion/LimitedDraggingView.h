#pragma once
// LimitedDraggingView: a child view the person drags around its parent, always clamped
// into a limit rectangle (LimitedDragging holds the rules). The base of the crop frame
// and of the text placement editor's text box: subclasses clamp to another rectangle
// (inspectNewFrame), recompute their own limits around a new one (setLimitedRect),
// paint themselves and may replace the mouse handlers.
//
// Frames and limits are y-up in the parent's coordinates; the widget converts once,
// against the parent's height. The parent must not be scaled against the window: the
// drag measures the mouse in window coordinates.
//
// Threads: GUI thread only.

#include "Fenmoor/Motion/LimitedDragging.h"

#include <QWidget>

class LimitedDraggingView : public QWidget {
    Q_OBJECT
public:
    explicit LimitedDraggingView(QWidget* parent = nullptr);

    const fm::YRect& rctLimitedRect() const { return drag_.rctLimitedRect; }
    void setRctLimitedRect(const fm::YRect& r) { drag_.rctLimitedRect = r; }
    bool bCanDragNow() const { return drag_.bCanDragNow; }
    void setBCanDragNow(bool on) { drag_.bCanDragNow = on; }
    const fm::YPoint& pntDragStartPoint() const { return drag_.pntDragStartPoint; }
    const fm::YRect& rctDragStartRect() const { return drag_.rctDragStartRect; }

    // Callers that change the limit use this; subclasses recompute derived limits here.
    virtual void setLimitedRect(const fm::YRect& limit);
    // Moves the view to `frame`, clamped to the limit.
    virtual void inspectNewFrame(const fm::YRect& frame);
    // The clamp itself: sets only the origin, never the size.
    void inspectNewFrameInLimitedRect(const fm::YRect& frame, const fm::YRect& limit);

    // The view's frame, y-up in its parent (its own size when it has no parent).
    fm::YRect yFrame() const;
    void setYFrame(const fm::YRect& frame);
    void setYFrameOrigin(const fm::YPoint& origin);

protected:
    // The drag, in window coordinates; subclasses may replace them.
    virtual void dragMouseDown(QMouseEvent* event);
    virtual void dragMouseDragged(QMouseEvent* event);
    virtual void dragMouseUp(QMouseEvent* event);
    // A mouse position in the window, y-up (only differences of it are used).
    static fm::YPoint windowPoint(const QMouseEvent* event);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The height y-up frames are measured against: the parent's (the view's own without one).
    double parentHeight() const;

private:
    fm::LimitedDragging drag_;
};
