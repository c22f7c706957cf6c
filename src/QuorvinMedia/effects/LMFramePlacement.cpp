/*
 * Places a picture in an output rectangle and stacks the layers of a finished frame. Placement has
 * two halves: zoomRect picks the target rectangle from the picture's size alone, and image builds
 * the transform that carries the picture's centre and size onto it. Callers that crop, mirror or
 * rotate do so first, about the origin, since image measures the extent it is given. No state is
 * kept between calls.
 */
#include "QuorvinMedia/effects/LMFramePlacement.h"

#include <QVariantMap>

#include <cmath>

namespace {

QRectF centredIn(const QSizeF& size, const QRectF& r)
{
    return QRectF(r.x() + (r.width() - size.width()) / 2, r.y() + (r.height() - size.height()) / 2,
        size.width(), size.height());
}

// fmaxf ignores a NaN argument, so a degenerate ratio falls back to the floor.
QRectF scaledBy(const QRectF& a, float factor, const QRectF& r)
{
    // The factor is source over target, so the size is divided by it. An infinite factor, from a
    // target side of zero, gives a zero size.
    const float f = std::fmax(factor, 0.001f);
    return centredIn(QSizeF(float(a.width()) / f, float(a.height()) / f), r);
}

} // namespace

QRectF LMFramePlacement::scaleRectIn(const QRectF& a, const QRectF& r)
{
    const float fx = float(a.width()) / float(r.width());
    const float fy = float(a.height()) / float(r.height());
    // The larger factor belongs to the tighter side, so both sides fit. A 1920 x 800 picture in
    // 1280 x 720 has factors 1.5 and 1.11; 1.5 gives 1280 x 533.3, with 93.3 left above and below.
    return scaledBy(a, std::fmax(fx, fy), r);
}

QRectF LMFramePlacement::scaleRectPanscan(const QRectF& a, const QRectF& r)
{
    // Height plays no part: 640 x 480 in 1280 x 720 has factor 0.5 and becomes 1280 x 960,
    // starting at y = -120.
    return scaledBy(a, float(a.width()) / float(r.width()), r);
}

QRectF LMFramePlacement::scaleRect(const QRectF& rect, float xScale, float yScale)
{
    return QRectF(rect.x() * xScale, rect.y() * yScale, rect.width() * xScale, rect.height() * yScale);
}

QRectF LMFramePlacement::zoomRect(const QSizeF& size, int32_t zoomType, const QRectF& inRect, bool* known)
{
    *known = true;
    const QRectF own(QPointF(0, 0), size);
    switch (zoomType) {
    case 1:
        return inRect;
    case 2:
    case 5:
        return scaleRectIn(own, inRect);
    case 3:
        // The 16 x 9 rectangle supplies only a shape; in 1440 x 1080 it grows to 1440 x 810. The
        // 0.001 floor on the factor limits this box to 16000 x 9000, and the 4:3 one below to 4000
        // x 3000.
        return scaleRectIn(QRectF(0, 0, 16, 9), inRect);
    case 4:
        return scaleRectIn(QRectF(0, 0, 4, 3), inRect);
    case 6:
        return scaleRectPanscan(own, inRect);
    default:
        *known = false;
        return {};
    }
}

QRectF LMFramePlacement::imageRect(const QRectF& imageRect, int32_t zoomType, const QRectF& inRect)
{
    bool known = false;
    const QRectF r = zoomRect(imageRect.size(), zoomType, inRect, &known);
    return known ? r : imageRect;
}

fm::EffectImage LMFramePlacement::image(
    const fm::EffectImage& picture, int32_t zoomType, const QRectF& inRect)
{
    if (picture.isNull()) {
        return {};
    }
    const QRectF extent = picture.extent();
    const QPointF centre = extent.center();
    const QSizeF e = extent.size();
    bool known = false;
    const QRectF r = zoomRect(e, zoomType, inRect, &known);
    const float sx = float(r.width()) / std::fmax(1.0f, float(e.width()));
    const float sy = float(r.height()) / std::fmax(1.0f, float(e.height()));
    // Written as !(sx > 0) so that NaN is caught too. An unknown zoom type also ends here, because
    // its empty rectangle makes both scales zero.
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(centre.x())
        || !std::isfinite(centre.y())) {
        // Scaled to nothing: an empty picture rather than a singular transform.
        return picture.cropped(QRectF());
    }
    // QTransform products apply from left to right: centre to the origin, scale, then move to the
    // target's centre. Scaling after the last move would scale that offset as well.
    const QTransform t = QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform::fromScale(sx, sy)
        * QTransform::fromTranslate(r.center().x(), r.center().y());
    return picture.transformed(t);
}

fm::EffectImage LMFramePlacement::translateImage(const fm::EffectImage& picture, const QSizeF& by)
{
    return picture.translated(by.width(), by.height());
}

fm::EffectImage LMFramePlacement::scaleImage(const fm::EffectImage& picture, const QSizeF& by)
{
    return picture.scaled(by.width(), by.height());
}

fm::EffectImage LMFramePlacement::cropAndCentre(const fm::EffectImage& picture, const QRectF& crop)
{
    const QPointF c = crop.center();
    return picture.cropped(crop).translated(-c.x(), -c.y());
}

QTransform LMFramePlacement::mirrorRotateTransform(float degrees, bool hflip, bool vflip)
{
    QTransform t = QTransform::fromScale(hflip ? -1 : 1, vflip ? -1 : 1);
    // The rotation is multiplied on the right, so it acts after the mirror. With hflip and 90
    // degrees, (1, 0) goes to (-1, 0) and then (0, -1); the other order would give (0, 1).
    if (std::isfinite(degrees) && degrees != 0) {
        // QTransform's positive angle turns counter-clockwise in y-up coordinates.
        t *= QTransform().rotate(degrees);
    }
    return t;
}

fm::EffectImage LMFramePlacement::applyEffectFilter(
    const fm::EffectImage& picture, const QList<fm::EffectFilter>& filters)
{
    fm::EffectImage current = picture;
    for (fm::EffectFilter f : filters) {
        f.setInputImage(current);
        current = f.outputImage();
    }
    return current;
}

fm::EffectImage LMFramePlacement::composition(
    const QString& filterName, const fm::EffectImage& image, const fm::EffectImage& background)
{
    fm::EffectFilter f = fm::EffectFilter::withName(filterName);
    f.setInputImage(image);
    f.setValue(QStringLiteral("inputBackgroundImage"), QVariant::fromValue(background));
    return f.outputImage();
}

fm::EffectImage LMFramePlacement::sourceOverImage(
    const fm::EffectImage& image, const fm::EffectImage& background)
{
    return composition(QStringLiteral("CISourceOverCompositing"), image, background);
}

fm::EffectImage LMFramePlacement::sourceInImage(
    const fm::EffectImage& image, const fm::EffectImage& background)
{
    return composition(QStringLiteral("CISourceInCompositing"), image, background);
}

fm::EffectImage LMFramePlacement::finishFrame(const fm::EffectImage& picture,
    const fm::EffectImage& watermark, const fm::EffectImage& subtitle, const QRectF& outputRect)
{
    fm::EffectImage frame = picture.compositedOver(fm::EffectImage::constantColor(Qt::black));
    frame = watermark.compositedOver(frame);
    frame = subtitle.compositedOver(frame);
    // Cropping comes last because the black layer is endless and only this step gives the frame
    // finite bounds.
    return frame.cropped(outputRect);
}
