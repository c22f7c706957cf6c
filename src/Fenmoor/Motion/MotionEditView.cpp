/*
 * Feeds mouse and key events into a MotionFrames value and paints from that same value. An event
 * becomes a y-up point or a Key, frames_ changes its state and hands back Reports, report() passes
 * them to the delegate, and update() schedules the repaint. Frames set through
 * updateWithMotionStatus need the watched frame in place first and makeArrowVector() afterwards,
 * because painting uses the stored arrow.
 */
#include "Fenmoor/Motion/MotionEditView.h"

#include "Fenmoor/Motion/MotionCursors.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using fm::MotionFrames;
using fm::YPoint;
using fm::YRect;

MotionEditView::MotionEditView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt sends moves only while a button is down, and the hover cursors would
    // not change.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(QStringLiteral("Motion frames"));
}

void MotionEditView::updateDisplaySize(const QSizeF& size)
{
    frames_.updateDisplaySize(size);
    update();
}

void MotionEditView::updateWithMotionStatus(const _MotionStatus_& start, const _MotionStatus_& end)
{
    frames_.updateWithMotionStatus(start, end);
    update();
}

void MotionEditView::makeArrowVector()
{
    frames_.makeArrowVector();
    update();
}

void MotionEditView::reset()
{
    report(frames_.reset());
    update();
}

void MotionEditView::report(const MotionFrames::Reports& reports)
{
    // A key press sets both flags, so the delegate hears that the motion became custom before it
    // is asked to write the values.
    if (oDelegate_ && reports.customStatus) {
        oDelegate_->didChangeToCustomStatus();
    }
    if (oDelegate_ && reports.updateStatus) {
        oDelegate_->updateMotionStatusInfomation();
    }
}

void MotionEditView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // These bounds limit how far a frame can be moved out of view; the frames themselves are not
    // rescaled here.
    frames_.viewWidth = width();
    frames_.viewHeight = height();
}

YPoint MotionEditView::local(const QMouseEvent* event) const
{
    return fm::fromQt(event->position(), height());
}

void MotionEditView::customizeCursors(const YPoint& p)
{
    // The zones belong to the selected frame alone. None covers its middle too, where the
    // inherited cursor comes back.
    switch (frames_.cursorZone(p)) {
    case MotionFrames::Zone::ResizeL:
        setCursor(fm::motion::resizeCursorL());
        break;
    case MotionFrames::Zone::ResizeR:
        setCursor(fm::motion::resizeCursorR());
        break;
    case MotionFrames::Zone::HorizontalBand:
        setCursor(Qt::SizeHorCursor);
        break;
    case MotionFrames::Zone::VerticalBand:
        setCursor(Qt::SizeVerCursor);
        break;
    case MotionFrames::Zone::None:
        unsetCursor();
        break;
    }
}

void MotionEditView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    lastPoint_ = local(event);
    frames_.mouseDown(lastPoint_);
    update();
    event->accept();
}

void MotionEditView::mouseMoveEvent(QMouseEvent* event)
{
    const YPoint p = local(event);
    if (event->buttons() & Qt::LeftButton) {
        // Only a real move is a drag: a click in the overlap still toggles.
        if (p == lastPoint_) {
            event->accept();
            return;
        }
        lastPoint_ = p;
        // While dragging, the most that is reported is the change to custom; the new values go out
        // on release.
        report(frames_.mouseDragged(p));
        // False when the press missed both frames, so such a drag changes neither cursor nor
        // picture.
        if (frames_.bHavingDragged) {
            customizeCursors(p);
            update();
        }
    } else {
        customizeCursors(p);
    }
    event->accept();
}

void MotionEditView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A press that hit a frame is reported here even if it was a click without a move.
    report(frames_.mouseUp());
    // A click in the overlap may just have selected the other frame, so the zone under the pointer
    // is worked out again.
    customizeCursors(local(event));
    update();
    event->accept();
}

void MotionEditView::keyPressEvent(QKeyEvent* event)
{
    using Key = MotionFrames::Key;
    Key key;
    // The frames grow and shrink by the keys, not by the characters they type: "=" and
    // "+" share a key (Shift gives "+"), as do "-" and "_", and the keypad has both.
    switch (event->key()) {
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        key = Key::Equal;
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        key = Key::Minus;
        break;
    case Qt::Key_Left:
        key = Key::Left;
        break;
    case Qt::Key_Right:
        key = Key::Right;
        break;
    case Qt::Key_Down:
        key = Key::Down;
        break;
    case Qt::Key_Up:
        key = Key::Up;
        break;
    default:
        // Accepted all the same, or Qt would offer the key to the parent widget.
        event->accept(); // other keys do nothing here
        return;
    }
    report(frames_.keyDown(key));
    update();
    event->accept();
}

