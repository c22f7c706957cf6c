/*
 * Paints a drawer's content or block while leaving the caller's painter state as it was. draw
 * sends content to drawWithImage, which saves the painter, clips it and picks the drawing call by
 * the variant's type; a block goes through drawWithBlock into the offscreen layer of
 * drawWithAlpha. A nested drawer re-enters the image path through a temporary drawer, and a depth
 * count passed along stops endless nesting.
 */
#include "QuorvinMedia/image/LMDrawer.h"

#include <QDebug>
#include <QPaintDevice>
#include <QPainter>

#include <exception>

namespace {

// Drawers nested deeper than this (a drawer that holds itself) draw nothing more.
constexpr int kMaxNesting = 32;

// Saves the painter's state and restores it however the scope is left.
class SavedState {
public:
    explicit SavedState(QPainter& painter)
        : painter_(painter)
    {
        painter_.save();
    }
    ~SavedState() { painter_.restore(); }
    // A copy would call restore a second time for one save.
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    QPainter& painter_;
};

// Joins the lambdas' call operators into one overload set, so std::visit picks the branch by the
// type held.
template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

std::shared_ptr<LMDrawer> LMDrawer::drawer()
{
    return std::make_shared<LMDrawer>();
}

// std::atomic has no copy constructor, so the values come through the getters, each read
// separately rather than as one snapshot.
LMDrawer::LMDrawer(const LMDrawer& other)
    : content_(other.content())
    , drawRect_(other.drawRect())
    , maskRect_(other.maskRect())
    , alpha_(other.alpha())
{ }

void LMDrawer::drawImage(QPainter& painter, const Content& content, const QRectF& rect)
{
    LMDrawer d;
    d.setDrawRect(rect);
    d.drawWithImage(painter, content);
}

void LMDrawer::draw(QPainter& painter) const
{
    // One copy is both tested and drawn, so a setContent from another thread cannot change the
    // type in between. A null shared pointer still counts as content: it draws nothing and the
    // block is not tried.
    const Content c = content();
    if (!std::holds_alternative<std::monostate>(c)) {
        drawWithImage(painter, c);
        return;
    }
    if (const DrawBlock block = drawBlock()) {
        drawWithBlock(painter, block);
    }
}

void LMDrawer::drawWithImage(QPainter& painter, const Content& content) const
{
    drawWithImage(painter, content, 0);
}

void LMDrawer::drawWithImage(QPainter& painter, const Content& content, int depth) const
{
    // Declared outside the try, so the clip is undone after a caught exception as well.
    const SavedState saved(painter);
    try {
        applyClipMask(painter);
        drawWithImageHelper(painter, content, depth);
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    } catch (...) {
        qWarning("%s", "unknown exception while drawing");
    }
}

void LMDrawer::drawWithImageHelper(QPainter& painter, const Content& content, int depth) const
{
    const QRectF r = drawRect();
    const double a = alpha();
    std::visit(Overloaded {
                   [](const std::monostate&) {},
                   [&](const QImage& image) { LMBitmapImage::drawImage(painter, image, r, a); },
                   [&](const fm::EffectImage& image) { LMBitmapImage::drawImage(painter, image, r, a); },
                   [&](const std::shared_ptr<const LMDataImage>& image) {
                       if (image) {
                           LMBitmapImage::drawImage(painter, *image, r, a);
                       }
                   },
                   [&](const std::shared_ptr<const LMBitmapImage>& image) {
                       if (image) {
                           LMBitmapImage::drawImage(painter, *image, r, a);
                       }
                   },
                   [&](const std::shared_ptr<const LMDrawer>& inner) {
                       // The outermost call has depth 0, so a drawer holding itself recurses until
                       // depth 32 and returns there.
                       if (!inner || depth >= kMaxNesting) {
                           return;
                       }
                       // The product of the opacities goes into a temporary because the inner
                       // drawer is shared and const: 0.5 inside 0.5 draws at 0.25. Only the inner
                       // content is passed on, so an inner drawer that has just a block draws
                       // nothing.
                       LMDrawer nested;
                       nested.setAlpha(inner->alpha() * a);
                       nested.setDrawRect(inner->drawRect());
                       nested.setMaskRect(inner->maskRect());
                       nested.drawWithImage(painter, inner->content(), depth + 1);
                   },
               },
        content);
}

void LMDrawer::drawWithBlock(QPainter& painter, const DrawBlock& block) const
{
    // The mask is set on the layer's painter, whose transform matches the outer one apart from a
    // shift, so the same logical rectangle fits.
    drawWithAlpha(painter, alpha(), drawRect(), [this, &block](QPainter& layer) {
        const SavedState saved(layer);
        applyClipMask(layer);
        block(layer);
    });
}

void LMDrawer::drawWithAlpha(QPainter& painter, double alpha, const QRectF& rect, const DrawBlock& block)
{
    if (!block || !painter.isActive() || !painter.device()) {
        return;
    }
    const QPaintDevice& device = *painter.device();
    const qreal ratio = device.devicePixelRatioF();
    const QRect bounds(0, 0, qRound(device.width() * ratio), qRound(device.height() * ratio));
    // Rounds outward to keep partly covered edge pixels: 10.4 to 20.6 becomes 10 to 21. Cutting to
    // the device bounds limits the layer's size however large the rectangle is.
    const QRect area = painter.deviceTransform().mapRect(rect).toAlignedRect() & bounds;
    if (area.isEmpty()) {
        return;
    }
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) {
        qWarning("draw layer empty");
        return;
    }
    // A new QImage has uninitialised pixels, which would show wherever the block does not paint.
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHints(painter.renderHints());
        // The shift comes after the device transform, so with area at (30, 40) device pixel (30,
        // 40) lands on layer pixel (0, 0).
        p.setTransform(painter.deviceTransform() * QTransform::fromTranslate(-area.x(), -area.y()));
        try {
            block(p);
        } catch (const std::exception& e) {
            qWarning("draw text %s %s", "drawWithAlpha", e.what());
        } catch (...) {
            qWarning("draw text %s %s", "drawWithAlpha", "unknown exception");
        }
    }
    // Set only after painting, since the device transform used above already includes the ratio.
    // resetTransform keeps that scaling on the painter, so the position is divided by it: pixel 30
    // at ratio 2 is given as 15.
    layer.setDevicePixelRatio(ratio);
    painter.save();
    painter.resetTransform();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Multiplies the opacity the painter already has, so a caller's own fade is kept.
    painter.setOpacity(painter.opacity() * alpha);
    painter.drawImage(QPointF(area.topLeft()) / ratio, layer);
    painter.restore();
}

void LMDrawer::applyClipMask(QPainter& painter) const
{
    const QRectF mask = maskRect();
    if (mask.width() > 0.1 && mask.height() > 0.1) {
        // Intersecting can only narrow an existing clip, so an outer drawer's mask still holds for
        // the drawers nested in it.
        painter.setClipRect(mask, Qt::IntersectClip);
    }
}
