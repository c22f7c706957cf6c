#include "platform/image/PointwiseChainKernel.h"

#include "platform/image/PixelBands.h"

#include <algorithm>

namespace fm::detail {

namespace {

// Strips of about this many bytes stay in the second-level cache between stages.
constexpr qsizetype kStripBytes = qsizetype(128) << 10;

void appendStages(std::vector<PointwiseChainKernel::KernelPtr>& out, const PointwiseChainKernel::KernelPtr& k)
{
    if (const auto* chain = dynamic_cast<const PointwiseChainKernel*>(k.get())) {
        out.insert(out.end(), chain->stages().begin(), chain->stages().end());
    } else {
        out.push_back(k);
    }
}

} // namespace

PointwiseChainKernel::KernelPtr PointwiseChainKernel::joined(const KernelPtr& first, const KernelPtr& then)
{
    std::vector<KernelPtr> stages;
    appendStages(stages, first);
    appendStages(stages, then);
    return KernelPtr(new PointwiseChainKernel(std::move(stages)));
}

QRectF PointwiseChainKernel::outputExtent(const QRectF& inputExtent) const
{
    QRectF extent = inputExtent;
    for (const KernelPtr& k : stages_) {
        extent = k->outputExtent(extent);
    }
    return extent;
}

void PointwiseChainKernel::apply(QImage& layer, const KernelRegion&) const
{
    if (layer.isNull()) {
        return;
    }
    const qsizetype stride = layer.bytesPerLine();
    const int rowsPerStrip = int(std::max<qsizetype>(1, kStripBytes / stride));
    uchar* bits = layer.bits(); // detached here, on the calling thread
    // Bands of rows on every core, strips within each band. A strip is smaller than a
    // band worth spreading, so the stages run on the thread that has it.
    forEachPixelBand(layer.height(), layer.width(), [&](int begin, int end) {
        for (int y = begin; y < end; y += rowsPerStrip) {
            const int rows = std::min(rowsPerStrip, end - y);
            // A view of the layer's rows, not a copy: the stages rewrite them in place.
            QImage strip(bits + y * stride, layer.width(), rows, stride, layer.format());
            for (const KernelPtr& k : stages_) {
                k->apply(strip, {QRect(), strip.rect()});
            }
        }
    });
}

} // namespace fm::detail
