#include "Fenmoor/Source/Play/PlayShowView.h"

void PlayShowView::drawRect(QPainter& painter, const QRectF& bounds) const
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    painter.fillRect(bounds, Qt::black);
    if (!imageShow_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(bounds, imageShow_, QRectF(imageShow_.rect()));
    }
    painter.restore();
}
