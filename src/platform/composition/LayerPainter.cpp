/*
 * Draws a composition's layer tree into a QImage through recursion. For a layer that shows, the
 * path runs from its content rectangle through its placement and mask to one of three routes:
 * straight onto the current surface, through a kept static picture, or through a scratch surface
 * that is filtered and blended back. Groups and repeats re-enter the same path for their children
 * with their own transform as the parent. Expressions read the shared state's variables, which a
 * repeat rewrites for each slot and puts back afterwards, so evaluation order matters. The text
 * layout measured for a layer is held by pointer until that same layer is drawn.
 */
#include "platform/composition/LayerPainter.h"

#include "platform/composition/MaskGeometry.h"
#include "platform/composition/SlotTimeline.h"
#include "platform/image/EffectImage.h"

#include <QDebug>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fm::composition {

namespace {

// How far an effect such as a blur may spread a layer beyond its own rectangle, as a
// share of the frame height.
constexpr double kEffectSpill = 0.05;
// A tilted layer whose corner comes this close to the eye (in camera distances) is not
// drawn: it would fill the frame with a few enlarged pixels.
constexpr double kNearestDepth = 0.05;

// Shoelace formula: the cross products of successive corners sum to twice the signed area, and
// fabs drops the winding direction. A 4 by 3 rectangle at the origin gives 0 + 12 + 12 + 0 = 24,
// hence 12. A closed polygon that repeats its first point gives the same result, as the extra edge
// adds zero.
double polygonArea(const QPolygonF& p)
{
    double a = 0;
    for (int i = 0; i < p.size(); ++i) {
        const QPointF& u = p[i];
        const QPointF& v = p[(i + 1) % p.size()];
        a += u.x() * v.y() - v.x() * u.y();
    }
    return std::fabs(a) / 2.0;
}

// Largest rectangle of the picture's proportions that fits in the box, centred. A 400 x 200
// picture in a 100 x 100 box becomes 100 x 50 with 25 free above and below. An empty picture or
// box gives an empty rectangle, which makes paintLayer skip the layer.
QRectF fitInside(const QSizeF& picture, const QRectF& box)
{
    if (picture.isEmpty() || box.isEmpty()) {
        return {};
    }
    const QSizeF fitted = picture.scaled(box.size(), Qt::KeepAspectRatio);
    return {box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
        fitted.height()};
}

QPainterPath roundedRect(const QRectF& r, double radius)
{
    QPainterPath p;
    if (radius > 0) {
        p.addRoundedRect(r, radius, radius);
    } else {
        p.addRect(r);
    }
    return p;
}

} // namespace

// The composition and the state are held by reference and must outlive the painter. The index of
// the time variable is looked up once here, so paintRepeat need not search by name.
LayerPainter::LayerPainter(const Composition& composition, RenderState& state, const QSize& frame)
    : composition_(composition)
    , state_(state)
    , frame_(frame)
    , timeIndex_(composition.variables().indexOf(QStringLiteral("Time")))
{ }

void LayerPainter::paint(QImage& target)
{
    // Slots are appended during the walk, so the list has to start empty for it to describe this
    // frame alone.
    state_.drawnSlots.clear();
    target.fill(composition_.background().value_or(QColor(Qt::transparent)));
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // One scale, taken from the widths, serves both axes, so the target needs the frame's
    // proportions. A 960 pixel wide target for a 1920 pixel frame gives 0.5, and the root
    // transform applies the same factor to the whole tree.
    const Surface surface {&painter, &target, target.width() / frame_.width(), 0};
    paintLayers(composition_.layers(), surface, QTransform::fromScale(surface.scale, surface.scale), 1.0);
}

// Turns a y-up fraction rectangle into y-down frame pixels: the top edge is what remains above y +
// height. With a frame 1000 high, y 0.75 and height 0.25 give top 0 and height 250, the upper
// quarter.
QRectF LayerPainter::fractionRect(const QRectF& f) const
{
    return {f.x() * frame_.width(), (1.0 - f.y() - f.height()) * frame_.height(), f.width() * frame_.width(),
        f.height() * frame_.height()};
}

