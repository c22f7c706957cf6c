#pragma once
// MotionItem: the timing of a clip's pan-and-zoom: its duration on the timeline, when the
// motion reaches its end state, how long it eases in and out, and the same four values
// as the user typed them in the motion panel.
//
// Threads: written on the GUI thread (the clip, the motion panels), read by the serial
// work thread while a frame renders. Numbers are atomics and the name is a Guarded
// string, so a reader always gets whole values; a frame may mix the old value of one
// field with the new value of another, which nothing depends on.
//
// Archive: "MI_" keys. Read from an archive, a missing key is 0 (nil for the name), as
// the model's archives have always been read; a NaN or infinite number is a new item's
// value. Values are read within what the panels make (fm::bounds): the maximum within
// the longest show, the duration (as used and as typed) within the maximum, the spans
// within the longest show. Non-finite user values are taken as 0 by checkMotionInfo, so
// no NaN reaches the renderers.
//
// Ownership: held by its clip through std::shared_ptr.

#include "platform/foundation/Archivable.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/ModelEdits.h"

#include <QString>

#include <atomic>
#include <cstdint>

class MotionItem : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(MotionItem)
public:
    // The defaults (maximum 20, duration 5, no name), then standardize().
    MotionItem();
    // Blank, for reading from an archive: every field 0 or nil.
    explicit MotionItem(fm::ArchiveDecoding);

    // Fade-in and fade-out 1, motion end = duration; the user values take the effective ones.
    void standardize();
    // Effective values from the user values; the user values are kept, so a later longer
    // duration brings back what the user typed.
    void checkMotionInfo();
    // Another clip's timing, capped at this item's maximum; name, maximum and type stay.
    void mergeDurationFrom(const MotionItem& other);
    // The text-card motions: name, maximum 20, duration 5, then standardize().
    void makeMotionUpToDown();
    void makeMotionDownToUp();
    // A clip read from an archive whose kind lasts at most `longest` (a photo, a text
    // card): the maximum and the durations brought back within it, and noted as values
    // read within bounds.
    void holdToLongest(double longest);

    QString description() const;

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    int32_t enumMotionType() const { return enumMotionType_.load(); }
    void setEnumMotionType(int32_t v) { enumMotionType_.store(v); }
    QString strMotionName() const { return strMotionName_.get(); }
    void setStrMotionName(const QString& v) { strMotionName_.set(v); }
    double dMaxDuration() const { return dMaxDuration_.load(); }
    void setDMaxDuration(double v) { dMaxDuration_.store(v); }
    double dDuration() const { return dDuartion_.load(); }
    void setDDuration(double v) { dDuartion_.store(v); }
    double dFadeInDuration() const { return dFadeInDuration_.load(); }
    void setDFadeInDuration(double v) { dFadeInDuration_.store(v); }
    double dFadeOutDuration() const { return dFadeOutDuration_.load(); }
    void setDFadeOutDuration(double v) { dFadeOutDuration_.store(v); }
    double dMotionEndAt() const { return dMotionEndAt_.load(); }
    void setDMotionEndAt(double v) { dMotionEndAt_.store(v); }
    double dUIDuration() const { return dUIDuration_.load(); }
    void setDUIDuration(double v) { dUIDuration_.store(v); }
    double dUIFadeInDuration() const { return dUIFadeInDuration_.load(); }
    void setDUIFadeInDuration(double v) { dUIFadeInDuration_.store(v); }
    double dUIFadeOutDuration() const { return dUIFadeOutDuration_.load(); }
    void setDUIFadeOutDuration(double v) { dUIFadeOutDuration_.store(v); }
    double dUIMotionEndAt() const { return dUIMotionEndAt_.load(); }
    void setDUIMotionEndAt(double v) { dUIMotionEndAt_.store(v); }

    // A name as read from an archive: the template extension ".qtz" is dropped, any other
    // dot stays (a user motion may be called "Pan 1.5x").
    static QString motionNameWithoutTemplateExtension(const QString& name);

private:
    void makeTextMotion(const QString& name);

    fm::ModelValue<int32_t> enumMotionType_ {0};
    fm::ModelGuarded<QString> strMotionName_;
    fm::ModelValue<double> dMaxDuration_ {0.0};
    fm::ModelValue<double> dDuartion_ {0.0};
    fm::ModelValue<double> dFadeInDuration_ {0.0};
    fm::ModelValue<double> dFadeOutDuration_ {0.0};
    fm::ModelValue<double> dMotionEndAt_ {0.0};
    fm::ModelValue<double> dUIDuration_ {0.0};
    fm::ModelValue<double> dUIFadeInDuration_ {0.0};
    fm::ModelValue<double> dUIFadeOutDuration_ {0.0};
    fm::ModelValue<double> dUIMotionEndAt_ {0.0};
};
FM_REGISTER_ARCHIVABLE(MotionItem)