// Draws two arms of length kBand from one point. dx and dy are 1 or -1 and, with y up, (1, 1) goes
// right and up.
void MotionEditView::drawDegree90CurveAt(QPainter& p, YPoint at, int dx, int dy) const
{
    const double h = height();
    const double arm = MotionFrames::kBand;
    p.drawLine(fm::toQt(at, h), fm::toQt(YPoint {at.x + arm * dx, at.y}, h));
    p.drawLine(fm::toQt(at, h), fm::toQt(YPoint {at.x, at.y + arm * dy}, h));
}

void MotionEditView::drawMotionFrameOf(QPainter& p, int which) const
{
    const YRect& f = which == MotionFrames::kStart ? frames_.rctStartFrame : frames_.rctEndFrame;
    const QColor color = which == MotionFrames::kStart ? clStartColor_ : clEndColor_;
    p.setPen(QPen(color, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(fm::toQt(f, height()));
    const YPoint c {f.midX(), f.midY()};
    drawDegree90CurveAt(p, c, 1, 1);
    drawDegree90CurveAt(p, c, -1, -1);
    p.setFont(fm::look::uiFont(10));
    const QPointF bottomLeft = fm::toQt(YPoint {f.minX() + 2, f.minY()}, height());
    p.drawText(bottomLeft - QPointF(0, p.fontMetrics().descent()),
        which == MotionFrames::kStart ? tr("Start") : tr("End"));
}

void MotionEditView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double h = height();
    const int selected = frames_.enumMotionFrameType;
    const YRect& sel = frames_.selectedFrame();

    // Dimming outside the selected frame.
    QPainterPath dim;
    // With the odd-even rule a point inside both rectangles counts twice and stays clear, which
    // makes the selected frame a hole in the dimming.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(rect());
    dim.addRect(fm::toQt(sel, h));
    p.fillPath(dim, QColor(0, 0, 0, 128));

    p.setRenderHint(QPainter::Antialiasing);
    // The selected frame goes last, so it lies on top where the two overlap.
    drawMotionFrameOf(p, selected == MotionFrames::kStart ? MotionFrames::kEnd : MotionFrames::kStart);
    drawMotionFrameOf(p, selected);

    // Corner marks just outside the selected frame.
    const double m = MotionFrames::kHitMargin;
    p.setPen(QPen(selected == MotionFrames::kStart ? clStartColor_ : clEndColor_, 1));
    drawDegree90CurveAt(p, {sel.minX() - m, sel.minY() - m}, 1, 1);
    drawDegree90CurveAt(p, {sel.minX() - m, sel.maxY() + m}, 1, -1);
    drawDegree90CurveAt(p, {sel.maxX() + m, sel.maxY() + m}, -1, -1);
    drawDegree90CurveAt(p, {sel.maxX() + m, sel.minY() - m}, -1, 1);

    // The path from the start centre to the end centre, with its head on the end.
    const YPoint cs {frames_.rctStartFrame.midX(), frames_.rctStartFrame.midY()};
    const YPoint ce {frames_.rctEndFrame.midX(), frames_.rctEndFrame.midY()};
    const YPoint v = frames_.szArrowVector;
    // szArrowVector points from the end back to the start, so t is the middle of the head's base.
    // With length L and a motion to the right, v is (-L, 0): the base lies 2L behind the tip, its
    // corners L above and below.
    const YPoint t {ce.x + 2 * v.x, ce.y + 2 * v.y};
    p.setPen(QPen(Qt::yellow, 2));
    p.drawLine(fm::toQt(cs, h), fm::toQt(ce, h));
    QPainterPath head;
    head.moveTo(fm::toQt(ce, h));
    head.lineTo(fm::toQt(YPoint {t.x + v.y, t.y - v.x}, h));
    head.lineTo(fm::toQt(YPoint {t.x - v.y, t.y + v.x}, h));
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(head, Qt::yellow);
}

MotionTopBackView::MotionTopBackView(QWidget* parent)
    : QWidget(parent)
{ }

void MotionTopBackView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(40, 40, 40));
    g.setColorAt(1, QColor(20, 20, 20));
    p.fillRect(rect(), g);
    p.setPen(QPen(Qt::black, 1));
    // Half a point down, the line is centred on the top row.
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}
