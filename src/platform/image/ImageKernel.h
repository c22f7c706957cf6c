#pragma once
// ImageKernel: the pixel work behind a filter, run by the effect layer on a rendered
// patch of the filter's input.
//
// A filter that needs more than transforms, crops and compositing (colour changes, blur,
// sharpening, anything a later filter adds) describes its work as a kernel and wraps its
// input with EffectImage::applyingKernel. At render time the layer renders the input into
// a premultiplied ARGB32 patch ("layer"), hands it to apply(), and draws the result.
//
// - Pointwise kernels (isPointwise) see each pixel alone and do not care where it is; the
//   layer renders their input straight at output resolution, after any transform, which
//   is cheaper and gives the same result. Pointwise kernels in a row are joined into one
//   pass (PointwiseChainKernel), so apply() may be handed a band of a layer's rows.
// - Other kernels get their input rendered in their own coordinates, one pixel per unit,
//   with margin() extra pixels on every side; only the pixels at least margin() away
//   from the patch border are used afterwards. Pixels outside outputExtent() must stay
//   transparent.
//
// Threads: kernels are immutable once made and may be applied by several render threads
// at once. apply() must not fail; a kernel that cannot work leaves the layer unchanged.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>

namespace fm {

struct KernelRegion {
    // The y-up rectangle of the kernel's own coordinate space that the layer covers, one
    // pixel per unit; layer pixel (0, 0) is its top-left. Meaningless for pointwise
    // kernels, whose layer is in output pixels.
    QRect area;
    // The layer pixels (y-down) that lie inside the input's extent; outside it the layer
    // is transparent.
    QRect inputPixels;
};

class ImageKernel {
public:
    virtual ~ImageKernel() = default;

    virtual bool isPointwise() const { return false; }
    // Every output pixel keeps its input pixel's alpha (an opaque input stays opaque).
    virtual bool keepsAlpha() const { return false; }
    // Pixels of input needed on each side of an output pixel.
    virtual int margin() const { return 0; }
    // The extent of the output for an input of the given extent.
    virtual QRectF outputExtent(const QRectF& inputExtent) const { return inputExtent; }
    // Rewrites the layer (Format_ARGB32_Premultiplied). Pointwise kernels work in place
    // (the layer may be a view of a larger picture); others may instead hand back another
    // picture of the same size in `layer`.
    virtual void apply(QImage& layer, const KernelRegion& region) const = 0;
    // For a kernel whose output is transparent wherever its input is (its extent is the
    // input's): writes the result for an input that is `input`'s pixels alone into `out`,
    // with input pixel (0, 0) at `at` (the whole input must fit in `out`), reading the
    // input where it lies instead of from a layer of its own. The pixels written are those
    // apply() leaves over the input in a layer holding the input with transparent margins,
    // every one of them written (none blended with what `out` held there); the pixels of
    // `out` around them are left alone. `out` is written in place, without
    // detaching it (it may be the picture under a painter, which holds it unshared), and
    // must not share its pixels with `input`. False, `out` untouched, for a kernel that
    // does not work this way (the caller then takes the layer).
    virtual bool applyFrom(const QImage& input, QImage& out, QPoint at) const
    {
        Q_UNUSED(input);
        Q_UNUSED(out);
        Q_UNUSED(at);
        return false;
    }
};

} // namespace fm
