#include "FrameComposite.h"

#include <QPainter>

namespace fm {

QImage compositeTextOverlay(QImage frame, const EffectImage& overlay)
{
    if (frame.isNull() || overlay.isNull()) {
        return frame;
    }
    QImage out = std::move(frame).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRectF whole(QPointF(0, 0), QSizeF(out.size()));
    // The overlay's extent is y-up; only whole frame pixels under it are drawn.
    const QRect area = (overlay.isInfinite() ? whole : overlay.extent().intersected(whole)).toAlignedRect();
    if (area.isEmpty()) {
        return out;
    }
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(
        QPoint(area.x(), out.height() - area.y() - area.height()), overlay.render(QRectF(area), area.size()));
    return out;
}

} // namespace fm
