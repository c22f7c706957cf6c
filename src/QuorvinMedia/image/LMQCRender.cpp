/*
 * Holds a composition's renderer together with the last frame it drew. renderWithSize loads the
 * renderer before handing the object out, while an object built directly draws nothing until
 * loadRender() succeeds. Inputs are set next, then renderAtTime fills the frame that the snapshot
 * methods read.
 */
#include "QuorvinMedia/image/LMQCRender.h"

#include "QuorvinMedia/image/LMBitmapImage.h"

#include <cmath>

namespace {

int wholePixels(double v)
{
    // The range test comes before the cast, since converting NaN or a double too large for int is
    // undefined. 640.9 gives 640; 0.5, NaN and 1e6 give 0, which makes the size empty and
    // loadRender() fail.
    return std::isfinite(v) && v > 0 && v < 1e6 ? static_cast<int>(v) : 0;
}

} // namespace

std::shared_ptr<LMQCRender> LMQCRender::renderWithSize(
    const QSizeF& size, const std::shared_ptr<LMQCComposition>& composition)
{
    auto render = std::make_shared<LMQCRender>(size, composition);
    if (!render->loadRender()) {
        return nullptr;
    }
    return render;
}

LMQCRender::LMQCRender(const QSizeF& size, std::shared_ptr<LMQCComposition> composition)
    : render_size_(size)
    , pixelSize_(wholePixels(size.width()), wholePixels(size.height()))
    , composition_(std::move(composition))
{ }

bool LMQCRender::loadRender()
{
    // The old renderer and frame go first, so a failed reload leaves isValid() false and the
    // snapshots null instead of showing the previous picture.
    render_.reset();
    frame_ = QImage();
    if (!composition_ || pixelSize_.isEmpty()) {
        return false;
    }
    std::shared_ptr<const fm::Composition> composition = composition_->getComposition();
    if (!composition) {
        return false;
    }
    render_ = std::make_unique<fm::CompositionRenderer>(std::move(composition));
    return true;
}

bool LMQCRender::setValueForInputKey(const QVariant& value, const QString& key)
{
    return render_ && render_->setInput(key, value);
}

QVariant LMQCRender::valueForInputKey(const QString& key) const
{
    return render_ ? render_->input(key) : QVariant();
}

QVariant LMQCRender::valueForOutputKey(const QString& key) const
{
    return render_ ? render_->output(key) : QVariant();
}

bool LMQCRender::renderAtTime(double time, const QVariantMap&)
{
    if (!render_) {
        return false;
    }
    render_->setClock(time);
    // Rendered over the last frame's buffer; a snapshot still held elsewhere makes it
    // take a fresh one, so snapshots never change.
    return render_->renderInto(frame_, pixelSize_);
}

fm::EffectImage LMQCRender::snapshotCIImage() const
{
    return frame_.isNull() ? fm::EffectImage() : fm::EffectImage::fromImage(frame_);
}

std::shared_ptr<LMDataImage> LMQCRender::snapshotDataImage() const
{
    if (frame_.isNull()) {
        return nullptr;
    }
    return LMBitmapImage::getDataImageFromCGImage(frame_.convertToFormat(QImage::Format_ARGB32));
}
