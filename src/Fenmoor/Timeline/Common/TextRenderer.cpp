/*
 * Feeds a title's text, timing and position into the input ports of a composition and reads the
 * drawn frame back as an image. setupWith fills the ports that stay constant over the clip, and a
 * snapshot then changes just "Time". Values stay in the ports between calls, so setupWith comes
 * before the first snapshot and again after the clip changes.
 */
#include "Fenmoor/Timeline/Common/TextRenderer.h"

#include <algorithm>
#include <cmath>

namespace {

double spanOrZero(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

} // namespace

std::unique_ptr<TextRenderer> TextRenderer::withRenderer(std::unique_ptr<TollmerRenderer> renderer)
{
    if (!renderer) {
        return nullptr;
    }
    return std::make_unique<TextRenderer>(std::move(renderer));
}

TextRenderer::TextRenderer(std::unique_ptr<TollmerRenderer> renderer)
    : renderer_(std::move(renderer))
{
    // Used unchecked, so the pointer must not be null; withRenderer turns null away first.
    renderer_->setBBeSharpen(false);
}

std::pair<double, double> TextRenderer::moveFractions(double moveIn, double moveOut, double duration)
{
    if (!std::isfinite(duration) || duration <= 0) {
        return {1.0, 1.0};
    }
    const double in = std::min(1.0, spanOrZero(moveIn) / duration);
    // MoveOut may not precede MoveIn: 3 s in and 2 s out of a 4 s clip give 0.75 and 0.5, and the
    // latter is raised to 0.75.
    const double out = std::max(in, 1.0 - spanOrZero(moveOut) / duration);
    return {in, out};
}

void TextRenderer::setupWith(const TextLineItem& item, int32_t /*type*/)
{
    if (const auto text = item.oTextItem()) {
        renderer_->setValue(text->strContent(), QStringLiteral("Content"));
        renderer_->setValue(text->strFontName(), QStringLiteral("FontName"));
        renderer_->setValue(text->dFontSize(), QStringLiteral("FontSize"));
        renderer_->setValue(text->clFontColor(), QStringLiteral("FontColor"));
    }
    const auto templ = item.oTemplateItem();
    // Without a template the zero duration yields (1, 1).
    const auto [moveIn, moveOut] = templ
        ? moveFractions(templ->dMoveInDuration(), templ->dMoveOutDuration(), templ->dDuration())
        : moveFractions(0, 0, 0);
    renderer_->setValue(moveIn, QStringLiteral("MoveIn"));
    renderer_->setValue(moveOut, QStringLiteral("MoveOut"));
    renderer_->setValue(item.dPositionX(), QStringLiteral("X"));
    renderer_->setValue(item.dPositionY(), QStringLiteral("Y"));
}

void TextRenderer::clear()
{
    for (const char* key :
        {"Time", "Content", "FontName", "FontSize", "FontColor", "MoveIn", "MoveOut", "X", "Y"}) {
        renderer_->setValue(QVariant(), QLatin1String(key));
    }
}

fm::EffectImage TextRenderer::snapshotCIImageAtTime(double ratio)
{
    renderer_->setValue(ratio, QStringLiteral("Time"));
    // The animation follows the "Time" port set above, hence the fixed composition time 0.
    if (!renderer_->renderAtTime(0.0)) {
        return {};
    }
    const QImage frame = renderer_->snapshotImage();
    return frame.isNull() ? fm::EffectImage() : fm::EffectImage::fromImage(frame);
}
