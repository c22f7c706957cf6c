/*
 * Paints the two backgrounds of the export window. The first view built registers both pictures by
 * name, and paintEvent then fetches its own and stretches it over the widget, so registration has
 * to come before painting.
 */
#include "ExportBackViews.h"

#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

void registerImages()
{
    // The initialiser of a function-local static runs once, so later views pass through without
    // registering again.
    static const bool registered = [] {
        fm::look::registerImage(
            ExportMiddleBackView::kImage, QSizeF(540, 120), [](QPainter& p, const QSizeF& s) {
                QLinearGradient ground(0, 0, 0, s.height());
                ground.setColorAt(0, fm::look::grey(0.27));
                ground.setColorAt(1, fm::look::grey(0.21));
                p.fillRect(QRectF(QPointF(0, 0), s), ground);
            });
        fm::look::registerImage(ExportBottomBackBiew::kImage, QSizeF(540, ExportBottomBackBiew::kBorder),
            [](QPainter& p, const QSizeF& s) {
                QLinearGradient ground(0, 0, 0, s.height());
                ground.setColorAt(0, fm::look::grey(0.19));
                ground.setColorAt(1, fm::look::grey(0.14));
                p.fillRect(QRectF(QPointF(0, 0), s), ground);
                p.fillRect(QRectF(0, 0, s.width(), 1), fm::look::grey(0.36));
            });
        return true;
    }();
    (void)registered;
}

} // namespace

ExportImageBackView::ExportImageBackView(QString imageName, QWidget* parent)
    : QWidget(parent)
    , imageName_(std::move(imageName))
{
    registerImages();
    // With this attribute Qt does not clear the widget before a paint, so paintEvent must cover
    // the whole rectangle itself; that is why it fills with grey when there is no image.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ExportImageBackView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QImage image = fm::look::image(imageName_, devicePixelRatioF());
    if (image.isNull()) {
        p.fillRect(rect(), fm::look::grey(0.2));
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect()), image);
}
