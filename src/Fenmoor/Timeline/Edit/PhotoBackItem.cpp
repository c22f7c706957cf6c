/*
 * Holds a flag and a colour as plain values that are built, copied between items and archived. The
 * archive path starts from the decoding constructor and is completed by initWithCoder, which
 * replaces both fields.
 */
#include "Fenmoor/Timeline/Edit/PhotoBackItem.h"

#include "Fenmoor/Timeline/Common/ModelCoding.h"

// Starts off, unlike the default constructor, which starts on.
PhotoBackItem::PhotoBackItem(fm::ArchiveDecoding)
    : _bEnable(false)
{ }

std::shared_ptr<PhotoBackItem> PhotoBackItem::photoBackOf(bool enable, const QColor& color)
{
    // A value to copy from, not yet part of any project: filling it is no edit.
    const fm::ModelEdits::Quiet unattached;
    auto item = std::make_shared<PhotoBackItem>();
    item->setBEnable(enable);
    item->setClColor(color);
    return item;
}

void PhotoBackItem::synchronize(const PhotoBackItem& other)
{
    // Copies values, so later changes to the other item do not reach this one.
    setBEnable(other.bEnable());
    setClColor(other.clColor());
}

void PhotoBackItem::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    coder.encodeBool(kNSCodingEnableKey, bEnable());
    coder.encodeColor(kNSCodingColorKey, clColor());
}

void PhotoBackItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    _bEnable = coder.decodeBool(kNSCodingEnableKey);
    _clColor.set(model_coding::decodeColorOr(coder, kNSCodingColorKey, Qt::black));
}
