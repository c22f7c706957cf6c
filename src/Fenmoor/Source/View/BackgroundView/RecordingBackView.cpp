/*
 * Fills the widget's whole area with a translucent rounded rectangle and lets mouse events through
 * to whatever lies beneath it.
 */
#include "Fenmoor/Source/View/BackgroundView/RecordingBackView.h"

#include <QPainter>
#include <QPainterPath>

RecordingBackView::RecordingBackView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RecordingBackView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath region;
    region.addRoundedRect(QRectF(rect()), 4, 4);
    p.fillPath(region, kColour);
}
