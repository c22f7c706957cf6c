/*
 * Supplies the standard crop, the test for an unchanged picture, and the storing and loading of
 * the values. Readers go through the atomic getters one field at a time, while loading and
 * standardize() store straight into the fields.
 */
#include "Fenmoor/Motion/ImageCropItem.h"

#include "Fenmoor/Timeline/Common/ModelCoding.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"

#include <cmath>

namespace {

// These strings are the stored format: changing one, even its spelling, makes values already
// archived under it unreadable.
const QString kRotation = QStringLiteral("ICI_RotationDegree");
const QString kCenterX = QStringLiteral("ICI_CenterXRatio");
const QString kCenterY = QStringLiteral("ICI_CenterYRatio");
const QString kWidth = QStringLiteral("ICI_WidthRatio");
const QString kHeight = QStringLiteral("ICI_HeightRatio");
const QString kFreeCrop = QStringLiteral("ICI_IsFreeCroped");

// For example, a centre of 0.5005 still counts as uncropped, while a width of 0.998 is a crop.
constexpr double kCropTolerance = 0.001;

} // namespace

ImageCropItem::ImageCropItem()
{
    standardize();
}

// Leaves the fields at their zero initial values, because initWithCoder() fills them next; until
// then isCropped() is true.
ImageCropItem::ImageCropItem(fm::ArchiveDecoding)
{ }

void ImageCropItem::standardize()
{
    dCenterXRatio_ = 0.5;
    dCenterYRatio_ = 0.5;
    dWidthRatio_ = 1.0;
    dHeightRatio_ = 1.0;
    bIsFreeCroped_ = true;
}

// A NaN in either value fails both comparisons and gives false, so isCropped() reports such an
// item as cropped.
bool ImageCropItem::compareFloat(double a, double b, double tolerance)
{
    const double t = std::fabs(tolerance);
    return b - t <= a && a <= b + t;
}

bool ImageCropItem::isCropped() const
{
    return !(compareFloat(dCenterXRatio(), 0.5, kCropTolerance)
        && compareFloat(dCenterYRatio(), 0.5, kCropTolerance)
        && compareFloat(dWidthRatio(), 1.0, kCropTolerance)
        && compareFloat(dHeightRatio(), 1.0, kCropTolerance));
}

void ImageCropItem::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    model_coding::encodeUInt32(coder, kRotation, enumRotationDegree());
    coder.encodeDouble(kCenterX, dCenterXRatio());
    coder.encodeDouble(kCenterY, dCenterYRatio());
    coder.encodeDouble(kWidth, dWidthRatio());
    coder.encodeDouble(kHeight, dHeightRatio());
    coder.encodeBool(kFreeCrop, bIsFreeCroped());
}

void ImageCropItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    namespace bounds = fm::bounds;
    enumRotationDegree_ = bounds::quarterTurns(model_coding::decodeUInt32(coder, kRotation), kRotation);
    dCenterXRatio_ = bounds::decode(coder, kCenterX, bounds::kFraction, 0.0, 0.5);
    dCenterYRatio_ = bounds::decode(coder, kCenterY, bounds::kFraction, 0.0, 0.5);
    dWidthRatio_ = bounds::decode(coder, kWidth, bounds::kCropSide, 0.0, 1.0);
    dHeightRatio_ = bounds::decode(coder, kHeight, bounds::kCropSide, 0.0, 1.0);
    bIsFreeCroped_ = coder.decodeBool(kFreeCrop);
}
