/*
 * Paints two kinds of backdrop from public properties that are read afresh at each paint. One
 * fills with a colour or draws an image stretched or tiled; the other places an image over black
 * through fittedRect. Where an image's own size matters, it is divided by the device pixel ratio
 * to get the painter's logical units.
 */
#include "DisplayViews.h"

#include <QPainter>

#include <cmath>

NormalDisplayView::NormalDisplayView(QWidget* parent)
    : QWidget(parent)
{ }

void NormalDisplayView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double W = width(), H = height();
    if (enumContentType == 0) {
        p.fillRect(rect(), clDisplayColor);
        return;
    }
    if (imgDisplayImage.isNull()) {
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (enumDisplayType == 0) {
        p.drawImage(QRectF(rect()), imgDisplayImage);
        return;
    }
    // Tiles at full size from the bottom-left corner, columns outer, rows inner; those
    // that run past the bounds are clipped.
    const QSizeF s = QSizeF(imgDisplayImage.size()) / imgDisplayImage.devicePixelRatio();
    if (s.isEmpty()) {
        return;
    }
    // The added one covers a partly filled last column: a width of 250 with tiles of 100 gives
    // floor(3.5) = 3. At exactly 200 the third column falls outside the clip.
    const int columns = static_cast<int>(std::floor(W / s.width() + 1));
    const int rows = static_cast<int>(std::floor(H / s.height() + 1));
    p.setClipRect(rect());
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            p.drawImage(QRectF(QPointF(i * s.width(), H - (j + 1) * s.height()), s), imgDisplayImage);
        }
    }
}

RatioImageDisplayView::RatioImageDisplayView(QWidget* parent)
    : QWidget(parent)
{ }

QRectF RatioImageDisplayView::fittedRect(const QRectF& bounds, const QSizeF& image)
{
    if (image.isEmpty() || bounds.isEmpty()) {
        return {};
    }
    const double W = bounds.width(), H = bounds.height();
    const double r = image.width() / image.height();
    QSizeF s(W, H);
    // A 200 by 100 area has ratio 2 and a square image 1, so the height limits it to 100 by 100,
    // placed 50 from the left. Equal ratios keep the full bounds.
    if (W / H < r) {
        s = QSizeF(W, W / r);
    } else if (r < W / H) {
        s = QSizeF(H * r, H);
    }
    return QRectF(bounds.x() + (W - s.width()) / 2, bounds.y() + (H - s.height()) / 2, s.width(), s.height());
}

void RatioImageDisplayView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (imgDisplayImage.isNull()) {
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(
        fittedRect(QRectF(rect()), QSizeF(imgDisplayImage.size()) / imgDisplayImage.devicePixelRatio()),
        imgDisplayImage);
}
