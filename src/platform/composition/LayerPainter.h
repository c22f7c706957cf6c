#pragma once
// LayerPainter: one frame of a composition drawn onto a surface. It walks the layer tree,
// evaluates each layer's properties, places it (frame, fit, anchor, move, scale, turn,
// tilt in perspective), and draws it directly when it can, or on its own surface first
// when it needs one (soft mask, effects, reduced resolution, a group faded as a whole).
//
// Coordinates: layers are laid out in frame pixels (the output size, y down, derived from
// the file's y-up fractions); a surface at resolution s maps them by a scale of s.
//
// Threads: one frame, one thread; made per frame over the renderer's state.

#include "platform/composition/Composition.h"
#include "platform/composition/MaskGeometry.h"
#include "platform/composition/RenderState.h"
#include "platform/composition/TextPainter.h"

#include <QImage>
#include <QPainter>

namespace fm::composition {

class LayerPainter {
public:
    LayerPainter(const Composition& composition, RenderState& state, const QSize& frame);

    void paint(QImage& target);

private:
    struct Surface {
        QPainter* painter;
        QImage* image;
        double scale; // surface pixels per frame pixel
        int depth; // nesting level of isolated surfaces
    };
    struct Placement {
        QRectF rect; // frame pixels
        QTransform toSurface; // frame pixels of the layer -> surface pixels
        bool skewed = false; // turned or tilted: edges need anti-aliasing
    };

    EvalScope scope() const { return {state_.variables.data(), &state_.colors}; }
    double var(int index) const { return state_.variables[static_cast<size_t>(index)]; }

    void paintLayers(
        const std::vector<Layer>& layers, const Surface& surface, const QTransform& parent, double opacity);
    void paintLayer(const Layer& layer, const Surface& surface, const QTransform& parent, double opacity);
    void paintRepeat(const Layer& layer, const Surface& surface, const QTransform& toSurface, double opacity);
    void paintContent(const Layer& layer, const Surface& surface, const Placement& placement, double opacity);
    void paintImage(const Layer& layer, const Surface& surface, const Placement& placement, double opacity);
    // A soft shadow under the rectangle `card` (frame pixels of the layer).
    void paintShadow(const Layer& layer, const Surface& surface, const Placement& placement,
        const QRectF& card, double radius);
    // Surface pixels per frame pixel of the layer, on average over its rectangle.
    double surfaceScaleOf(const Placement& placement) const;
    void paintIsolated(const Layer& layer, const Surface& surface, const Placement& placement, double opacity,
        const MaskGeometry& mask);
    void paintCached(const Layer& layer, const Surface& surface, const Placement& placement);
    void applyEffects(const Layer& layer, QImage& image, const QRect& bounds);

    std::shared_ptr<ImageSource> sourceOf(const Layer& layer) const;
    QRectF fractionRect(const QRectF& f) const;
    // Where the layer's content lies, before its own transform: the frame, the fitted
    // picture, or the text block.
    QRectF contentRect(const Layer& layer, TextLayout* text) const;
    Placement place(const Layer& layer, const QRectF& rect, const QTransform& parent) const;
    QRect surfaceBounds(const Layer& layer, const Placement& placement, const Surface& surface) const;
    bool needsIsolation(const Layer& layer, double opacity, bool softMask) const;

    const Composition& composition_;
    RenderState& state_;
    QSizeF frame_;
    int timeIndex_; // the "Time" port's variable, or -1
    // The photo slot being drawn inside a repeat, with its list.
    int slot_ = -1;
    int slotList_ = -1;
    const TextLayout* currentText_ = nullptr; // the text layer being drawn
};

} // namespace fm::composition
