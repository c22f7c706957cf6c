/*
 * Connects Qt's mouse, key and paint events to the crop rules in crop_, and dims the surroundings
 * in a second widget. Event positions are turned into y-up parent coordinates and passed to crop_;
 * when it reports a change, syncGeometry moves the widget and emits frameChanged, and tellDelegate
 * then has the crop written. Crops and ratios set from code take the first step but skip the
 * delegate. CropDisplayView repaints on frameChanged and reads the crop straight from the watched
 * view.
 */
#include "Fenmoor/Motion/CropFrameView.h"

#include "Fenmoor/Motion/MotionCursors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using fm::CropFrame;
using fm::YPoint;
using fm::YRect;

CropFrameView::CropFrameView(QWidget* parent)
    : LimitedDraggingView(parent)
{
    // Without tracking, Qt sends moves only while a button is held, and the cursor could not
    // follow the bands on hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(QStringLiteral("Crop frame"));
}

void CropFrameView::setLimitedRect(const YRect& picture)
{
    crop_.setLimitedRect(picture);
    // The base class gets the limit already grown by the margin, as it deals with the frame and
    // not with the crop.
    LimitedDraggingView::setLimitedRect(crop_.limit());
    update();
}

void CropFrameView::setDisplayRect(const YRect& crop)
{
    crop_.setDisplayRect(crop);
    syncGeometry();
}

void CropFrameView::updateDisplayForFree()
{
    crop_.updateDisplayForFree();
}

void CropFrameView::updateDisplayForRatio(double ratio)
{
    // The delegate is not told of the refit; a caller that needs the new crop reads getDisplayRect
    // afterwards.
    crop_.updateDisplayForRatio(ratio);
    syncGeometry();
}

void CropFrameView::clear()
{
    // The frame survives the reset, so geometry stays and frameChanged is not emitted; the repaint
    // removes guides whose flags were cleared.
    crop_.clear();
    unsetCursor();
    update();
}

void CropFrameView::syncGeometry()
{
    setYFrame(crop_.frame());
    // A move of a fraction of a pixel can leave the rounded geometry as it was, yet paintEvent
    // draws the exact frame, so a repaint is asked for explicitly.
    update();
    emit frameChanged();
}

void CropFrameView::tellDelegate()
{
    if (oDelegate_) {
        oDelegate_->updateCropRatioRectInformation();
        oDelegate_->setCropRectDisplayOnSuperview();
    }
}

YPoint CropFrameView::parentPoint(const QMouseEvent* event) const
{
    // Parent coordinates stay steady while the widget itself moves under the pointer; local ones
    // would shift with each drag step.
    return fm::fromQt(mapToParent(event->position()), parentHeight());
}

void CropFrameView::dragMouseDown(QMouseEvent* event)
{
    // The press goes in first, because cursorZone reports Moving, and so the closed hand, only
    // once the drag has been recorded.
    crop_.mouseDown(parentPoint(event));
    customizedCursorsLocation(parentPoint(event));
    update();
}

void CropFrameView::dragMouseDragged(QMouseEvent* event)
{
    if (crop_.mouseDragged(parentPoint(event))) {
        syncGeometry();
        tellDelegate();
    }
}

void CropFrameView::dragMouseUp(QMouseEvent* event)
{
    // A move follows the pointer to the release point; that step is written too, so the
    // crop item holds what the frame shows.
    if (crop_.mouseUp(parentPoint(event))) {
        syncGeometry();
        tellDelegate();
    }
    // The drag is over by now, so the closed hand gives way to the cursor for this spot, and the
    // repaint turns the yellow fixed corner green again.
    customizedCursorsLocation(parentPoint(event));
    update();
}

void CropFrameView::mouseMoveEvent(QMouseEvent* event)
{
    // While the left button is down the cursor chosen at the press stays, even when the pointer
    // crosses another zone.
    if (!(event->buttons() & Qt::LeftButton)) {
        customizedCursorsLocation(parentPoint(event));
    }
    LimitedDraggingView::mouseMoveEvent(event);
}

