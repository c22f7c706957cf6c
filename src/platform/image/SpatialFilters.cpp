/*
 * Binds two filter names to functions that fetch the input image and one number by key, then
 * return either that image as it is, when the number asks for no change, or the image with a newly
 * built kernel applied. registerSpatialFilters enters each function with its parameter's default.
 */
#include "platform/image/SpatialFilters.h"

#include "platform/image/FilterRegistry.h"
#include "platform/image/GaussianBlurKernel.h"
#include "platform/image/SharpenLuminanceKernel.h"

namespace fm {

namespace {

const QString kInputImage = QStringLiteral("inputImage");
// Beyond this a blur is a flat average of anything on screen; larger radii would only
// ask for enormous layers.
constexpr double kMaxBlurRadius = 2000;

EffectImage gaussianBlur(const FilterArgs& args)
{
    const EffectImage in = args.image(kInputImage);
    // Caps the top end only: 5000 becomes 2000, while -3 stays -3 and is caught by the next test.
    const double radius = std::min(args.number(QStringLiteral("inputRadius")), kMaxBlurRadius);
    if (radius <= 0) {
        return in;
    }
    return in.applyingKernel(std::make_shared<GaussianBlurKernel>(radius));
}

EffectImage sharpenLuminance(const FilterArgs& args)
{
    const EffectImage in = args.image(kInputImage);
    const double sharpness = args.number(QStringLiteral("inputSharpness"));
    // Only an exact zero is skipped; a negative value must reach the kernel, which then softens.
    if (sharpness == 0) {
        return in;
    }
    return in.applyingKernel(std::make_shared<SharpenLuminanceKernel>(sharpness));
}

} // namespace

void registerSpatialFilters(FilterRegistry& registry)
{
    registry.add(QStringLiteral("CIGaussianBlur"), {{QStringLiteral("inputRadius"), 10.0}}, gaussianBlur);
    registry.add(
        QStringLiteral("CISharpenLuminance"), {{QStringLiteral("inputSharpness"), 0.4}}, sharpenLuminance);
}

} // namespace fm
