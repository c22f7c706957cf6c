/*
 * Holds a flag, a colour and a ratio as plain values that are built, copied between items and
 * archived. The setters store a ratio as given; it is bounded only when read from an archive.
 */
#include "Fenmoor/Timeline/Edit/PhotoBorderItem.h"

#include "Fenmoor/Timeline/Common/ModelCoding.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"

// The flag is already off by its initialiser; only the ratio has to differ here from the fresh
// 0.5.
PhotoBorderItem::PhotoBorderItem(fm::ArchiveDecoding)
    : _dRatio(0.0)
{ }

std::shared_ptr<PhotoBorderItem> PhotoBorderItem::photoBorderOf(
    bool enable, const QColor& color, double ratio)
{
    // A value to copy from, not yet part of any project: filling it is no edit.
    const fm::ModelEdits::Quiet unattached;
    // The guard above lives until the function returns, so the three setters below run under it.
    auto item = std::make_shared<PhotoBorderItem>();
    item->setBEnable(enable);
    item->setClColor(color);
    item->setDRatio(ratio);
    return item;
}

void PhotoBorderItem::synchronize(const PhotoBorderItem& other)
{
    setBEnable(other.bEnable());
    setClColor(other.clColor());
    setDRatio(other.dRatio());
}

void PhotoBorderItem::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    coder.encodeBool(kNSCodingEnableKey, bEnable());
    coder.encodeColor(kNSCodingColorKey, clColor());
    coder.encodeDouble(kNSCodingRatioKey, dRatio());
}

void PhotoBorderItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    _bEnable = coder.decodeBool(kNSCodingEnableKey);
    _clColor.set(model_coding::decodeColorOr(coder, kNSCodingColorKey, Qt::white));
    _dRatio = fm::bounds::decode(coder, kNSCodingRatioKey, fm::bounds::kBorderRatio, 0.0, 0.5);
}
