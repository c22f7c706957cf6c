#pragma once
// SlideshowItem: the settings of a slideshow-template block: which slideshow composition
// (and its index composition), how long each photo's slot lasts, the template's own
// slot length, the largest slot the panel offers, the first and last photos' slot
// factors, when a video inside the block starts, and the border the block's photos get.
//
// Threads: written on the GUI thread, read by the serial work thread; names and colour
// are Guarded values, the rest atomics.
//
// Archive: "SI_" keys. Missing keys read nil / 0, except "SI_BorderEnable" (false),
// "SI_BorderColor" (white) and "SI_BorderRatio" (1.0, as archives from before the key
// existed drew their borders). The border ratio is held to the slideshow panel's 0 ... 1
// (fm::bounds).
//
// Ownership: held by its block through std::shared_ptr.

#include "platform/foundation/Archivable.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/ModelEdits.h"

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <atomic>

class SlideshowItem : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(SlideshowItem)
public:
    SlideshowItem() = default;
    explicit SlideshowItem(fm::ArchiveDecoding);

    // {"QuartzType": "QuartzType_Slideshow", "QuartzName": name}; no "QuartzName"
    // entry when there is no name.
    QVariantMap slideshowRenderInfoDic() const;
    // The same for the index composition ("QuartzType_Indexs").
    QVariantMap validIndexsRenderInfoDic() const;

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    QString strSlideshowName() const { return strSlideshowName_.get(); }
    void setStrSlideshowName(const QString& v) { strSlideshowName_.set(v); }
    QString strValidIndexsName() const { return strValidIndexsName_.get(); }
    void setStrValidIndexsName(const QString& v) { strValidIndexsName_.set(v); }
    double dDuration() const { return dDuartion_.load(); }
    void setDDuration(double v) { dDuartion_.store(v); }
    double dStandardDuration() const { return dStandardDuration_.load(); }
    void setDStandardDuration(double v) { dStandardDuration_.store(v); }
    double dMaxDuration() const { return dMaxDuration_.load(); }
    void setDMaxDuration(double v) { dMaxDuration_.store(v); }
    double dFirstRatio() const { return dFirstRatio_.load(); }
    void setDFirstRatio(double v) { dFirstRatio_.store(v); }
    double dLastRatio() const { return dLastRatio_.load(); }
    void setDLastRatio(double v) { dLastRatio_.store(v); }
    double dVideoStartRatio() const { return dVideoStartRatio_.load(); }
    void setDVideoStartRatio(double v) { dVideoStartRatio_.store(v); }
    bool bBorderEnable() const { return bBorderEnable_.load(); }
    void setBBorderEnable(bool v) { bBorderEnable_.store(v); }
    QColor clBorderColor() const { return clBorderColor_.get(); }
    void setClBorderColor(const QColor& v) { clBorderColor_.set(v); }
    double dBorderRatio() const { return dBorderRatio_.load(); }
    void setDBorderRatio(double v) { dBorderRatio_.store(v); }

private:
    fm::ModelGuarded<QString> strSlideshowName_;
    fm::ModelGuarded<QString> strValidIndexsName_;
    fm::ModelValue<double> dDuartion_ {5.0};
    fm::ModelValue<double> dStandardDuration_ {5.0};
    fm::ModelValue<double> dMaxDuration_ {20.0};
    fm::ModelValue<double> dFirstRatio_ {1.0};
    fm::ModelValue<double> dLastRatio_ {1.0};
    fm::ModelValue<double> dVideoStartRatio_ {0.5};
    fm::ModelValue<bool> bBorderEnable_ {false};
    fm::ModelGuarded<QColor> clBorderColor_ {QColor(Qt::white)};
    fm::ModelValue<double> dBorderRatio_ {0.5};
};
FM_REGISTER_ARCHIVABLE(SlideshowItem)
