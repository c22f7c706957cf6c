/*
 * Draws the title box and keeps it near its limit while the mouse or keys move it. The public
 * fields do nothing by themselves: after changing them a caller runs makeNewDisplayTexts, which
 * sizes the box, and then setLimitedRect, which derives the outer rectangle from that size.
 * inspectNewFrame clamps new frames into that rectangle.
 */
#include "Fenmoor/Template/EditTextView.h"

#include "Fenmoor/Template/TextPlacement.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace tp = fm::text_placement;

EditTextView::EditTextView(QWidget* parent)
    : LimitedDraggingView(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(QStringLiteral("Title"));
    setCursor(Qt::OpenHandCursor);
    resize(0, 0);
}

void EditTextView::makeNewDisplayTexts()
{
    const fm::YRect f = yFrame();
    layout_ = {};
    if (strTexts.isEmpty()) {
        setYFrame({f.x, f.y, 0, 0});
        update();
        return;
    }
    layout_ = tp::titleLayout(strTexts, strFontName, dFontSize, szLayoutFrame);
    // Text bounds of 400 × 100 at a ratio of 0.5 pass 200 × 50 to boxSizeFor; a negative ratio
    // counts as 0.
    const QSizeF box = tp::boxSizeFor(layout_.bounds.size() * std::max(0.0, dResizeRatio));
    setYFrame({f.x, f.y, box.width(), box.height()});
    update();
}

void EditTextView::resetExternLimitedRect()
{
    rctExternLimitedRect_ = tp::externLimitRect(rctLimitedRect(), QSizeF(width(), height()));
}

void EditTextView::setLimitedRect(const fm::YRect& limit)
{
    LimitedDraggingView::setLimitedRect(limit);
    resetExternLimitedRect();
}

void EditTextView::inspectNewFrame(const fm::YRect& frame)
{
    inspectNewFrameInLimitedRect(frame, rctExternLimitedRect_);
}

void EditTextView::dragMouseDragged(QMouseEvent* event)
{
    LimitedDraggingView::dragMouseDragged(event);
    emit moved();
}

void EditTextView::keyPressEvent(QKeyEvent* event)
{
    // Every key is accepted and reported as a move, so none goes on to the parent.
    const fm::YPoint d = tp::keyOffset(event->key());
    inspectNewFrame(yFrame().offsetBy(d.x, d.y));
    event->accept();
    emit moved();
}

void EditTextView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!strTexts.isEmpty() && dResizeRatio > 0) {
        // The title as it stands on the output frame, scaled about its centre onto the
        // box's centre.
        p.save();
        // These apply to the text in reverse order: its centre moves to the origin, is scaled
        // there, then moves to the box's centre, which is 100, 25 in a 200 × 50 box.
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(dResizeRatio, dResizeRatio);
        p.translate(-layout_.bounds.center());
        p.setFont(layout_.font);
        p.setPen(clFontColor.isValid() ? clFontColor : palette().color(QPalette::WindowText));
        for (int i = 0; i < layout_.lines.size(); ++i) {
            p.drawText(layout_.baselineOf(i), layout_.lines[i]);
        }
        p.restore();
    }
    p.setPen(QPen(Qt::yellow, 1));
    p.setBrush(Qt::NoBrush);
    // Half a pixel inwards puts the one-pixel pen on pixel centres, so the widget's edge does not
    // cut the outline.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
