#pragma once
// LMDrawer: draws one piece of content into a rectangle of a painter, at an opacity and
// with an optional clip rectangle. The content is an image of any engine kind (QImage,
// an effect-layer image, LMDataImage, LMBitmapImage) or another drawer; without one, a
// drawing block. Images are scaled smoothly into the rectangle, as
// LMBitmapImage::drawImage places them.
//
// A nested drawer draws its own content at its own rectangle and clip, at its opacity
// times the outer one (the outer rectangle is not used). A block is drawn into an
// offscreen premultiplied layer over the rectangle (in device pixels), which is then laid
// over the painter faded by the opacity: overlapping strokes of one block fade as one
// picture. The clip applies only when both of its sides are above 0.1.
//
// Threads: the properties may be set from any thread (Guarded values and an atomic);
// drawing happens on the thread that owns the painter.
// Failure: an exception thrown while drawing (by a block, say) is caught and logged;
// the painter's state is restored and drawing goes on. Nothing to draw draws nothing.

#include "QuorvinMedia/image/LMBitmapImage.h"
#include "QuorvinMedia/image/LMDataImage.h"
#include "platform/foundation/Guarded.h"
#include "platform/image/EffectImage.h"

#include <QImage>
#include <QRectF>

#include <atomic>
#include <functional>
#include <memory>
#include <variant>

class QPainter;
class LMDrawer;

class LMDrawer {
public:
    using DrawBlock = std::function<void(QPainter& painter)>;
    using Content = std::variant<std::monostate, QImage, fm::EffectImage, std::shared_ptr<const LMDataImage>,
        std::shared_ptr<const LMBitmapImage>, std::shared_ptr<const LMDrawer>>;

    // A drawer at full opacity.
    static std::shared_ptr<LMDrawer> drawer();
    // Draws the content into the rectangle at full opacity.
    static void drawImage(QPainter& painter, const Content& content, const QRectF& rect);
    // Runs the block into a layer over `rect` and lays the layer over the painter at
    // `alpha`.
    static void drawWithAlpha(QPainter& painter, double alpha, const QRectF& rect, const DrawBlock& block);

    LMDrawer() = default;
    LMDrawer(const LMDrawer& other);
    // The same opacity, rectangles and content; the block is not copied.
    std::shared_ptr<LMDrawer> copy() const { return std::make_shared<LMDrawer>(*this); }

    Content content() const { return content_.get(); }
    void setContent(Content content) { content_.set(std::move(content)); }
    DrawBlock drawBlock() const { return drawBlock_.get(); }
    void setDrawBlock(DrawBlock block) { drawBlock_.set(std::move(block)); }
    QRectF drawRect() const { return drawRect_.get(); }
    void setDrawRect(const QRectF& r) { drawRect_.set(r); }
    QRectF maskRect() const { return maskRect_.get(); }
    void setMaskRect(const QRectF& r) { maskRect_.set(r); }
    double alpha() const { return alpha_.load(); }
    void setAlpha(double a) { alpha_.store(a); }

    // The content, else the block, else nothing.
    void draw(QPainter& painter) const;
    void drawWithImage(QPainter& painter, const Content& content) const;
    void drawWithBlock(QPainter& painter, const DrawBlock& block) const;
    void applyClipMask(QPainter& painter) const;

private:
    void drawWithImageHelper(QPainter& painter, const Content& content, int depth) const;
    void drawWithImage(QPainter& painter, const Content& content, int depth) const;

    fm::Guarded<Content> content_;
    fm::Guarded<DrawBlock> drawBlock_;
    fm::Guarded<QRectF> drawRect_;
    fm::Guarded<QRectF> maskRect_;
    std::atomic<double> alpha_ {1.0};
};
