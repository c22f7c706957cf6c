#pragma once
// LumaToneKernel: C' = C + i (T(L) - C), where L is the pixel's luma (0.2125 R +
// 0.7154 G + 0.0721 B of straight colour) and T gives a colour for each luma: the shape
// of tinting filters such as monochrome. T is a table of 256 colours indexed by luma.
//
// Works on premultiplied pixels; straight values only enter through the luma index, so
// opaque pixels need no division. Alpha is kept.
//
// Threads: immutable; any render thread may apply it.

#include "platform/image/ImageKernel.h"

#include <QRgb>

#include <array>

namespace fm {

class LumaToneKernel final : public ImageKernel {
public:
    // tones[l]: the opaque colour for luma l / 255; intensity i in 0..1.
    LumaToneKernel(const std::array<QRgb, 256>& tones, double intensity);

    bool isPointwise() const override { return true; }
    void apply(QImage& layer, const KernelRegion& region) const override;

private:
    std::array<QRgb, 256> tones_;
    int intensity256_;
};

} // namespace fm
