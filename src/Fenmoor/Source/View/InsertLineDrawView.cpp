/*
 * Paints its whole rectangle red and lets mouse events through to the widgets beneath.
 */
#include "Fenmoor/Source/View/InsertLineDrawView.h"

#include <QPainter>

InsertLineDrawView::InsertLineDrawView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InsertLineDrawView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::red);
}