// A slot image resolves only while paintRepeat has set slot_ and slotList_; outside a repeat, or
// with a slot beyond the list, the result is null and the layer draws nothing. An Image layer's
// port indexes the state directly and has to be a valid index.
std::shared_ptr<ImageSource> LayerPainter::sourceOf(const Layer& layer) const
{
    if (layer.source == Layer::Source::Image) {
        return state_.images[static_cast<size_t>(layer.imagePort)];
    }
    if (layer.source == Layer::Source::SlotImage && slotList_ >= 0) {
        const auto& list = state_.imageLists[static_cast<size_t>(slotList_)];
        return slot_ >= 0 && slot_ < static_cast<int>(list.size()) ? list[static_cast<size_t>(slot_)]
                                                                   : nullptr;
    }
    return nullptr;
}

void LayerPainter::paintLayers(
    const std::vector<Layer>& layers, const Surface& surface, const QTransform& parent, double opacity)
{
    for (const Layer& layer : layers) {
        paintLayer(layer, surface, parent, opacity);
    }
}

// An empty result tells paintLayer to skip the layer. For text, the layout is also left in *text,
// because measuring and drawing must use the same one. Groups and repeats use their own frame, so
// one with an empty frame hides its children too.
QRectF LayerPainter::contentRect(const Layer& layer, TextLayout* text) const
{
    const QRectF frame = fractionRect(layer.frame.rect(scope()));
    switch (layer.source) {
    case Layer::Source::Image:
    case Layer::Source::SlotImage: {
        const auto source = sourceOf(layer);
        if (!source) {
            return {};
        }
        // Only the proportions of the visible part matter here. With the other fit the frame is
        // kept whole, and paintImage trims the picture to it instead.
        return layer.fit == Fit::Fit ? fitInside(source->contentRect(frame_.toSize()).size(), frame) : frame;
    }
    case Layer::Source::Text: {
        const TextDesc& desc = *layer.text;
        const QString content
            = desc.contentPort >= 0 ? state_.strings[static_cast<size_t>(desc.contentPort)] : desc.literal;
        const QString family
            = desc.fontPort >= 0 ? state_.strings[static_cast<size_t>(desc.fontPort)] : desc.fontLiteral;
        if (content.trimmed().isEmpty()) {
            return {};
        }
        *text = TextPainter::layout(desc, scope(), content, family, QRectF(QPointF(0, 0), frame_));
        return text->bounds;
    }
    default:
        return frame;
    }
}

