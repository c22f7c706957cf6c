/*
 * Draws the change from one picture to the next by filling a composition's input ports and reading
 * back the rendered frame. The pictures go in first, through setupImages or the single updates,
 * and stay in the ports while snapshots vary "Time". Port writes go through setValue, which
 * tolerates a missing inner renderer, so setup and clearing work without one. The plain-image
 * snapshot is built on the effect-image one.
 */
#include "Fenmoor/Timeline/Common/TransitionRenderer.h"

namespace {

QVariant pictureValue(const fm::EffectImage& image)
{
    // A null picture becomes an invalid QVariant, which stands for an empty port, rather than a
    // variant wrapping a null image.
    return image.isNull() ? QVariant() : QVariant::fromValue(image);
}

} // namespace

std::unique_ptr<TransitionRenderer> TransitionRenderer::initOffScreenWithSize(
    const QSizeF& size, std::shared_ptr<const fm::Composition> composition)
{
    return withRenderer(TollmerRenderer::initOffScreenWithSize(size, std::move(composition)));
}

std::unique_ptr<TransitionRenderer> TransitionRenderer::withRenderer(
    std::unique_ptr<TollmerRenderer> renderer)
{
    if (!renderer) {
        return nullptr;
    }
    return std::make_unique<TransitionRenderer>(std::move(renderer));
}

TransitionRenderer::TransitionRenderer(std::unique_ptr<TollmerRenderer> renderer)
    : renderer_(std::move(renderer))
{ }

TransitionRenderer::~TransitionRenderer()
{
    // Runs while renderer_ still exists, since members are destroyed after this body; the ports
    // let go of their pictures first.
    clear();
}

bool TransitionRenderer::setValue(const QVariant& value, const QString& inputKey)
{
    return renderer_ && renderer_->setValue(value, inputKey);
}

void TransitionRenderer::updateBackground(const fm::EffectImage& image)
{
    setValue(pictureValue(image), QStringLiteral("BackgroundImage"));
}

void TransitionRenderer::updateImageA(const fm::EffectImage& image)
{
    setValue(pictureValue(image), QStringLiteral("ImageA"));
}

void TransitionRenderer::updateImageB(const fm::EffectImage& image)
{
    setValue(pictureValue(image), QStringLiteral("ImageB"));
}

void TransitionRenderer::setupImages(
    const fm::EffectImage& background, const fm::EffectImage& outgoing, const fm::EffectImage& incoming)
{
    updateBackground(background);
    if (outgoing.isNull()) {
        const QRectF extent = incoming.isNull() ? QRectF() : incoming.extent();
        updateImageA(fm::EffectImage::constantColor(Qt::black).cropped(extent));
    } else {
        updateImageA(outgoing);
    }
    updateImageB(incoming);
}

void TransitionRenderer::clear()
{
    for (const char* key : {"Time", "BackgroundImage", "ImageA", "ImageB"}) {
        setValue(QVariant(), QLatin1String(key));
    }
}

fm::EffectImage TransitionRenderer::snapshotCIImageAtTime(double ratio)
{
    if (!renderer_) {
        return {};
    }
    setValue(ratio, QStringLiteral("Time"));
    // "Time" has to be set before this call, as the ratio reaches the composition through that
    // port and not through the render time.
    if (!renderer_->renderAtTime(0.0)) {
        return {};
    }
    return snapshotCIImage();
}

fm::EffectImage TransitionRenderer::snapshotCIImage() const
{
    if (!renderer_) {
        return {};
    }
    // Reads what the inner renderer drew last, without rendering again or touching "Time".
    const QImage frame = renderer_->snapshotImage();
    return frame.isNull() ? fm::EffectImage() : fm::EffectImage::fromImage(frame);
}

QImage TransitionRenderer::snapshotImageAtTime(double ratio)
{
    const fm::EffectImage image = snapshotCIImageAtTime(ratio);
    if (image.isNull()) {
        return {};
    }
    const QRectF extent = image.extent();
    // toSize rounds to whole pixels, so a width of 1279.6 gives 1280.
    return image.render(extent, extent.size().toSize());
}
