/*
 * Keeps a clip's three colour values, saves them to and reads them from an archive, and passes
 * them to the other live items. applyToAll posts the item itself, and the callback registered in
 * the constructor copies the values through the setters.
 */
#include "Fenmoor/Timeline/Edit/FilterItem.h"

#include "Fenmoor/Timeline/Common/ApplyToAll.h"
#include "Fenmoor/Timeline/Common/ModelCoding.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"

namespace {
// These archive keys share their names with the ranges in fm::bounds, so the ranges below need
// their bounds:: prefix.
const QString kSaturation = QStringLiteral("FI_Saturation");
const QString kBrightness = QStringLiteral("FI_Brightness");
const QString kContrast = QStringLiteral("FI_Contrast");
} // namespace

FilterItem::FilterItem()
{
    applyObserver_ = apply_to_all::observe(
        kNotificationFilterApplyToAll, *this, [](FilterItem& self, const FilterItem& from) {
            self.setDSaturation(from.dSaturation());
            self.setDBrightness(from.dBrightness());
            self.setDContrast(from.dContrast());
        });
}

void FilterItem::applyToAll() const
{
    apply_to_all::post(kNotificationFilterApplyToAll, *this);
}

void FilterItem::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    // Each value is loaded by itself; the three are not one snapshot.
    coder.encodeDouble(kSaturation, dSaturation());
    coder.encodeDouble(kBrightness, dBrightness());
    coder.encodeDouble(kContrast, dContrast());
}

void FilterItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    namespace bounds = fm::bounds;
    // Within what the filter panel makes of its positions 0 ... 2.
    dSaturation_ = bounds::decode(coder, kSaturation, bounds::kSaturation, 1.0, 1.0);
    // Brightness is an offset, so its neutral value is 0, where the other two use 1.
    dBrightness_ = bounds::decode(coder, kBrightness, bounds::kBrightness, 0.0, 0.0);
    dContrast_ = bounds::decode(coder, kContrast, bounds::kContrast, 1.0, 1.0);
}