// Builds the map from the layer's frame pixels to surface pixels, turning about the anchor. An
// empty rect in the result means that the layer cannot be drawn at this moment, and callers must
// test it before using the transform.
LayerPainter::Placement LayerPainter::place(
    const Layer& layer, const QRectF& rect, const QTransform& parent) const
{
    Placement pl;
    pl.rect = rect;
    const EvalScope s = scope();
    const QPointF a = layer.anchor.point(s);
    // Anchor fractions count from the bottom left of the rectangle, so (0.5, 1) is the middle of
    // its top edge.
    const QPointF anchor(rect.left() + a.x() * rect.width(), rect.bottom() - a.y() * rect.height());
    const QPointF p = layer.position.point(s);
    // The move is a share of the frame, not of the layer, with y up: (0.1, 0.2) in a 1920 x 1080
    // frame goes 192 right and 216 up.
    const QPointF moved = anchor + QPointF(p.x() * frame_.width(), -p.y() * frame_.height());
    const QPointF scale = layer.scale.point(s);
    const double rotation = layer.rotation.scalar(s);
    const double tiltY = layer.rotationY.scalar(s);
    const double tiltX = layer.rotationX.scalar(s);
    QTransform flat;
    // Qt applies the later call to the points first, so scaling follows the layer's own axes and
    // the turn comes after it. The angle is negated because y points down: positive values turn
    // counterclockwise on screen.
    flat.rotate(-rotation);
    flat.scale(scale.x(), scale.y());
    if (tiltX == 0 && tiltY == 0) {
        QTransform t = flat * QTransform::fromTranslate(moved.x(), moved.y());
        // Read from left to right: the anchor goes to the origin, the flat transform acts there,
        // and the anchor lands at its moved position.
        t = QTransform::fromTranslate(-anchor.x(), -anchor.y()) * t;
        pl.toSurface = t * parent;
    } else {
        // The eye's distance is given in frame heights, so the look of a tilt does not depend on
        // the output size. The floor of 0.1 keeps the divisions below away from zero.
        const double distance = std::max(0.1, layer.perspective.scalar(s)) * frame_.height();
        const double ty = tiltY * std::numbers::pi / 180.0;
        const double tx = tiltX * std::numbers::pi / 180.0;
        QPolygonF from;
        QPolygonF to;
        for (const QPointF& corner :
            {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()}) {
            // Each corner is scaled and turned flat, then tilted about the vertical axis and after
            // that about the horizontal one. Positive z points away from the eye, so a positive
            // tiltY sends the right side back and a positive tiltX brings the lower edge forward.
            const QPointF v = flat.map(corner - anchor);
            const double x1 = v.x() * std::cos(ty);
            const double z1 = v.x() * std::sin(ty);
            const double y2 = v.y() * std::cos(tx) + z1 * std::sin(tx);
            const double z2 = z1 * std::cos(tx) - v.y() * std::sin(tx);
            if (distance + z2 < kNearestDepth * distance) {
                pl.rect = QRectF();
                return pl;
            }
            // Perspective division towards the moved anchor, which stays fixed. At a distance of
            // 1000, a corner 1000 further back is drawn at half its offset and one 500 nearer at
            // double. The depth test above limits the enlargement to 20 times.
            const double f = distance / (distance + z2);
            from << corner;
            to << moved + QPointF(x1 * f, y2 * f);
        }
        QTransform t;
        // The limit is half a square frame pixel, measured before the parent's scale. A quad this
        // thin has hardly any area to map onto, and quadToQuad itself reports failure when no
        // mapping exists.
        if (polygonArea(to) < 0.5 || !QTransform::quadToQuad(from, to, t)) {
            pl.rect = QRectF(); // edge on: nothing to see
            return pl;
        }
        pl.toSurface = t * parent;
    }
    // Tested on the combined transform, so a plain layer inside a turned group counts as skewed as
    // well.
    pl.skewed = pl.toSurface.type() > QTransform::TxScale;
    return pl;
}

// Decides whether the layer must be finished on its own surface before it meets what lies below.
// The opacity is the product of the layer's own and its parent's, so a fading parent can also
// force isolation.
bool LayerPainter::needsIsolation(const Layer& layer, double opacity, bool softMask) const
{
    if (softMask || !layer.effects.empty() || layer.resolution < 1.0) {
        return true;
    }
    const bool group = layer.source == Layer::Source::Group || layer.source == Layer::Source::Repeat;
    // The blend mode has to act on the finished group. Its children set their own modes when
    // painted, which would replace the group's.
    if (group && layer.blend != QPainter::CompositionMode_SourceOver) {
        return true;
    }
    if (opacity >= 1.0) {
        return false;
    }
    // Parts that overlap would show through each other when each is faded on its own.
    if (group) {
        // A group with a single child can hand the fade down to it, as nothing overlaps at this
        // level. A repeat may show several slots at once and is isolated whenever it fades.
        return layer.source == Layer::Source::Repeat || layer.children.size() > 1;
    }
    if (layer.source == Layer::Source::Text) {
        return layer.text->outlineWidth.isSet() || layer.text->shadowOffset.isSet()
            || layer.text->perCharacter();
    }
    // Shadow, border card and darkening are separate paints over the same pixels. A brightness
    // that varies counts even while it happens to be 1.
    return layer.shadow.has_value() || layer.border.has_value() || !layer.brightness.isConstant()
        || layer.brightness.scalar(scope()) != 1.0;
}

