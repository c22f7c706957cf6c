#pragma once
// MotionStatusItem: a clip's pan-and-zoom: the start and end states, the picture's
// rotation in quarter turns counter-clockwise (0 to 3), and the zoom's reference frame:
// bSmall true measures zoom 1 as the largest output-shaped part of the picture (the
// output is filled, two sides are cut), false as the smallest output-shaped frame around
// the whole picture (black bars at two sides).
//
// Threads: written on the GUI thread, read by the serial work thread. Each state is one
// Guarded value (the three doubles always come together), the rest are atomics.
//
// Archive: "MSI_" keys; "MSI_Small" missing reads true. Archives without "MSI_Version"
// 1 stored the two zooms the other way round: they are read swapped, and written back
// in today's order with version 1.
//
// Ownership: held by its clip through std::shared_ptr.

#include "Fenmoor/Motion/MotionStatus.h"
#include "platform/foundation/Archivable.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/ModelEdits.h"

#include <QVariantMap>

#include <atomic>
#include <cstdint>

class MotionStatusItem : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(MotionStatusItem)
public:
    MotionStatusItem();
    explicit MotionStatusItem(fm::ArchiveDecoding);

    // The states from a motion entry's "FromInfo" / "ToInfo": keys "X", "Y", "Zoom",
    // a missing key giving 0.
    void updateWithStartInfo(const QVariantMap& startInfo, const QVariantMap& endInfo);
    // Start and end {0, 0, 1}, rotation 0; bSmall is left alone.
    void standardize();
    // The text-card scrolls: y from 1.95 to -1.95 (or the reverse), zoom 1.
    void makeMotionUpToDown();
    void makeMotionDownToUp();

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    int64_t iVersion() const { return iVersion_.load(); }
    _MotionStatus_ sMotionStatusStart() const { return sMotionStatusStart_.get(); }
    void setSMotionStatusStart(const _MotionStatus_& v) { sMotionStatusStart_.set(v); }
    _MotionStatus_ sMotionStatusEnd() const { return sMotionStatusEnd_.get(); }
    void setSMotionStatusEnd(const _MotionStatus_& v) { sMotionStatusEnd_.set(v); }
    int32_t enumRotationDegree() const { return enumRotationDegree_.load(); }
    void setEnumRotationDegree(int32_t v) { enumRotationDegree_.store(v); }
    bool bSmall() const { return bSmall_.load(); }
    void setBSmall(bool v) { bSmall_.store(v); }

private:
    std::atomic<int64_t> iVersion_ {1};
    fm::ModelGuarded<_MotionStatus_> sMotionStatusStart_;
    fm::ModelGuarded<_MotionStatus_> sMotionStatusEnd_;
    fm::ModelValue<int32_t> enumRotationDegree_ {0};
    fm::ModelValue<bool> bSmall_ {true};
};
FM_REGISTER_ARCHIVABLE(MotionStatusItem)
