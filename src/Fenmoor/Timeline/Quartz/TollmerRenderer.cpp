/*
 * Wraps a composition renderer with a fixed pixel size, a kept last frame and an optional
 * sharpening pass. Inputs are set first, a render then fills the frame, and snapshots and outputs
 * are read after it. Sharpening is separate: it works on a picture the caller hands in, not on the
 * kept frame.
 */
#include "Fenmoor/Timeline/Quartz/TollmerRenderer.h"

#include "platform/image/FilterRegistry.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

const char* const kSharpenFilter = "CISharpenLuminance";
// Below this a side is not a size: the renderer would have nothing to draw into.
constexpr double kSmallestSide = 0.01;

} // namespace

std::unique_ptr<TollmerRenderer> TollmerRenderer::initOffScreenWithSize(
    const QSizeF& size, std::shared_ptr<const fm::Composition> composition)
{
    // Written as a negated >= so that NaN, which fails every comparison, is refused as well.
    if (!(size.width() >= kSmallestSide) || !(size.height() >= kSmallestSide)) {
        qWarning("Invilidate Size");
        return nullptr;
    }
    if (!composition) {
        return nullptr;
    }
    // A fractional size still needs whole pixels, at least one each way.
    const QSize pixels(std::max(1, static_cast<int>(std::lround(std::min(size.width(), 32767.0)))),
        std::max(1, static_cast<int>(std::lround(std::min(size.height(), 32767.0)))));
    return std::unique_ptr<TollmerRenderer>(new TollmerRenderer(pixels, std::move(composition)));
}

TollmerRenderer::TollmerRenderer(const QSize& size, std::shared_ptr<const fm::Composition> composition)
    : renderer_(std::move(composition))
    , size_(size)
{
    // When the registry has no such filter the map stays empty, and sharpening still hands over
    // its own strength.
    if (const auto filter = fm::FilterRegistry::shared().find(QLatin1String(kSharpenFilter))) {
        oSharpenFilter_ = filter->defaults;
    }
}

bool TollmerRenderer::setValue(const QVariant& value, const QString& inputKey)
{
    return renderer_.setInput(inputKey, value);
}

QVariant TollmerRenderer::valueForInputKey(const QString& inputKey) const
{
    return renderer_.input(inputKey);
}

QVariant TollmerRenderer::valueForOutputKey(const QString& outputKey) const
{
    return renderer_.output(outputKey);
}

bool TollmerRenderer::renderAtTime(double time)
{
    // The clock must be set before rendering, as the frame is drawn for the time it holds.
    renderer_.setClock(time);
    return renderer_.renderInto(frame_, size_);
}

fm::EffectImage TollmerRenderer::sharpenImageOn(const fm::EffectImage& image) const
{
    if (!bBeSharpen_ || image.isNull()) {
        return {};
    }
    // Works on a copy, so the stored defaults stay as fetched and a changed sharpness takes effect
    // at the next call.
    QVariantMap parameters = oSharpenFilter_;
    parameters.insert(QStringLiteral("inputSharpness"), dSharpeness_);
    const fm::EffectImage sharpened = image.applyingFilter(QLatin1String(kSharpenFilter), parameters);
    // Without the filter the picture is still the picture: better unsharpened than gone.
    return sharpened.isNull() ? image : sharpened;
}