void LayerPainter::paintLayer(
    const Layer& layer, const Surface& surface, const QTransform& parent, double opacity)
{
    const EvalScope s = scope();
    if (layer.visible.scalar(s) <= 0) {
        return;
    }
    // Opacity multiplies down the tree: 0.5 inside a parent at 0.5 gives 0.25. The tests that
    // follow run from cheap to costly, so a hidden layer costs no text layout or mask.
    const double alpha = std::clamp(layer.opacity.scalar(s), 0.0, 1.0) * opacity;
    if (alpha <= 0) {
        return;
    }
    TextLayout text;
    const QRectF rect = contentRect(layer, &text);
    if (rect.isEmpty()) {
        return;
    }
    const Placement pl = place(layer, rect, parent);
    if (pl.rect.isEmpty()) {
        return;
    }
    MaskGeometry mask;
    if (layer.mask) {
        const bool local = layer.mask->layerSpace;
        // A mask in layer space follows the layer's rectangle and transform; otherwise it stays
        // fixed to the frame and ignores the layer's movement. Both kinds end up in pixels of the
        // current surface.
        mask = MaskGeometry::build(*layer.mask, s, local ? pl.rect : QRectF(QPointF(0, 0), frame_),
            local ? pl.toSurface : QTransform::fromScale(surface.scale, surface.scale));
        if (mask.coverage == MaskGeometry::Coverage::Nothing) {
            return;
        }
    }
    const bool partial = mask.coverage == MaskGeometry::Coverage::Partial;
    // Points at a local, so it holds only during this call. Children overwrite it with their own,
    // which does no harm because a group does not read it after painting them.
    currentText_ = &text;
    if (needsIsolation(layer, alpha, partial && mask.soft)) {
        paintIsolated(layer, surface, pl, alpha, mask);
        return;
    }
    QPainter& p = *surface.painter;
    // One picture is kept per layer, at the size of its surface. Nested surfaces can be smaller
    // through reduced resolution, so only the outermost one uses the cache.
    if (layer.cacheable && surface.depth == 0) {
        paintCached(layer, surface, pl);
        return;
    }
    p.save();
    // The mask path is in surface pixels, so the transform is cleared before clipping.
    // Intersecting keeps an enclosing group's clip in force, and the restore below removes this
    // one before the next sibling.
    if (partial) {
        p.setTransform(QTransform());
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(mask.path, Qt::IntersectClip);
    }
    p.setCompositionMode(layer.blend);
    paintContent(layer, surface, pl, alpha);
    p.restore();
}

// The key is the layer's address, so layers must stay where they are while the state is in use. A
// new entry is a null image whose size differs, so first use and a change of surface size both
// rebuild it; otherwise the stored pixels are reused without evaluating the content again.
void LayerPainter::paintCached(const Layer& layer, const Surface& surface, const Placement& pl)
{
    QImage& cached = state_.staticLayers[&layer];
    if (cached.size() != surface.image->size()) {
        cached = QImage(surface.image->size(), QImage::Format_ARGB32_Premultiplied);
        cached.fill(Qt::transparent);
        QPainter p(&cached);
        const Surface own {&p, &cached, surface.scale, surface.depth};
        paintContent(layer, own, pl, std::clamp(layer.opacity.scalar(scope()), 0.0, 1.0));
    }
    QPainter& p = *surface.painter;
    p.save();
    p.setTransform(QTransform());
    p.setOpacity(1.0);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(0, 0, cached);
    p.restore();
}

// Estimates which surface pixels the layer can touch, to keep isolated drawing small. Too small a
// result would cut off visible parts, so whatever paints outside the rectangle needs an allowance
// here.
QRect LayerPainter::surfaceBounds(const Layer& layer, const Placement& pl, const Surface& surface) const
{
    const QRect all = surface.image->rect();
    // Children and separately animated characters can move beyond the layer's rectangle, so the
    // whole surface is taken.
    if (layer.source == Layer::Source::Group || layer.source == Layer::Source::Repeat
        || (layer.source == Layer::Source::Text && layer.text->perCharacter())) {
        return all;
    }
    const EvalScope s = scope();
    QRectF r = pl.rect;
    if (layer.border) {
        const double w = std::max(0.0, layer.border->width.scalar(s)) * frame_.height();
        r.adjust(-w, -w, w, w);
    }
    if (layer.source == Layer::Source::Text && currentText_) {
        const double em = currentText_->em;
        r.adjust(-em, -em, em, em); // overhanging glyphs, outline, shadow
    }
    QRectF device = pl.toSurface.mapRect(r);
    if (layer.shadow) {
        // Has to match paintShadow: the offset is applied in surface pixels after the layer's
        // transform. With a height of 1000 and scale 0.5, an offset of (0.01, -0.02) moves the
        // shadow 5 right and 10 down.
        const QPointF o = layer.shadow->offset.point(s) * frame_.height() * surface.scale;
        const double m = ShadowCache::margin(std::max(0.0, layer.shadow->blur.scalar(s)) * frame_.height())
            * surface.scale;
        device = device.united(device.translated(o.x(), -o.y()).adjusted(-m, -m, m, m));
    }
    if (!layer.effects.empty()) {
        const double spill = kEffectSpill * frame_.height() * surface.scale;
        device.adjust(-spill, -spill, spill, spill);
    }
    return device.toAlignedRect().adjusted(-2, -2, 2, 2).intersected(all);
}

