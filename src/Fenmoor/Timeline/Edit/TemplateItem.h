#pragma once
// TemplateItem: the text template of a clip of the text track: which text composition,
// how long the clip lasts, and how long its move-in and move-out animations take.
//
// Threads: written on the GUI thread, read by the serial work thread; the name is a
// Guarded string, the rest atomics.
//
// Archive: "TI_" keys (the transition item shares the prefix and "TI_Duration", archived
// as a separate object); missing keys read nil / 0.
//
// Ownership: held by its text clip through std::shared_ptr.

#include "platform/foundation/Archivable.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/ModelEdits.h"

#include <QString>

#include <atomic>

class TemplateItem : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(TemplateItem)
public:
    // No name, 6 s, then standardize().
    TemplateItem();
    explicit TemplateItem(fm::ArchiveDecoding);

    // Move-in and move-out 1 s, for a newly chosen text template.
    void standardize();

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    QString strTemplateName() const { return strTemplateName_.get(); }
    void setStrTemplateName(const QString& v) { strTemplateName_.set(v); }
    double dDuration() const { return dDuration_.load(); }
    void setDDuration(double v) { dDuration_.store(v); }
    double dMoveInDuration() const { return dMoveInDuration_.load(); }
    void setDMoveInDuration(double v) { dMoveInDuration_.store(v); }
    double dMoveOutDuration() const { return dMoveOutDuration_.load(); }
    void setDMoveOutDuration(double v) { dMoveOutDuration_.store(v); }

private:
    fm::ModelGuarded<QString> strTemplateName_;
    fm::ModelValue<double> dDuration_ {0.0};
    fm::ModelValue<double> dMoveInDuration_ {0.0};
    fm::ModelValue<double> dMoveOutDuration_ {0.0};
};
FM_REGISTER_ARCHIVABLE(TemplateItem)
