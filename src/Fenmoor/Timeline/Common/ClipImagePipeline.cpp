/*
 * Carries a picture through reduction, turning, cropping, colour filtering and slot fitting, each
 * step taking an EffectImage and returning another. The geometry is computed first by the size
 * functions in clip_pipeline, and placed() then applies the resulting rectangle to the picture.
 * Fill and background share slotCanvasSize, so both put their result on a canvas at the origin
 * chosen by the same rule. The reduction and materialize render pixels at once, while the others
 * mostly chain operations. Turning, filtering, cropping and slot fitting begin with usable(),
 * which is what lets them divide by the picture's sides.
 */
#include "Fenmoor/Timeline/Common/ClipImagePipeline.h"

#include "Fenmoor/Motion/FrameGeometry.h"
#include "Fenmoor/Motion/ImageCropItem.h"
#include "Fenmoor/Timeline/Edit/FilterItem.h"
#include "Fenmoor/Timeline/Edit/PhotoBackItem.h"
#include "Fenmoor/Timeline/Edit/PhotoBorderItem.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// Also keeps the divisors in placed() and in the aspect computations away from zero.
constexpr double kMinimumSide = 0.01;

bool finiteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
        && std::isfinite(r.height());
}

// False (and the step's log line) for a null picture or one too small or endless to
// work on.
bool usable(const fm::EffectImage& image, const char* step)
{
    if (image.isNull()) {
        qWarning("%s: Image is nil", step);
        return false;
    }
    const QRectF e = image.extent();
    if (!finiteRect(e) || e.width() < kMinimumSide || e.height() < kMinimumSide) {
        qWarning("%s: Imagesize isn't valid", step);
        return false;
    }
    return true;
}

// The picture's extent drawn over `rect`: scaled by the two sides' factors and moved.
fm::EffectImage placed(const fm::EffectImage& image, const QRectF& rect)
{
    // The extent's corner goes to the origin before scaling; otherwise its offset would be scaled
    // too and the picture would miss rect.
    const QRectF e = image.extent();
    return image.translated(-e.x(), -e.y())
        .scaled(rect.width() / e.width(), rect.height() / e.height())
        .translated(rect.x(), rect.y());
}

// The quarter turns counter-clockwise as exact matrices: a rotation by q x 0.5 x
// 3.1415926 in single precision leaves extents a few millionths of a pixel off the
// whole numbers every later step measures.
QTransform quarterTurn(int turns)
{
    switch (turns) {
    case 1:
        // Maps (x, y) to (-y, x), so (1, 0) goes to (0, 1): counter-clockwise with y up.
        return QTransform(0, 1, -1, 0, 0, 0);
    case 2:
        return QTransform(-1, 0, 0, -1, 0, 0);
    case 3:
        return QTransform(0, -1, 1, 0, 0, 0);
    default:
        return QTransform();
    }
}

// The frame of the border step over a picture of extent e, as a picture: a ring of width
// b inside e's edges, filled even-odd with the colour.
fm::EffectImage borderFrame(const QRectF& e, double b, const QColor& color)
{
    // Rounded up so that a fractional side still fits in the raster; the crop to e at the end cuts
    // off the surplus. A height of 99.5 gives 100 rows, with outer starting half a row down.
    const int width = static_cast<int>(std::ceil(e.width()));
    const int height = static_cast<int>(std::ceil(e.height()));
    QImage frame(width, height, QImage::Format_ARGB32_Premultiplied);
    if (frame.isNull()) {
        return {};
    }
    frame.fill(Qt::transparent);
    // At half the shorter side the inner rectangle has collapsed and the ring covers everything; a
    // larger inset would turn it inside out.
    const double inset = std::clamp(b, 0.0, std::min(e.width(), e.height()) / 2.0);
    // The raster's rows run top-down: the picture's y-up rectangle sits at its bottom.
    const QRectF outer(0, height - e.height(), e.width(), e.height());
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(outer);
    // The second rectangle is the hole: under the even-odd rule the area inside both stays
    // transparent, so the picture shows through.
    path.addRect(outer.adjusted(inset, inset, -inset, -inset));
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, color);
    painter.end();
    return fm::EffectImage::fromImage(frame).translated(e.x(), e.y()).cropped(e);
}

fm::EffectImage fillStep(const fm::EffectImage& image, double ratio, const QSizeF& target)
{
    const QRectF e = image.extent();
    const QSizeF canvas = clip_pipeline::slotCanvasSize(e.size(), ratio, target);
    // For a 1600 x 900 picture on an 800 x 600 canvas, fillRect is about 1066.7 x 600 starting at
    // x = -133.3; the crop removes the overhang on both sides.
    return placed(image, clip_pipeline::fillRect(e.size(), canvas)).cropped(QRectF(QPointF(0, 0), canvas));
}

