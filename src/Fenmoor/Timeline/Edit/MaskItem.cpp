#include "Fenmoor/Timeline/Edit/MaskItem.h"

#include "Fenmoor/Timeline/Common/ModelCoding.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"

#include <algorithm>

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
    namespace bounds = fm::bounds;
    // A size the panel never makes: a negative one shows the whole side (the nearest end,
    // no size at all, would hide the clip), a larger one the frame.
    const auto side = [&coder](const QString& key) {
        bool number = false;
        const double stored = coder.decodeValue(key).toDouble(&number);
        if (number && stored < 0.0) {
            bounds::noteBroughtBack(key, QString::number(stored, 'g', 12), QStringLiteral("1"));
            return 1.0;
        }
        return bounds::decodeWithSlack(coder, key, bounds::kMaskFraction, 1.0, 1.0, bounds::kComputedSlack);
    };
    // The rectangle stays inside the frame: the position gives way to the size.
    const auto edge = [&coder](const QString& key, double size) {
        const bounds::Range room {0.0, std::max(0.0, bounds::kMaskFraction.hi - size)};
        return bounds::decodeWithSlack(coder, key, room, 0.0, 0.0, bounds::kComputedSlack);
    };
    dWidth_ = side(kWidth);
    dHeight_ = side(kHeight);
    dX_ = edge(kX, dWidth());
    dY_ = edge(kY, dHeight());
}
