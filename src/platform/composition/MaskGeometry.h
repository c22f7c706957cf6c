#pragma once
// MaskGeometry: what a layer's mask leaves visible at one moment, in the pixels of the
// surface being drawn: nothing, everything, a hard-edged path (used as an anti-aliased
// clip), or a soft-edged brush whose alpha is the coverage (used to cut the layer after
// drawing it on its own).
//
// Geometry: the mask's fractions are measured y-up on a reference rectangle (the frame,
// or the layer's own rectangle for "space": "layer") and carried to the surface by
// `toSurface`. Progress 0 always shows nothing and 1 everything, feather included, so
// a transition is exactly its first picture at Time 0 and its second at Time 1.
//
// A value type; any thread.

#include "platform/composition/CompositionModel.h"

#include <QBrush>
#include <QPainterPath>
#include <QTransform>

namespace fm::composition {

struct MaskGeometry {
    enum class Coverage { Nothing, Everything, Partial };

    Coverage coverage = Coverage::Everything;
    bool soft = false;
    QPainterPath path; // surface pixels; hard masks
    QBrush brush; // surface pixels; soft masks

    // reference: the rectangle the fractions refer to, in the pixels that toSurface maps.
    static MaskGeometry build(
        const MaskDesc& desc, const EvalScope& scope, const QRectF& reference, const QTransform& toSurface);
};

} // namespace fm::composition
