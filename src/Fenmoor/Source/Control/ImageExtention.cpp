/*
 * Forwards moves, scaling, rotation and compositing to fm::EffectImage, adapting the arguments on
 * the way. The two named compositing methods go through composition, where `image` is the filter's
 * input and `background` lies beneath it, so swapping them changes the result.
 */
#include "Fenmoor/Source/Control/ImageExtention.h"

#include "Fenmoor/Source/Control/ColorExtention.h"

#include <QVariantMap>

#include <numbers>

fm::EffectImage ImageExtention::translateImageWithSize(const fm::EffectImage& image, const QSizeF& offset)
{
    return image.translated(offset.width(), offset.height());
}

fm::EffectImage ImageExtention::scaleImageWithSize(const fm::EffectImage& image, const QSizeF& factors)
{
    return image.scaled(factors.width(), factors.height());
}

fm::EffectImage ImageExtention::rotateImageWithAngle(const fm::EffectImage& image, float radians)
{
    // EffectImage::rotated is given degrees: pi / 2 radians becomes 90.
    return image.rotated(radians * 180.0 / std::numbers::pi);
}

fm::EffectImage ImageExtention::composition(
    const QString& filterName, const fm::EffectImage& image, const fm::EffectImage& background)
{
    // The image the filter is called on serves as its main input, so only the background is passed
    // as a parameter.
    return image.applyingFilter(
        filterName, {{QStringLiteral("inputBackgroundImage"), QVariant::fromValue(background)}});
}

fm::EffectImage ImageExtention::sourceOverImage(
    const fm::EffectImage& image, const fm::EffectImage& background)
{
    return composition(QStringLiteral("CISourceOverCompositing"), image, background);
}

fm::EffectImage ImageExtention::sourceInImage(const fm::EffectImage& image, const fm::EffectImage& background)
{
    return composition(QStringLiteral("CISourceInCompositing"), image, background);
}

fm::EffectImage ImageExtention::imagewithColor(const QColor& color)
{
    // The colour is converted first, so callers pass a plain QColor.
    return fm::EffectImage::constantColor(ColorExtention::cicolor(color));
}