fm::EffectImage borderStep(const fm::EffectImage& image, const PhotoBorderItem& border)
{
    if (!border.bEnable()) {
        return image;
    }
    const QRectF e = image.extent();
    const double b = clip_pipeline::borderWidth(e.size(), border.dRatio());
    // The ring lies inside the picture's edges, so it hides the rim of the picture and leaves the
    // extent unchanged.
    return borderFrame(e, b, border.clColor()).compositedOver(image);
}

fm::EffectImage backgroundStep(
    const fm::EffectImage& image, const PhotoBackItem& back, double ratio, const QSizeF& target)
{
    const QRectF e = image.extent();
    const QSizeF canvas = clip_pipeline::slotCanvasSize(e.size(), ratio, target);
    const QRectF whole(QPointF(0, 0), canvas);
    // Even without a back colour the result covers the whole canvas (transparent bars).
    const QColor bars = back.bEnable() ? back.clColor() : QColor(Qt::transparent);
    // The constant colour has no bounds of its own, so it is cropped to the canvas to give the
    // result a finite extent. A 1600 x 900 picture on 800 x 600 is drawn 800 x 450 at y = 75, with
    // bars above and below.
    return placed(image, clip_pipeline::backgroundRect(e.size(), canvas))
        .compositedOver(fm::EffectImage::constantColor(bars).cropped(whole));
}

} // namespace

namespace clip_pipeline {

std::optional<QSize> reducedSize(
    const QSizeF& extent, double widthRatio, double heightRatio, const QSizeF& target)
{
    const double cw = extent.width() * widthRatio;
    const double ch = extent.height() * heightRatio;
    // The negated comparisons also reject NaN sides, and a picture that exceeds the target in one
    // direction only is left alone.
    if (!(cw > target.width() && ch > target.height()) || !(target.width() > 0) || !(target.height() > 0)
        || !(extent.height() > 0)) {
        return std::nullopt;
    }
    // The smaller factor keeps the cropped part covering the target both ways. For 4000 x 3000
    // with both ratios 0.5 and a 1280 x 720 target, r = min(1.5625, 2.083), so the whole becomes
    // 2560 x 1920 and its kept part 1280 x 960.
    const double r = std::min(cw / target.width(), ch / target.height());
    const double n = std::trunc(extent.width() / r);
    // Bounds n before the cast to int, which would be undefined for a NaN or a value out of range.
    if (!std::isfinite(n) || n < 1 || n > 1e6) {
        return std::nullopt;
    }
    // Integer division rounds up to a multiple of 4: 2560 stays, 2561 becomes 2564. The height is
    // derived from this final width, so the proportions hold to within a pixel.
    const int w = (static_cast<int>(n) + 3) / 4 * 4;
    const double h = w / (extent.width() / extent.height());
    return QSize(w, std::max(1, static_cast<int>(std::lround(h))));
}

QSizeF slotCanvasSize(const QSizeF& picture, double ratio, const QSizeF& target)
{
    const QRectF around = fcMinContainFrame(QRectF(QPointF(0, 0), picture), ratio);
    const QRectF aroundTarget = fcMinContainFrame(QRectF(QPointF(0, 0), target), ratio);
    // A target without area would leave no canvas at all: the picture's own frame then.
    if (aroundTarget.isEmpty() || aroundTarget.width() >= around.width()) {
        return around.size();
    }
    return aroundTarget.size();
}

QRectF fillRect(const QSizeF& picture, const QSizeF& canvas)
{
    return fcMinContainFrame(QRectF(QPointF(0, 0), canvas), picture.width() / picture.height());
}

QRectF backgroundRect(const QSizeF& picture, const QSizeF& canvas)
{
    return fcMaxStretchFrame(QRectF(QPointF(0, 0), canvas), picture.width() / picture.height());
}

double borderWidth(const QSizeF& picture, double borderRatio)
{
    const QRectF frame = fcMaxStretchFrame(QRectF(QPointF(0, 0), picture), kStandardRatio);
    // A 1600 x 900 picture holds a 1200 x 900 frame, so a ratio of 1 gives a border of 60.
    return frame.width() / 200.0 * 10.0 * borderRatio;
}

fm::EffectImage materialize(const fm::EffectImage& picture)
{
    const QRectF e = picture.extent();
    if (picture.isNull() || picture.isInfinite() || !finiteRect(e) || e.isEmpty()) {
        return {};
    }
    // At least one pixel each way, since a side below half a pixel would round to zero and leave
    // no raster.
    const QSize size(std::max(1, static_cast<int>(std::lround(e.width()))),
        std::max(1, static_cast<int>(std::lround(e.height()))));
    return fm::EffectImage::fromImage(picture.render(e, size));
}

} // namespace clip_pipeline

