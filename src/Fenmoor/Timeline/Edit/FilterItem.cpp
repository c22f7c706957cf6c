#include "Fenmoor/Timeline/Edit/FilterItem.h"

#include "Fenmoor/Timeline/Common/ApplyToAll.h"
#include "Fenmoor/Timeline/Common/ModelCoding.h"

namespace {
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
    coder.encodeDouble(kSaturation, dSaturation());
    coder.encodeDouble(kBrightness, dBrightness());
    coder.encodeDouble(kContrast, dContrast());
}

void FilterItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    dSaturation_ = model_coding::decodeFinite(coder, kSaturation, 1.0);
    dBrightness_ = model_coding::decodeFinite(coder, kBrightness, 0.0);
    dContrast_ = model_coding::decodeFinite(coder, kContrast, 1.0);
}
