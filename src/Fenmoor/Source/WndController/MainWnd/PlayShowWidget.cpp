#include "PlayShowWidget.h"

#include <QPainter>

PlayShowWidget::PlayShowWidget(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Preview"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlayShowWidget::setImageShow(const QImage& image)
{
    view_.setImageShow(image);
    update();
}

void PlayShowWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    view_.drawRect(painter, QRectF(rect()));
}
