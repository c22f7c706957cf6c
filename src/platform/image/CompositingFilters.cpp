/*
 * Exposes EffectImage operations as named filters. Each function fetches its pictures and
 * parameters from FilterArgs by key and makes a single EffectImage call, so no pixel arithmetic
 * happens here. registerCompositingFilters pairs the functions with their names and defaults.
 */
#include "platform/image/CompositingFilters.h"

#include "platform/image/FilterRegistry.h"
#include "platform/image/Geometry.h"

namespace fm {

namespace {

const QString kInputImage = QStringLiteral("inputImage");
const QString kInputBackgroundImage = QStringLiteral("inputBackgroundImage");

EffectImage constantColorGenerator(const FilterArgs& args)
{
    // The colour has no edges of its own; cropping it, or using it as the input of a source-in
    // over a bounded picture, gives it a finite extent.
    return EffectImage::constantColor(args.color(QStringLiteral("inputColor")));
}

EffectImage sourceOver(const FilterArgs& args)
{
    // The receiver is the upper picture, so swapping the two keys changes the result wherever the
    // pictures overlap.
    return args.image(kInputImage).compositedOver(args.image(kInputBackgroundImage));
}

EffectImage sourceIn(const FilterArgs& args)
{
    // Only the background's alpha counts here: where it is 0.5, the input keeps half its strength
    // whatever the background's colour.
    return args.image(kInputImage).sourceIn(args.image(kInputBackgroundImage));
}

EffectImage alphaMultiply(const FilterArgs& args)
{
    return args.image(kInputImage).alphaMultiplied(args.number(QStringLiteral("inputAlpha")));
}

EffectImage crop(const FilterArgs& args)
{
    return args.image(kInputImage).cropped(args.rect(QStringLiteral("inputRectangle")));
}

EffectImage affineTransform(const FilterArgs& args)
{
    return args.image(kInputImage).transformed(args.transform(QStringLiteral("inputTransform")));
}

} // namespace

void registerCompositingFilters(FilterRegistry& registry)
{
    registry.add(QStringLiteral("CIConstantColorGenerator"),
        {{QStringLiteral("inputColor"), QColor(Qt::black)}}, constantColorGenerator);
    registry.add(QStringLiteral("CISourceOverCompositing"), {}, sourceOver);
    registry.add(QStringLiteral("CISourceInCompositing"), {}, sourceIn);
    registry.add(QStringLiteral("AlphaMultiply"), {{QStringLiteral("inputAlpha"), 1.0}}, alphaMultiply);
    // The infinite default rectangle makes the crop cut nothing until one is supplied.
    registry.add(QStringLiteral("CICrop"), {{QStringLiteral("inputRectangle"), infiniteRect()}}, crop);
    registry.add(QStringLiteral("CIAffineTransform"), {{QStringLiteral("inputTransform"), QTransform()}},
        affineTransform);
}

} // namespace fm