// Paints the content at full opacity on a scratch surface, then applies the soft mask, the effects
// and finally the fade, hard mask and blend in a single draw. Parts that overlap therefore fade as
// one picture.
void LayerPainter::paintIsolated(
    const Layer& layer, const Surface& surface, const Placement& pl, double opacity, const MaskGeometry& mask)
{
    const QRect bounds = surfaceBounds(layer, pl, surface);
    if (bounds.isEmpty()) {
        return;
    }
    const double k = layer.resolution;
    const QSize size(std::max(1, static_cast<int>(std::ceil(surface.image->width() * k))),
        std::max(1, static_cast<int>(std::ceil(surface.image->height() * k))));
    // The same area in scratch pixels, rounded outwards. At resolution 0.25, bounds of (100, 40,
    // 200, 120) become (25, 10, 50, 30), and the last draw divides by k to return to the original
    // place.
    const QRect subBounds = QRectF(bounds.x() * k, bounds.y() * k, bounds.width() * k, bounds.height() * k)
                                .toAlignedRect()
                                .intersected(QRect(QPoint(0, 0), size));
    // The depth selects the scratch image, so an isolated child asks for a different one than the
    // surface its parent is still painting on.
    QImage& image = state_.scratch.acquire(surface.depth + 1, size, subBounds);
    {
        // This painter lives in its own block because applyEffects opens another on the same
        // image, and an image can have only one active painter.
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipRect(subBounds);
        const Surface sub {&p, &image, surface.scale * k, surface.depth + 1};
        Placement subPl = pl;
        subPl.toSurface = pl.toSurface * QTransform::fromScale(k, k);
        paintContent(layer, sub, subPl, 1.0);
        if (mask.coverage == MaskGeometry::Coverage::Partial && mask.soft) {
            QBrush brush = mask.brush;
            // The brush was built in the outer surface's pixels and needs the same reduction as
            // the content. DestinationIn then multiplies what is already painted by the brush's
            // alpha.
            brush.setTransform(brush.transform() * QTransform::fromScale(k, k));
            p.setTransform(QTransform());
            p.setOpacity(1.0);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.fillRect(subBounds, brush);
        }
    }
    applyEffects(layer, image, subBounds);
    QPainter& p = *surface.painter;
    p.save();
    p.setTransform(QTransform());
    // A hard mask is clipped here, after the effects and at the outer surface's resolution, so a
    // blur or a reduced resolution does not soften its edge.
    if (mask.coverage == MaskGeometry::Coverage::Partial && !mask.soft) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(mask.path, Qt::IntersectClip);
    }
    p.setOpacity(opacity);
    p.setCompositionMode(layer.blend);
    p.drawImage(QRectF(subBounds.x() / k, subBounds.y() / k, subBounds.width() / k, subBounds.height() / k),
        image, QRectF(subBounds));
    p.restore();
}

// Runs the filters in order on a copy of the bounds, each taking the previous result. A filter
// that fails is skipped and logged once per composition and filter name; if the final render
// fails, the image stays unfiltered.
void LayerPainter::applyEffects(const Layer& layer, QImage& image, const QRect& bounds)
{
    if (layer.effects.empty()) {
        return;
    }
    const EvalScope s = scope();
    EffectImage picture = EffectImage::fromImage(image.copy(bounds));
    for (const EffectDesc& effect : layer.effects) {
        QVariantMap parameters;
        for (const auto& [key, value] : effect.numbers) {
            parameters.insert(key, value.scalar(s));
        }
        for (const auto& [key, value] : effect.colors) {
            parameters.insert(key, value.color(s));
        }
        const EffectImage filtered = picture.applyingFilter(effect.filter, parameters);
        if (filtered.isNull()) {
            const QString problem = composition_.sourceName() + u'/' + effect.filter;
            if (!state_.reportedProblems.contains(problem)) {
                state_.reportedProblems.insert(problem);
                qWarning().noquote() << composition_.sourceName() << ": the filter" << effect.filter
                                     << "failed; the layer is drawn without it";
            }
            continue;
        }
        picture = filtered;
    }
    const QImage out = picture.render(QRectF(0, 0, bounds.width(), bounds.height()), bounds.size());
    if (out.isNull()) {
        return;
    }
    QPainter p(&image);
    // Source mode replaces the pixels, alpha included. Normal blending would let the unfiltered
    // picture show through wherever the result is transparent.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(bounds.topLeft(), out);
}

