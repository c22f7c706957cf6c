#pragma once
// MaskItem: the part of the output frame in which a clip is visible, as fractions of the
// output (y from the bottom). Outside it the renderer shows black.
//
// Threads: written on the GUI thread, read by the serial work thread; atomics.
//
// Archive: "MI_" keys (the motion item shares the prefix but is archived as a separate
// object). A key missing from an archive reads as the full frame's value (0, 0, 1, 1)
// rather than 0: a mask of (0, 0, 0, 0) would black out the whole clip. Values read are
// held to what the mask panel makes (fm::bounds): the rectangle inside the frame, a size
// from 0 to 1 (a negative or damaged one reads as the whole side), the position moved
// in when the size leaves no room for it.
//
// Ownership: held by its clip through std::shared_ptr.

#include "platform/foundation/Archivable.h"
#include "platform/foundation/ModelEdits.h"

#include <QVariantMap>

#include <atomic>

class MaskItem : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(MaskItem)
public:
    MaskItem() = default;

    // False only for exactly (0, 0, 1, 1); a NaN field counts as masked.
    bool isMasked() const;
    // {"X", "Y", "Width", "Height"} as numbers; keepTheSameFrom reads the same keys, a
    // missing key giving 0.
    QVariantMap makeInfoDictionary() const;
    void keepTheSameFrom(const QVariantMap& info);

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    double dX() const { return dX_.load(); }
    void setDX(double v) { dX_.store(v); }
    double dY() const { return dY_.load(); }
    void setDY(double v) { dY_.store(v); }
    double dWidth() const { return dWidth_.load(); }
    void setDWidth(double v) { dWidth_.store(v); }
    double dHeight() const { return dHeight_.load(); }
    void setDHeight(double v) { dHeight_.store(v); }

private:
    fm::ModelValue<double> dX_ {0.0};
    fm::ModelValue<double> dY_ {0.0};
    fm::ModelValue<double> dWidth_ {1.0};
    fm::ModelValue<double> dHeight_ {1.0};
};
FM_REGISTER_ARCHIVABLE(MaskItem)
