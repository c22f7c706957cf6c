/*
 * Connects Qt mouse events to the drag rules and moves the widget by the result. A left press
 * stores the start, each move asks for a proposed frame and sends it through inspectNewFrame, and
 * the release clears the start. Other buttons go to QWidget.
 */
#include "Fenmoor/Motion/LimitedDraggingView.h"

#include <QMouseEvent>
#include <QPainter>

LimitedDraggingView::LimitedDraggingView(QWidget* parent)
    : QWidget(parent)
{ }

void LimitedDraggingView::setLimitedRect(const fm::YRect& limit)
{
    drag_.rctLimitedRect = limit;
}

void LimitedDraggingView::inspectNewFrame(const fm::YRect& frame)
{
    inspectNewFrameInLimitedRect(frame, drag_.rctLimitedRect);
}

void LimitedDraggingView::inspectNewFrameInLimitedRect(const fm::YRect& frame, const fm::YRect& limit)
{
    setYFrameOrigin(fm::clampedOrigin(frame, limit));
}

double LimitedDraggingView::parentHeight() const
{
    return parentWidget() ? parentWidget()->height() : height();
}

fm::YRect LimitedDraggingView::yFrame() const
{
    return fm::fromQt(QRectF(geometry()), parentHeight());
}

// toAlignedRect rounds outwards to whole pixels, so a fractional frame can end up slightly larger
// than asked.
void LimitedDraggingView::setYFrame(const fm::YRect& frame)
{
    setGeometry(fm::toQt(frame, parentHeight()).toAlignedRect());
}

// Uses move() with a rounded position rather than setYFrame, so repeated drag steps cannot change
// the size.
void LimitedDraggingView::setYFrameOrigin(const fm::YPoint& origin)
{
    const fm::YRect f = yFrame();
    const QRectF target = fm::toQt(fm::YRect {origin.x, origin.y, f.width, f.height}, parentHeight());
    move(qRound(target.x()), qRound(target.y()));
}

// Negating y is enough, as only differences count: from 200 to 180 down the window gives -180 +
// 200 = 20 upwards.
fm::YPoint LimitedDraggingView::windowPoint(const QMouseEvent* event)
{
    const QPointF p = event->scenePosition();
    return {p.x(), -p.y()};
}

void LimitedDraggingView::dragMouseDown(QMouseEvent* event)
{
    drag_.mouseDown(windowPoint(event), yFrame());
}

void LimitedDraggingView::dragMouseDragged(QMouseEvent* event)
{
    if (const auto frame = drag_.mouseDragged(windowPoint(event)))
        inspectNewFrame(*frame);
}

void LimitedDraggingView::dragMouseUp(QMouseEvent*)
{
    drag_.mouseUp();
}

void LimitedDraggingView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragMouseDown(event);
    event->accept();
}

void LimitedDraggingView::mouseMoveEvent(QMouseEvent* event)
{
    // A move event reports no single button, so the buttons held down are tested instead.
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    dragMouseDragged(event);
    event->accept();
}

void LimitedDraggingView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragMouseUp(event);
    event->accept();
}

void LimitedDraggingView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor(0, 122, 255));
}