// Draws the layer's own content with absolute transforms and opacity, not relative to the
// painter's current ones. Clip and blend mode are left as the caller set them. The shadow comes
// first, so that it lies underneath.
void LayerPainter::paintContent(
    const Layer& layer, const Surface& surface, const Placement& pl, double opacity)
{
    QPainter& p = *surface.painter;
    const EvalScope s = scope();
    const double radius = std::max(0.0, layer.cornerRadius.scalar(s)) * frame_.height();
    switch (layer.source) {
    case Layer::Source::Nothing:
        return;
    case Layer::Source::Color:
        p.setTransform(pl.toSurface);
        p.setOpacity(opacity);
        if (layer.shadow) {
            paintShadow(layer, surface, pl, pl.rect, radius);
        }
        p.setRenderHint(QPainter::Antialiasing, pl.skewed || radius > 0);
        p.fillPath(roundedRect(pl.rect, radius), layer.color.color(s));
        return;
    case Layer::Source::Gradient: {
        const GradientDesc& g = *layer.gradient;
        const QRectF& r = pl.rect;
        // Gradient points are fractions of the rectangle with y up: (0, 0) is bottom left and (1,
        // 1) top right. They yield frame pixels, so the gradient moves and tilts with the layer.
        auto at = [&](const QPointF& f) {
            return QPointF(r.left() + f.x() * r.width(), r.bottom() - f.y() * r.height());
        };
        QGradientStops stops;
        for (const auto& [pos, color] : g.stops) {
            stops.push_back({pos, color.color(s)});
        }
        QBrush brush;
        if (g.radial) {
            // The radius is a share of the longer side: 0.5 on 800 x 600 gives 400. The lower
            // limit avoids a radius of zero.
            QRadialGradient rg(
                at(g.from.point(s)), std::max(1e-3, g.radius.scalar(s)) * std::max(r.width(), r.height()));
            rg.setStops(stops);
            brush = QBrush(rg);
        } else {
            QLinearGradient lg(at(g.from.point(s)), at(g.to.point(s)));
            lg.setStops(stops);
            brush = QBrush(lg);
        }
        p.setTransform(pl.toSurface);
        p.setOpacity(opacity);
        if (layer.shadow) {
            paintShadow(layer, surface, pl, pl.rect, radius);
        }
        p.setRenderHint(QPainter::Antialiasing, pl.skewed || radius > 0);
        p.fillPath(roundedRect(pl.rect, radius), brush);
        return;
    }
    case Layer::Source::Image:
    case Layer::Source::SlotImage:
        paintImage(layer, surface, pl, opacity);
        return;
    case Layer::Source::Text:
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Relies on currentText_ being the layout that paintLayer obtained from contentRect for
        // this very layer.
        TextPainter::draw(p, *currentText_, *layer.text, state_.variables.data(), s, pl.toSurface, opacity);
        return;
    case Layer::Source::Group:
        paintLayers(layer.children, surface, pl.toSurface, opacity);
        return;
    case Layer::Source::Repeat:
        paintRepeat(layer, surface, pl.toSurface, opacity);
        return;
    }
}

