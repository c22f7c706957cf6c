#include "Fenmoor/Timeline/Edit/MaskItem.h"

#include "Fenmoor/Timeline/Common/ModelCoding.h"

namespace {
const QString kX = QStringLiteral("MI_X");
const QString kY = QStringLiteral("MI_Y");
const QString kWidth = QStringLiteral("MI_Width");
const QString kHeight = QStringLiteral("MI_Height");
const QString kInfoX = QStringLiteral("X");
const QString kInfoY = QStringLiteral("Y");
const QString kInfoWidth = QStringLiteral("Width");
const QString kInfoHeight = QStringLiteral("Height");
} // namespace

bool MaskItem::isMasked() const
{
    // Exact comparisons on purpose: any change the user makes, however small, masks.
    return !(dX() == 0.0 && dY() == 0.0 && dWidth() == 1.0 && dHeight() == 1.0);
}

QVariantMap MaskItem::makeInfoDictionary() const
{
    return {{kInfoX, dX()}, {kInfoY, dY()}, {kInfoWidth, dWidth()}, {kInfoHeight, dHeight()}};
}

void MaskItem::keepTheSameFrom(const QVariantMap& info)
{
    dX_ = info.value(kInfoX).toDouble();
    dY_ = info.value(kInfoY).toDouble();
    dWidth_ = info.value(kInfoWidth).toDouble();
    dHeight_ = info.value(kInfoHeight).toDouble();
}

void MaskItem::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    coder.encodeDouble(kX, dX());
    coder.encodeDouble(kY, dY());
    coder.encodeDouble(kWidth, dWidth());
    coder.encodeDouble(kHeight, dHeight());
}

void MaskItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    using model_coding::decodeFinite;
    dX_ = decodeFinite(coder, kX, 0.0);
    dY_ = decodeFinite(coder, kY, 0.0);
    dWidth_ = decodeFinite(coder, kWidth, 1.0);
    dHeight_ = decodeFinite(coder, kHeight, 1.0);
}
