#pragma once
// PointwiseChainKernel: pointwise kernels applied one after the other in one pass over
// the layer.
//
// Filters in a row that each work pixel by pixel (colour controls, then hue, then a
// tint) would each render their input into a layer of their own and copy it onward.
// EffectImage::applyingKernel joins them into one chain instead: one layer, and the
// stages run strip by strip, each strip still in the cache when the next stage reads it.
// Every stage sees exactly what it would have seen alone, so the result is the same.
//
// Threads: immutable; any render thread may apply it.

#include "platform/image/ImageKernel.h"

#include <memory>
#include <vector>

namespace fm::detail {

class PointwiseChainKernel final : public ImageKernel {
public:
    using KernelPtr = std::shared_ptr<const ImageKernel>;

    // `first`, then `then`: both pointwise. A chain on either side is taken apart, so
    // chains never nest.
    static KernelPtr joined(const KernelPtr& first, const KernelPtr& then);

    const std::vector<KernelPtr>& stages() const { return stages_; }

    bool isPointwise() const override { return true; }
    QRectF outputExtent(const QRectF& inputExtent) const override;
    void apply(QImage& layer, const KernelRegion& region) const override;

private:
    explicit PointwiseChainKernel(std::vector<KernelPtr> stages)
        : stages_(std::move(stages))
    { }

    std::vector<KernelPtr> stages_;
};

} // namespace fm::detail