void LayerPainter::paintShadow(
    const Layer& layer, const Surface& surface, const Placement& pl, const QRectF& card, double radius)
{
    const EvalScope s = scope();
    const double blur = std::max(0.0, layer.shadow->blur.scalar(s)) * frame_.height();
    const QColor color = layer.shadow->color.color(s);
    if (color.alpha() == 0) {
        return;
    }
    const double m = ShadowCache::margin(blur);
    const QImage& shadow
        // Measured at the surface's resolution, not the layer's momentary scale: a card that
        // zooms keeps the one shadow picture, stretched with it.
        = state_.shadows.shadow(
            card.size() * surface.scale, blur * surface.scale, radius * surface.scale, color);
    const QPointF o = layer.shadow->offset.point(s) * frame_.height() * surface.scale;
    QPainter& p = *surface.painter;
    // The offset is added after the layer's transform, so the shadow falls in the same direction
    // on the surface however the layer is turned. The y sign flips because offsets count upwards.
    p.setTransform(pl.toSurface * QTransform::fromTranslate(o.x(), -o.y()));
    p.drawImage(card.adjusted(-m, -m, m, m), shadow);
    // Callers go on to fill the card in layer coordinates, so the offset must be gone again.
    p.setTransform(pl.toSurface);
}

void LayerPainter::paintImage(const Layer& layer, const Surface& surface, const Placement& pl, double opacity)
{
    const auto source = sourceOf(layer);
    if (!source) {
        return;
    }
    QPainter& p = *surface.painter;
    const EvalScope s = scope();
    const QRectF& r = pl.rect;
    QRectF from = source->contentRect(frame_.toSize());
    if (layer.fit == Fit::Fill) {
        // The largest centred piece of the picture with the target's proportions. A 4000 x 3000
        // photo for a 1600 x 900 target gives 4000 x 2250, losing 375 at the top and at the
        // bottom.
        const QSizeF cover = r.size().scaled(from.size(), Qt::KeepAspectRatio);
        from = QRectF(from.center().x() - cover.width() / 2, from.center().y() - cover.height() / 2,
            cover.width(), cover.height());
    }
    QRectF target = r;
    if (layer.crop.isSet()) {
        const QRectF c = layer.crop.rect(s);
        target = QRectF(r.left() + c.x() * r.width(), r.bottom() - (c.y() + c.height()) * r.height(),
            c.width() * r.width(), c.height() * r.height())
                     .intersected(r);
        if (target.isEmpty()) {
            return;
        }
        // Picture pixels per frame pixel. Trimming the source by the same share as the target
        // keeps the picture in place at its size, so a changing crop uncovers it like a wipe. At
        // 4000 over 1600 the factor is 2.5, and a crop starting 400 in starts at picture pixel
        // 1000.
        const double sx = from.width() / r.width();
        const double sy = from.height() / r.height();
        from = QRectF(from.left() + (target.left() - r.left()) * sx,
            from.top() + (target.top() - r.top()) * sy, target.width() * sx, target.height() * sy);
    }
    const double radius = std::max(0.0, layer.cornerRadius.scalar(s)) * frame_.height();
    const double surfacePerFrame = surfaceScaleOf(pl);
    p.setOpacity(opacity);
    p.setTransform(pl.toSurface);
    const double bw = layer.border ? std::max(0.0, layer.border->width.scalar(s)) * frame_.height() : 0.0;
    if (layer.shadow) {
        // The shadow belongs to the card including its border. Adding the border's width to the
        // radius keeps outer and inner corners concentric, while square corners stay square.
        paintShadow(layer, surface, pl, target.adjusted(-bw, -bw, bw, bw), radius > 0 ? radius + bw : 0.0);
    }
    if (bw > 0) {
        // The card under the picture rather than a ring around it: far cheaper to fill, and
        // the same once the picture is on top (a fading card is drawn on its own surface,
        // so the card never shows through the picture).
        const QRectF card = target.adjusted(-bw, -bw, bw, bw);
        p.setRenderHint(QPainter::Antialiasing);
        if (radius > 0) {
            p.fillPath(roundedRect(card, radius + bw), layer.border->color.color(s));
        } else {
            p.fillRect(card, layer.border->color.color(s));
        }
    }
    p.setRenderHint(QPainter::Antialiasing, pl.skewed || radius > 0);
    double reduction = 1.0;
    // Surface pixels per picture pixel, which selects the reduced copy: 800 frame pixels at 0.5
    // for 4000 picture pixels give 0.1.
    const double scale = surfacePerFrame * target.width() / std::max(1e-9, from.width());
    ImageSource::Grade grade;
    grade.saturation = std::clamp(layer.saturation.scalar(s), 0.0, 1.0);
    grade.tint = layer.tint.isSet() ? layer.tint.color(s).rgb() : QColor(Qt::white).rgb();
    const QImage& picture = source->pictureForScale(scale, frame_.toSize(), &reduction, grade);
    // The source rectangle was worked out at full size and has to follow the chosen copy. With a
    // reduction of 0.25, a width of 4000 becomes 1000.
    const QRectF sampled(
        from.left() * reduction, from.top() * reduction, from.width() * reduction, from.height() * reduction);
    if (radius > 0) {
        p.save();
        p.setClipPath(roundedRect(target, radius), Qt::IntersectClip);
        p.drawImage(target, picture, sampled);
        p.restore();
    } else {
        p.drawImage(target, picture, sampled);
    }
    // Darkening as black laid over the picture: exact for the opaque photos it is meant for
    // (a fading layer is drawn on its own surface first, see needsIsolation).
    const double darken = 1.0 - std::clamp(layer.brightness.scalar(s), 0.0, 1.0);
    if (darken > 0) {
        p.setOpacity(opacity * darken);
        p.fillPath(roundedRect(target, radius), Qt::black);
    }
}

