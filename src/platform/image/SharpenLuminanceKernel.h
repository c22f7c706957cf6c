#pragma once
// SharpenLuminanceKernel: unsharp masking of luma only, so edges gain contrast without
// colour fringes.
//
//     Y = 0.2125 R + 0.7154 G + 0.0721 B     (of the premultiplied pixel)
//     B = Y smoothed by the 3 x 3 kernel [1 2 1; 2 4 2; 1 2 1] / 16, taking the nearest
//         pixel of the input where the kernel reaches past its edge
//     R', G', B' = R, G, B + s (Y - B), each clamped to 0..alpha
//
// Adding one amount to all three channels changes luma by that amount and leaves the
// colour differences alone. A negative sharpness s softens instead. Flat areas are
// unchanged; so is alpha, and the extent.
//
// Threads: immutable; any render thread may apply it.

#include "platform/image/ImageKernel.h"

namespace fm {

class SharpenLuminanceKernel final : public ImageKernel {
public:
    explicit SharpenLuminanceKernel(double sharpness);

    int margin() const override { return 1; }
    bool keepsAlpha() const override { return true; }
    void apply(QImage& layer, const KernelRegion& region) const override;
    bool applyFrom(const QImage& input, QImage& out, QPoint at) const override;

private:
    int sharpness256_; // s in 1/256 steps
};

} // namespace fm