void CropFrameView::customizedCursorsLocation(const YPoint& parentPoint)
{
    const YPoint local {parentPoint.x - crop_.frame().x, parentPoint.y - crop_.frame().y};
    switch (crop_.cursorZone(local)) {
    case CropFrame::Zone::Moving:
        setCursor(Qt::ClosedHandCursor);
        break;
    case CropFrame::Zone::ResizeL:
        setCursor(fm::motion::resizeCursorL());
        break;
    case CropFrame::Zone::ResizeR:
        setCursor(fm::motion::resizeCursorR());
        break;
    case CropFrame::Zone::HorizontalBand:
        setCursor(Qt::SizeHorCursor);
        break;
    case CropFrame::Zone::VerticalBand:
        setCursor(Qt::SizeVerCursor);
        break;
    case CropFrame::Zone::Inside:
    case CropFrame::Zone::None:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void CropFrameView::keyPressEvent(QKeyEvent* event)
{
    double dx = 0;
    double dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Down:
        // Down is negative because the frame's coordinates are y-up.
        dy = -1;
        break;
    case Qt::Key_Up:
        dy = 1;
        break;
    default:
        LimitedDraggingView::keyPressEvent(event);
        return;
    }
    // Written like a drag step, so no later layout puts the crop back.
    if (crop_.moveBy(dx, dy)) {
        syncGeometry();
        tellDelegate();
    }
    // Accepted even when the limit blocks the step, so an arrow key at the picture's edge does not
    // pass on to the parent widget.
    event->accept();
}

void CropFrameView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Draw in the exact frame, whose pixel geometry may be rounded by a fraction.
    const QRectF exact = fm::toQt(crop_.frame(), parentHeight());
    // Shifts by what rounding took off: an exact left edge of 10.4 in a widget placed at 10 draws
    // 0.4 further right.
    p.translate(exact.topLeft() - QPointF(geometry().topLeft()));
    const double w = crop_.frame().width;
    const double h = crop_.frame().height;
    const double m = CropFrame::kMargin;
    auto at = [h](double x, double y) { return QPointF(x, h - y); }; // y-up to y-down

    // Guides are crisp one-pixel dashes.
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen dashed(Qt::white, 1);
    dashed.setDashPattern({5, 3});
    dashed.setDashOffset(0);
    p.setPen(dashed);
    if (crop_.showsVerticalCentreLine()) {
        p.drawLine(at(w / 2, m), at(w / 2, h - m));
    }
    if (crop_.showsHorizontalCentreLine()) {
        p.drawLine(at(m, h / 2), at(w - m, h / 2));
    }
    if (crop_.bCanDrawDiagonals) {
        p.drawLine(at(m, m), at(w - m, h - m));
        p.drawLine(at(m, h - m), at(w - m, m));
    }
    if (crop_.bCanDrawTrisectionLines) {
        const double cw = w - 2 * m;
        const double ch = h - 2 * m;
        for (double f : {0.333, 0.667}) {
            p.drawLine(at(m, m + f * ch), at(m + cw, m + f * ch));
            p.drawLine(at(m + f * cw, m), at(m + f * cw, m + ch));
        }
    }

    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    // This needs no y flip, as the margin is the same above and below.
    p.drawRect(QRectF(m, m, w - 2 * m, h - 2 * m));

    const bool resizing = crop_.bIsDragging && crop_.enumMouseDragType == CropFrame::kResize;
    const YPoint fixed = crop_.fixedCorner();
    p.setPen(Qt::NoPen);
    // The handles' radius of 6 equals the margin, so they just fit inside the frame. These corners
    // use the same sums as fixedCorner, which lets == find the one to paint yellow during a
    // resize.
    for (const YPoint c : {YPoint {m, m}, YPoint {m, h - m}, YPoint {w - m, h - m}, YPoint {w - m, m}}) {
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.6));
        p.drawEllipse(at(c.x, c.y), 6, 6);
        p.setBrush(resizing && c == fixed ? QColor::fromRgbF(1, 1, 0, 1) : QColor::fromRgbF(0, 1, 0, 0.6));
        p.drawEllipse(at(c.x, c.y), 4, 4);
    }
    p.setBrush(Qt::red);
    p.drawEllipse(at(w / 2, h / 2), 6, 6);
}

CropDisplayView::CropDisplayView(QWidget* parent)
    : QWidget(parent)
{
    // Lets presses through to the widgets beneath, so the dimming does not block the crop frame.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CropDisplayView::setVWatchedCropFrameView(CropFrameView* view)
{
    // The pointer is used at paint time, so the view must outlive this widget or be replaced by
    // null first; with null nothing is dimmed.
    watched_ = view;
    if (view) {
        connect(view, &CropFrameView::frameChanged, this, qOverload<>(&QWidget::update));
    }
}

void CropDisplayView::paintEvent(QPaintEvent*)
{
    if (!watched_) {
        return;
    }
    QPainter p(this);
    QPainterPath dim;
    // With the odd-even rule the area covered by both rectangles stays unfilled, which leaves the
    // crop clear and the rest half black.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(rect());
    // The crop is in the coordinates of the crop view's parent, which this view covers.
    const double parentH = parentWidget() ? parentWidget()->height() : height();
    const QRectF crop = fm::toQt(watched_->getDisplayRect(), parentH);
    // From the parent's coordinates into this widget's own.
    dim.addRect(crop.translated(-pos()));
    p.fillPath(dim, QColor(0, 0, 0, 128));
}
