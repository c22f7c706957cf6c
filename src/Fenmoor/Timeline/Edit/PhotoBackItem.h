#pragma once
// PhotoBackItem: the colour shown behind a photo inside a slideshow-template block,
// where the picture does not cover its slot. The block makes one from its
// SlideshowBGItem and copies it into each photo with synchronize().
//
// Threads: written on the GUI thread, read by the serial work thread; the colour is a
// Guarded value, the flag an atomic.
//
// Archive: "PBI_Enable" and "PBI_Color". A missing flag reads false; a missing colour
// reads as black, the fresh value, so the back is never left without a colour.
//
// Ownership: held by its clip through std::shared_ptr.

#include "platform/foundation/Archivable.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/ModelEdits.h"

#include <QColor>
#include <QString>

#include <atomic>
#include <memory>

class PhotoBackItem : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(PhotoBackItem)
public:
    static inline const QString kNSCodingEnableKey = QStringLiteral("PBI_Enable");
    static inline const QString kNSCodingColorKey = QStringLiteral("PBI_Color");

    // On, black.
    PhotoBackItem() = default;
    explicit PhotoBackItem(fm::ArchiveDecoding);
    static std::shared_ptr<PhotoBackItem> photoBackOf(bool enable, const QColor& color);

    void synchronize(const PhotoBackItem& other);

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    bool bEnable() const { return _bEnable.load(); }
    void setBEnable(bool v) { _bEnable.store(v); }
    QColor clColor() const { return _clColor.get(); }
    void setClColor(const QColor& v) { _clColor.set(v); }

private:
    fm::ModelValue<bool> _bEnable {true};
    fm::ModelGuarded<QColor> _clColor {QColor(Qt::black)};
};
FM_REGISTER_ARCHIVABLE(PhotoBackItem)
