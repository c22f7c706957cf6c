#pragma once
// PhotoBorderItem: the coloured border around a photo shown inside a slideshow-template
// block: on or off, its colour, and a thickness factor. The block makes one from its
// SlideshowItem and copies it into each photo with synchronize().
//
// Threads: written on the GUI thread, read by the serial work thread; the colour is a
// Guarded value, the rest atomics.
//
// Archive: "PBI_" keys (shared with PhotoBackItem, each archived as its own object).
// A missing colour reads as white, the fresh value, so no border is ever left without
// a colour; the other keys read 0 / false. The ratio is held to the slideshow panel's
// 0 ... 1 (fm::bounds).
//
// Ownership: held by its clip through std::shared_ptr.

#include "platform/foundation/Archivable.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/ModelEdits.h"

#include <QColor>
#include <QString>

#include <atomic>
#include <memory>

class PhotoBorderItem : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(PhotoBorderItem)
public:
    static inline const QString kNSCodingEnableKey = QStringLiteral("PBI_Enable");
    static inline const QString kNSCodingColorKey = QStringLiteral("PBI_Color");
    static inline const QString kNSCodingRatioKey = QStringLiteral("PBI_Ratio");

    // Off, white, 0.5.
    PhotoBorderItem() = default;
    explicit PhotoBorderItem(fm::ArchiveDecoding);
    static std::shared_ptr<PhotoBorderItem> photoBorderOf(bool enable, const QColor& color, double ratio);

    void synchronize(const PhotoBorderItem& other);

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    bool bEnable() const { return _bEnable.load(); }
    void setBEnable(bool v) { _bEnable.store(v); }
    QColor clColor() const { return _clColor.get(); }
    void setClColor(const QColor& v) { _clColor.set(v); }
    double dRatio() const { return _dRatio.load(); }
    void setDRatio(double v) { _dRatio.store(v); }

private:
    fm::ModelValue<bool> _bEnable {false};
    fm::ModelGuarded<QColor> _clColor {QColor(Qt::white)};
    fm::ModelValue<double> _dRatio {0.5};
};
FM_REGISTER_ARCHIVABLE(PhotoBorderItem)
