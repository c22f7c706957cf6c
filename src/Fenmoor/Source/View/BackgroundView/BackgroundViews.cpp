/*
 * Turns Qt paint events into the area backgrounds: the base view hands its kind and current size
 * to paintBackground, and the title strip then draws its text on top. The tab plate stands outside
 * that base and leaves its area unpainted until it is chosen.
 */
#include "BackgroundViews.h"

#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace fm::look {

BackgroundView::BackgroundView(BackgroundKind kind, QWidget* parent)
    : QWidget(parent)
    , kind_(kind)
{
    // Qt then skips erasing before a paint, so the fill for each kind has to cover the full bounds
    // or old pixels would remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BackgroundView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintBackground(p, kind_, width(), height());
}

} // namespace fm::look

WndTitleBackView::WndTitleBackView(QWidget* parent)
    : BackgroundView(fm::look::BackgroundKind::WndTitle, parent)
{ }

void WndTitleBackView::paintEvent(QPaintEvent* event)
{
    // The base's painter is finished when this returns; Qt allows only one active painter on a
    // widget at a time.
    BackgroundView::paintEvent(event);
    if (wndTitle_.isNull()) {
        return;
    }
    QPainter p(this);
    const QFont font = fm::look::uiFont(fm::look::kStoredTitleFamily, 13.5);
    const QFontMetricsF metrics(font);
    const double tw = metrics.horizontalAdvance(wndTitle_), th = metrics.height();
    // Centred in the view's width and in its top 25 points (y-up: y = (h - 25) + (25 - th) / 2),
    // so a wide title is clipped evenly on both sides.
    const double yUp = (height() - 25.0) + (25.0 - th) / 2.0;
    // With height 40 and th 17, yUp is 15 + 4 = 19 and the top is 40 - 19 - 17 = 4.
    const QPointF topLeft((width() - tw) / 2.0, height() - yUp - th);
    // The shadow's offset (0.5, 0.5) is y-up: half a point right and up.
    fm::look::drawShadowedText(p, topLeft, wndTitle_, font, fm::look::grey(0.9), QPointF(0.5, -0.5), 4.0);
}

MidControlBackView::MidControlBackView(QWidget* parent)
    : BackgroundView(fm::look::BackgroundKind::MidControl, parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

void MidControlBackView::mousePressEvent(QMouseEvent* event)
{
    BackgroundView::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
}

TopItemBackView::TopItemBackView(QWidget* parent)
    : QWidget(parent)
{ }

void TopItemBackView::setIsChoose_(bool chosen)
{
    isChoose__ = chosen;
    update();
}

void TopItemBackView::paintEvent(QPaintEvent*)
{
    if (!isChoose__) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-point inset keeps the one-point outline, centred on the path, inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.fillPath(path, fm::look::grey255(16));
    p.setPen(QPen(Qt::black, 1.0));
    p.drawPath(path);
}
