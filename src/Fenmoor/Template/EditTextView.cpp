#include "Fenmoor/Template/EditTextView.h"

#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Template/TextPlacement.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

namespace tp = fm::text_placement;

EditTextView::EditTextView(QWidget* parent)
    : LimitedDraggingView(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(QStringLiteral("Title"));
    setCursor(Qt::OpenHandCursor);
    resize(0, 0);
}

QFont EditTextView::displayFont() const
{
    // A size of zero or less has nothing to draw; the font still needs a valid size.
    const double points = std::max(0.01, dFontSize * dResizeRatio);
    return fm::look::uiFont(strFontName, points);
}

void EditTextView::makeNewDisplayTexts()
{
    const fm::YRect f = yFrame();
    if (strTexts.isEmpty()) {
        setYFrame({f.x, f.y, 0, 0});
        update();
        return;
    }
    const QSizeF drawn = QFontMetricsF(displayFont()).size(0, strTexts);
    const QSizeF box = tp::boxSizeFor(drawn);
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
    const fm::YPoint d = tp::keyOffset(event->key());
    inspectNewFrame(yFrame().offsetBy(d.x, d.y));
    event->accept();
    emit moved();
}

void EditTextView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!strTexts.isEmpty()) {
        p.setFont(displayFont());
        p.setPen(clFontColor.isValid() ? clFontColor : palette().color(QPalette::WindowText));
        p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignTop, strTexts);
    }
    p.setPen(QPen(Qt::yellow, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
