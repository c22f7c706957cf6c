#pragma once
// ColorMatrixKernel: an affine map of straight colour, C' = M C + o, for the colour
// filters whose formula is linear (controls, hue, exposure, invert, sepia).
//
// On a premultiplied pixel (c = C α) the same map reads c' = M c + o α, so the kernel
// never divides by alpha; clamping C' to 0..1 is clamping c' to 0..α. Alpha is kept.
// Fixed point (1/4096), eight pixels at a time in 32-bit lanes, exact integer arithmetic:
// a 1920 x 1080 frame costs well under a millisecond. Coefficients are bounded to ±512,
// beyond which every channel saturates anyway.
//
// Threads: immutable; any render thread may apply it.

#include "platform/image/ImageKernel.h"

#include <array>

namespace fm {

// Rows for R', G', B'; columns R, G, B and the constant.
struct ColorMatrix {
    std::array<std::array<double, 4>, 3> m {};

    static ColorMatrix identity();
    static ColorMatrix scale(double gain);
    // C' = first applied, then this: this * first.
    ColorMatrix after(const ColorMatrix& first) const;
    bool isIdentity() const;
};

class ColorMatrixKernel final : public ImageKernel {
public:
    explicit ColorMatrixKernel(const ColorMatrix& matrix);

    bool isPointwise() const override { return true; }
    void apply(QImage& layer, const KernelRegion& region) const override;

private:
    std::array<std::array<int, 4>, 3> q12_ {}; // the matrix in 1/4096 steps
};

} // namespace fm
