/*
 * Fills the whole widget with a two-colour linear gradient, taking its axis from
 * SlideshowBGPanelLogic::gradientLine and reading the public colours and direction afresh at each
 * paint.
 */
#include "GradientDisplayView.h"

#include "SlideshowPanelLogic.h"

#include <QLinearGradient>
#include <QPainter>

GradientDisplayView::GradientDisplayView(QWidget* parent)
    : QWidget(parent)
{ }

void GradientDisplayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QLineF line = fm::panel::SlideshowBGPanelLogic::gradientLine(enumGradientDirection, QRectF(rect()));
    QLinearGradient gradient(line.p1(), line.p2());
    gradient.setColorAt(0, clColorFrom);
    gradient.setColorAt(1, clColorTo);
    painter.fillRect(rect(), gradient);
}
