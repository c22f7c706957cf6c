#pragma once
// GaussianBlurKernel: a Gaussian blur of standard deviation sigma (in pixels of the
// image it is applied to), approximated by three box blurs in each direction whose
// widths are chosen so that their combined variance equals sigma² (three boxes come
// within a few percent of a true Gaussian and cost the same for any radius).
//
// Outside its input the picture is transparent, so the blur fades the edges out and the
// output extent grows by the kernel's reach (the sum of the three box radii, about 3σ).
// Channels are premultiplied and averaged with rounding, so the result stays valid.
//
// Threads: immutable; any render thread may apply it.

#include "platform/image/ImageKernel.h"

#include <array>

namespace fm {

class GaussianBlurKernel final : public ImageKernel {
public:
    explicit GaussianBlurKernel(double sigma);

    // The three box radii (widths 2r + 1), for tests.
    const std::array<int, 3>& boxRadii() const { return radii_; }

    int margin() const override { return radii_[0] + radii_[1] + radii_[2]; }
    QRectF outputExtent(const QRectF& input) const override;
    void apply(QImage& layer, const KernelRegion& region) const override;

private:
    std::array<int, 3> radii_ {};
};

} // namespace fm
