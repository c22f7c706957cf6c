#pragma once
// FilterItem: the colour correction of an image or video clip: saturation, brightness
// and contrast of the colour-controls filter (1, 0, 1 leave the picture unchanged).
//
// Apply-to-all: every live FilterItem observes "Notification_Filter_Apply_To_All" from
// construction to destruction and copies all three values from another FilterItem that
// posts it.
//
// Threads: written on the GUI thread, read by the serial work thread; atomics.
//
// Archive: "FI_" keys. A key missing from an archive reads as the fresh value (1, 0, 1)
// rather than 0: a saturation and contrast of 0 would turn the clip into a flat grey,
// which no saved project ever asked for. Values read are held to what the filter panel
// makes (saturation 0 ... 2, brightness -1 ... 1, contrast 0 ... 4; fm::bounds).
//
// Ownership: held by its clip through std::shared_ptr.

#include "platform/foundation/Archivable.h"
#include "platform/foundation/ModelEdits.h"
#include "platform/foundation/NotificationCenter.h"

#include <QString>

#include <atomic>

inline const QString kNotificationFilterApplyToAll = QStringLiteral("Notification_Filter_Apply_To_All");

class FilterItem : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(FilterItem)
public:
    FilterItem();
    FilterItem(const FilterItem&) = delete;
    FilterItem& operator=(const FilterItem&) = delete;

    void applyToAll() const;

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    double dSaturation() const { return dSaturation_.load(); }
    void setDSaturation(double v) { dSaturation_.store(v); }
    double dBrightness() const { return dBrightness_.load(); }
    void setDBrightness(double v) { dBrightness_.store(v); }
    double dContrast() const { return dContrast_.load(); }
    void setDContrast(double v) { dContrast_.store(v); }

private:
    fm::ModelValue<double> dSaturation_ {1.0};
    fm::ModelValue<double> dBrightness_ {0.0};
    fm::ModelValue<double> dContrast_ {1.0};
    fm::ObserverToken applyObserver_; // last: unregisters first
};
FM_REGISTER_ARCHIVABLE(FilterItem)
