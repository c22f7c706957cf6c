/*
 * Computes where the output area and the picture lie, converts a crop rectangle to fractions of
 * the picture and back, and puts a card on black bars. The rectangles are y-up, and the fractions
 * stay valid when the picture is laid out at another size.
 */
#include "Fenmoor/Motion/MotionCropLayout.h"

#include "Fenmoor/Motion/FrameGeometry.h"

#include <QPainter>

#include <cmath>

namespace fm::motioncrop {

namespace {

YRect fitInside(const YRect& r, double ratio)
{
    const QRectF q = fcMaxStretchFrame(QRectF(r.x, r.y, r.width, r.height), ratio);
    return {q.x(), q.y(), q.width(), q.height()};
}

} // namespace

YRect outputArea(const YRect& bounds, const QSizeF& outputSize, double inset)
{
    return fitInside(bounds.insetBy(inset, inset), outputSize.width() / outputSize.height());
}

YRect imageRect(const YRect& area, const QSizeF& imageSize)
{
    if (imageSize.isEmpty()) {
        return {};
    }
    return fitInside(area, imageSize.width() / imageSize.height());
}

bool isUsable(const YRect& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height)
        && r.width > 0 && r.height > 0;
}

// Inverse of cropValuesOf: the centre is offset from the picture's corner, then half of each side
// is taken off to reach the origin.
YRect cropRectOf(const CropValues& v, const YRect& picture)
{
    const double w = picture.width * v.dWidthRatio;
    const double h = picture.height * v.dHeightRatio;
    const double cx = picture.x + picture.width * v.dCenterXRatio;
    const double cy = picture.y + picture.height * v.dCenterYRatio;
    return {cx - w / 2, cy - h / 2, w, h};
}

// On a picture at (100, 50) of 400 by 200, a crop at (200, 100) of 200 by 100 has its middle at
// (300, 150), which gives 0.5 for all four values.
std::optional<CropValues> cropValuesOf(const YRect& crop, const YRect& picture)
{
    if (!isUsable(picture) || !isUsable(crop)) {
        return std::nullopt;
    }
    return CropValues {(crop.midX() - picture.x) / picture.width, (crop.midY() - picture.y) / picture.height,
        crop.width / picture.width, crop.height / picture.height};
}

QImage letterboxed(const QImage& card, const QSizeF& outputSize)
{
    const double out = outputSize.width() / outputSize.height();
    if (card.width() < 1 || card.height() < 1 || !std::isfinite(out) || out <= 0) {
        return {};
    }
    const double own = double(card.width()) / card.height();
    if (own == out) {
        return card;
    }
    // A 1600 by 800 card (ratio 2) for a 1280 by 720 output keeps its width and gets a height of
    // 900, with bars of 50 above and below.
    const QSize size = own > out ? QSize(card.width(), qMax(1, qRound(card.width() / out)))
                                 : QSize(qMax(1, qRound(card.height() * out)), card.height());
    QImage boxed(size, QImage::Format_ARGB32_Premultiplied);
    boxed.fill(Qt::black);
    QPainter p(&boxed);
    p.drawImage(QPoint((size.width() - card.width()) / 2, (size.height() - card.height()) / 2), card);
    return boxed;
}

} // namespace fm::motioncrop
