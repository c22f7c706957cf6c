#pragma once
// ImageCropItem: how a photo is turned and cropped inside a slideshow-template block:
// rotation in quarter turns counter-clockwise (applied first), the crop's centre and
// size as fractions of the rotated picture (centre y from the bottom edge), and whether
// the crop editor's free proportions are chosen.
//
// Threads: written on the GUI thread, read by the serial work thread; every field is an
// atomic, and a frame may mix old and new values of different fields.
//
// Archive: "ICI_" keys; a missing key reads 0 / false (so an archive without
// "ICI_WidthRatio" reads a width of 0, and isCropped() is then true).
//
// Ownership: held by its clip through std::shared_ptr.

#include "platform/foundation/Archivable.h"
#include "platform/foundation/ModelEdits.h"

#include <atomic>
#include <cstdint>

class ImageCropItem : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(ImageCropItem)
public:
    ImageCropItem();
    explicit ImageCropItem(fm::ArchiveDecoding);

    // Centre 0.5 / 0.5, size 1 / 1, free crop; the rotation stays.
    void standardize();
    // False only when centre and size are all within 0.001 of the uncropped values.
    bool isCropped() const;
    // b - |tol| <= a <= b + |tol|, both ends inclusive.
    static bool compareFloat(double a, double b, double tolerance);

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    int32_t enumRotationDegree() const { return enumRotationDegree_.load(); }
    void setEnumRotationDegree(int32_t v) { enumRotationDegree_.store(v); }
    double dCenterXRatio() const { return dCenterXRatio_.load(); }
    void setDCenterXRatio(double v) { dCenterXRatio_.store(v); }
    double dCenterYRatio() const { return dCenterYRatio_.load(); }
    void setDCenterYRatio(double v) { dCenterYRatio_.store(v); }
    double dWidthRatio() const { return dWidthRatio_.load(); }
    void setDWidthRatio(double v) { dWidthRatio_.store(v); }
    double dHeightRatio() const { return dHeightRatio_.load(); }
    void setDHeightRatio(double v) { dHeightRatio_.store(v); }
    bool bIsFreeCroped() const { return bIsFreeCroped_.load(); }
    void setBIsFreeCroped(bool v) { bIsFreeCroped_.store(v); }

private:
    fm::ModelValue<int32_t> enumRotationDegree_ {0};
    fm::ModelValue<double> dCenterXRatio_ {0.0};
    fm::ModelValue<double> dCenterYRatio_ {0.0};
    fm::ModelValue<double> dWidthRatio_ {0.0};
    fm::ModelValue<double> dHeightRatio_ {0.0};
    fm::ModelValue<bool> bIsFreeCroped_ {false};
};
FM_REGISTER_ARCHIVABLE(ImageCropItem)
