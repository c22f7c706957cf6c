/*
 * Wraps a composition renderer and turns typed calls into values on its named input ports.
 * Background and slot pictures stay set between snapshots, so a caller updates them only on
 * change, while each snapshot sets the time itself.
 */
#include "Fenmoor/Timeline/Common/SlideshowRenderer.h"

std::unique_ptr<SlideshowRenderer> SlideshowRenderer::withRenderer(std::unique_ptr<TollmerRenderer> renderer)
{
    // The constructor does not check its argument and the methods dereference it, so null is
    // stopped here.
    if (!renderer) {
        return nullptr;
    }
    return std::make_unique<SlideshowRenderer>(std::move(renderer));
}

SlideshowRenderer::SlideshowRenderer(std::unique_ptr<TollmerRenderer> renderer)
    : renderer_(std::move(renderer))
{ }

bool SlideshowRenderer::setValue(const QVariant& value, const QString& inputKey)
{
    return renderer_->setValue(value, inputKey);
}

void SlideshowRenderer::updateBackground(const QImage& image)
{
    // An invalid QVariant empties the port instead of passing on a null image.
    setValue(image.isNull() ? QVariant() : QVariant(image), QStringLiteral("BackgroundImage"));
}

void SlideshowRenderer::updateImages(const QVariantList& slotImages)
{
    setValue(slotImages, QStringLiteral("Images"));
}

void SlideshowRenderer::clear()
{
    for (const char* key : {"Time", "BackgroundImage", "Images"}) {
        setValue(QVariant(), QLatin1String(key));
    }
}

fm::EffectImage SlideshowRenderer::snapshotCIImageAtTime(double seconds)
{
    setValue(seconds, QStringLiteral("Time"));
    // The theme's time was given through the port, hence the constant 0.
    if (!renderer_->renderAtTime(0.0)) {
        return {};
    }
    const QImage frame = renderer_->snapshotImage();
    if (frame.isNull()) {
        return {};
    }
    const fm::EffectImage image = fm::EffectImage::fromImage(frame);
    const fm::EffectImage sharpened = renderer_->sharpenImageOn(image);
    return sharpened.isNull() ? image : sharpened;
}