fm::EffectImage precessCIImage(const fm::EffectImage& image, const ImageCropItem& crop, const QSizeF& target)
{
    // A null picture gets an empty extent, for which reducedSize gives nothing, so it is handed
    // back as it came.
    const QRectF e = image.isNull() ? QRectF() : image.extent();
    const std::optional<QSize> size
        = clip_pipeline::reducedSize(e.size(), crop.dWidthRatio(), crop.dHeightRatio(), target);
    if (!size || !finiteRect(e)) {
        return image;
    }
    const QRectF whole(QPointF(0, 0), QSizeF(*size));
    return fm::EffectImage::fromImage(placed(image, whole).render(whole, *size));
}

fm::EffectImage rotateCIImage(const fm::EffectImage& image, int32_t quarterTurns)
{
    if (!usable(image, "RotateCIImage")) {
        return {};
    }
    // The remainder of a negative number is negative in C++, so 4 is added and the modulo taken
    // again: -1 becomes 3.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    if (turns == 0) {
        return image;
    }
    fm::EffectImage picture = image;
    if (turns % 2 == 1) {
        const QRectF e = picture.extent();
        // With y up, taking one off the height drops the top row: 1920 x 1080 becomes 1920 x 1079,
        // and 1079 x 1920 once turned.
        picture = picture.cropped(QRectF(e.x(), e.y(), e.width(), e.height() - 1));
    }
    const QRectF e = picture.extent();
    picture = picture.translated(-e.width() / 2, -e.height() / 2).transformed(quarterTurn(turns));
    // Turning moves the extent's corner, so it is measured afresh and shifted back to the origin,
    // where cropCIImage expects the picture to start.
    const QRectF turned = picture.extent();
    return picture.translated(-turned.x(), -turned.y());
}

fm::EffectImage filterCIImage(const fm::EffectImage& image, const FilterItem& filter)
{
    if (!usable(image, "FilterCIImage")) {
        return {};
    }
    const double s = filter.dSaturation();
    const double b = filter.dBrightness();
    const double c = filter.dContrast();
    // These are the neutral values, so the filter can be skipped without changing a pixel.
    if (s == 1.0 && b == 0.0 && c == 1.0) {
        return image;
    }
    return image.applyingFilter(QStringLiteral("CIColorControls"),
        {{QStringLiteral("inputSaturation"), s}, {QStringLiteral("inputBrightness"), b},
            {QStringLiteral("inputContrast"), c}});
}

fm::EffectImage cropCIImage(const fm::EffectImage& image, const ImageCropItem& crop)
{
    if (!usable(image, "CropCIImage")) {
        return {};
    }
    if (!crop.isCropped()) {
        return image;
    }
    const QRectF e = image.extent();
    const double w = e.width() * crop.dWidthRatio();
    const double h = e.height() * crop.dHeightRatio();
    // The ratios give the crop's centre, so half its size is taken off to reach the corner. In a
    // 1000 x 800 picture, ratios of 0.5 throughout keep 500 x 400 from (250, 200). The offset
    // counts from (0, 0), not from the extent's corner.
    const double x = e.width() * crop.dCenterXRatio() - w / 2;
    const double y = e.height() * crop.dCenterYRatio() - h / 2;
    return image.translated(-x, -y).cropped(QRectF(0, 0, w, h));
}

fm::EffectImage standardRatioCIImage(const fm::EffectImage& image, bool keepRatio,
    const PhotoBorderItem& border, const PhotoBackItem& back, double ratio, const QSizeF& target)
{
    if (!usable(image, "standardRatioCuttedCIImage")) {
        return {};
    }
    if (!keepRatio) {
        // The order decides what the border follows: here it runs along the canvas edges and is
        // measured on the canvas, while below it hugs the picture and is scaled down with it. For
        // 1600 x 900 on an 800 x 600 canvas at border ratio 1, that is 40 here against 60 x 0.5 =
        // 30 there.
        return borderStep(fillStep(image, ratio, target), border);
    }
    return backgroundStep(borderStep(image, border), back, ratio, target);
}
