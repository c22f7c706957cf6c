/*
 * Turns a picture and its settings into a finished output frame by a fixed chain of geometry,
 * colour and compositing steps. The picture is first moved so that its crop centre lies on the
 * origin, which makes the later scaling, mirroring and rotation act about that centre. The zoom
 * type then selects a rectangle in the output, and the last crop trims whatever falls outside. No
 * state is kept, and the order of the steps affects the result.
 */
#include "QuorvinMedia/movie/LMMovieFramePlacement.h"

#include <QColor>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace {

QRectF centredIn(const QSizeF& size, const QRectF& r)
{
    return QRectF(r.x() + (r.width() - size.width()) * 0.5, r.y() + (r.height() - size.height()) * 0.5,
        size.width(), size.height());
}

// Differences up to 0.001 count as neutral, so 0.5005 against 0.5 applies no filter. NaN compares
// false and is skipped too.
bool away(float value, float neutral)
{
    return std::fabs(value - neutral) > 0.001f;
}

} // namespace

// The larger ratio decides: 1920x800 in 1280x720 gives 1.5, so 1280x533.3 with equal bars above
// and below. The floor of 0.001 avoids dividing by zero for an empty size.
QRectF LMMovieFramePlacement::scaleRect(const QRectF& a, const QRectF& r)
{
    const float f = std::max(
        {static_cast<float>(a.width() / r.width()), static_cast<float>(a.height() / r.height()), 0.001f});
    return centredIn(a.size() / f, r);
}

// Fits the width alone, so the height may overflow: 1440x1080 in 1920x1080 becomes 1920x1440
// starting at y -180, and applyEffectOnImage crops the excess.
QRectF LMMovieFramePlacement::scaleRectPanscan(const QRectF& a, const QRectF& r)
{
    const float f = std::max(static_cast<float>(a.width() / r.width()), 0.001f);
    return centredIn(a.size() / f, r);
}

fm::EffectImage LMMovieFramePlacement::image(
    const fm::EffectImage& picture, int32_t zoomType, const QRectF& rect)
{
    if (picture.isNull()) {
        return picture;
    }
    const QRectF extent = picture.extent();
    const fm::EffectImage centred = picture.translated(-extent.center().x(), -extent.center().y());
    const QRectF e(-extent.width() / 2, -extent.height() / 2, extent.width(), extent.height());
    QRectF r;
    // Type 1 stretches to the whole rectangle; 2 and 5 keep the picture's aspect; 3 and 4 stretch
    // it into a 16:9 or 4:3 box whatever its own shape. An unknown type scales it to nothing.
    switch (zoomType) {
    case 1:
        r = rect;
        break;
    case 2:
    case 5:
        r = scaleRect(e, rect);
        break;
    case 3:
        r = scaleRect(QRectF(0, 0, 16, 9), rect);
        break;
    case 4:
        r = scaleRect(QRectF(0, 0, 4, 3), rect);
        break;
    case 6:
        r = scaleRectPanscan(e, rect);
        break;
    default:
        r = QRectF(rect.center(), QSizeF(0, 0));
        break;
    }
    // Keeps the divisors at 1 or more, so an empty or NaN extent cannot produce an infinite scale.
    auto atLeastOne = [](double v) { return std::isnan(v) ? 1.0f : std::max(1.0f, static_cast<float>(v)); };
    const double sx = r.width() / atLeastOne(e.width());
    const double sy = r.height() / atLeastOne(e.height());
    return centred.scaled(sx, sy).translated(r.center().x(), r.center().y());
}

fm::EffectImage LMMovieFramePlacement::applyColorFilters(
    const fm::EffectImage& picture, const LMMovieFrameSettings& s)
{
    fm::EffectImage out = picture;
    if (away(s.saturation, 0.5f) || away(s.brightness, 0.5f) || away(s.contrast, 0.25f)) {
        // Maps the settings to the filter's range, where the neutral values change nothing:
        // saturation 0.5 gives 1, brightness 0.5 gives 0 and contrast 0.25 gives 1.
        out = out.applyingFilter(QStringLiteral("CIColorControls"),
            {{QStringLiteral("inputSaturation"), 2.0 * s.saturation},
                {QStringLiteral("inputBrightness"), 2.0 * (s.brightness - 0.5)},
                {QStringLiteral("inputContrast"), 4.0 * s.contrast}});
    }
    if (away(s.hue, 0.5f)) {
        // The angle is in radians, so hue 0 to 1 covers about half a turn either way, with 0.5 as
        // no change.
        out = out.applyingFilter(
            QStringLiteral("CIHueAdjust"), {{QStringLiteral("inputAngle"), (s.hue - 0.5) * 6.28}});
    }
    if (away(s.sharpness, 0.5f)) {
        out = out.applyingFilter(QStringLiteral("CISharpenLuminance"),
            {{QStringLiteral("inputSharpness"), s.sharpness_scale_factor * (s.sharpness - 0.5)}});
    }
    return out;
}

fm::EffectImage LMMovieFramePlacement::applyEffectOnImage(
    const fm::EffectImage& input, const LMMovieFrameSettings& s) const
{
    fm::EffectImage picture = input;
    // The subtitle is laid on before the geometry steps, so it is cropped, mirrored and rotated
    // with the picture.
    if (!s.mediaSubtitleImage.isNull() && !picture.isNull()) {
        picture = s.mediaSubtitleImage.compositedOver(picture);
    }
    if (picture.isNull()) {
        return picture;
    }
    const QRectF whole = picture.extent();
    picture = picture.cropped(s.cropRect).translated(-s.cropRect.center().x(), -s.cropRect.center().y());
    // Scales by the uncropped size, so a crop keeps its share: for a 720 wide picture shown at
    // 1024, a 360 wide crop becomes 512.
    if (!whole.isEmpty() && s.displaySize.width() > 0) {
        picture
            = picture.scaled(s.displaySize.width() / whole.width(), s.displaySize.height() / whole.height());
    }
    const float rotate = std::isnan(s.rotate) ? 0.0f : s.rotate;
    // Mirroring comes before rotation; swapping them would turn a singly mirrored picture the
    // other way.
    picture = picture.scaled(s.hflip ? -1 : 1, s.vflip ? -1 : 1).rotated(rotate);
    const QRectF output(QPointF(0, 0), s.outputSize);
    picture = image(picture, s.zoomType, output);
    picture = applyColorFilters(picture, s);
    // Black goes in after the colour filters, so brightness or contrast does not tint the borders.
    picture = picture.compositedOver(fm::EffectImage::constantColor(Qt::black));
    return picture.cropped(output);
}
