/*
 * Paints a light background with a deeper strip down its left edge, framed by two vertical lines.
 */
#include "Fenmoor/Library/QuartzBackView.h"

#include "Fenmoor/Source/View/Look/LookPaint.h"

#include <QPainter>

QuartzBackView::QuartzBackView(QWidget* parent)
    : QWidget(parent)
    , clLineColor(Qt::black)
    , clLightBackColor(fm::look::grey(0.15))
    , clDeepBackColor(fm::look::grey(0.13))
{ }

void QuartzBackView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double h = height();
    p.fillRect(rect(), clLightBackColor);
    p.fillRect(QRectF(0.5, 0, 4, h), clDeepBackColor);
    // The lines lie on the strip's edges, 0.5 and 4.5, and must follow the fills, which would
    // cover them.
    fm::look::lineYUp(p, h, {0.5, 0}, {0.5, h}, clLineColor);
    fm::look::lineYUp(p, h, {4.5, 0}, {4.5, h}, clLineColor);
}