// Square root of the area ratio, an average when the axes differ or perspective varies: a 100 x 50
// rectangle covering 1250 surface pixels gives 0.5. The rectangle must not be empty, which
// paintLayer has checked.
double LayerPainter::surfaceScaleOf(const Placement& pl) const
{
    const QRectF& r = pl.rect;
    return std::sqrt(std::max(1e-12, polygonArea(pl.toSurface.map(QPolygonF(r))) / (r.width() * r.height())));
}

// Paints the children once for each slot visible now, with the slot variables set for it. The
// composition must have slot timing, as it is dereferenced unchecked. Without a time variable, the
// time counts as 0.
void LayerPainter::paintRepeat(
    const Layer& layer, const Surface& surface, const QTransform& toSurface, double opacity)
{
    const auto& list = state_.imageLists[static_cast<size_t>(layer.imagePort)];
    const SlotTimeline timeline(*composition_.slotTiming(), static_cast<int>(list.size()));
    const double time = timeIndex_ >= 0 ? var(timeIndex_) : 0.0;
    const int savedSlot = slot_;
    const int savedList = slotList_;
    // Saved as one block, so each slot variable must lie between kVarSlotIndex and kVarSlotLast.
    // Putting the block, slot_ and slotList_ back lets an enclosing repeat and later siblings see
    // their own values.
    double saved[kVarSlotLast - kVarSlotIndex + 1];
    std::copy_n(state_.variables.begin() + kVarSlotIndex, std::size(saved), saved);
    const int n = timeline.count();
    std::vector<int> visible = timeline.visibleSlots(time);
    // Later slots cover earlier ones; reversing puts the earlier ones on top.
    if (layer.reverse) {
        std::reverse(visible.begin(), visible.end());
    }
    for (int i : visible) {
        const double start = timeline.start(i);
        const double end = timeline.end(i);
        double* v = state_.variables.data();
        v[kVarSlotIndex] = i;
        v[kVarSlotCount] = n;
        v[kVarSlotDuration] = end - start;
        // For a slot from 2 to 6 at time 3, the duration is 4, progress 0.25, in 1 and out -3. A
        // slot without length has progress 0 instead of a division by zero, and progress is not
        // clamped.
        v[kVarSlotProgress] = end > start ? (time - start) / (end - start) : 0.0;
        v[kVarSlotIn] = time - start;
        v[kVarSlotOut] = time - end;
        v[kVarSlotStart] = start;
        v[kVarSlotEnd] = end;
        v[kVarSlotEnter] = timeline.timing().enter;
        v[kVarSlotExit] = timeline.timing().exit;
        v[kVarSlotFirst] = i == 0 ? 1.0 : 0.0;
        v[kVarSlotLast] = i == n - 1 ? 1.0 : 0.0;
        slot_ = i;
        slotList_ = layer.imagePort;
        state_.drawnSlots.push_back(i);
        paintLayers(layer.children, surface, toSurface, opacity);
    }
    std::copy_n(saved, std::size(saved), state_.variables.begin() + kVarSlotIndex);
    slot_ = savedSlot;
    slotList_ = savedList;
}

} // namespace fm::composition
