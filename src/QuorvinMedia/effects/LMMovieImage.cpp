#include "QuorvinMedia/effects/LMMovieImage.h"

#include "QuorvinMedia/effects/EffectManager.h"
#include "QuorvinMedia/effects/LMFFMovieEffector.h"
#include "QuorvinMedia/effects/LMFramePlacement.h"
#include "QuorvinMedia/effects/LMSubtitleRenderer.h"

#include <algorithm>
#include <cmath>

namespace {

// Settings within this of their neutral value add no filter.
constexpr float kNeutralTolerance = 0.001f;

bool awayFrom(float value, float neutral)
{
    return std::fabs(value - neutral) > kNeutralTolerance;
}

} // namespace

LMMovieImage::LMMovieImage()
    : cached_colorspace_image_(LMFFImage::imageWithFrame(nullptr))
{ }

QVariant LMMovieImage::valueForKey(const QString& key) const
{
    // A non-owning pointer: the effector lives only for this call.
    const LMFFMovieEffector effector(Ptr(Ptr(), const_cast<LMMovieImage*>(this)));
    return effector.valueForKey(key);
}

bool LMMovieImage::setValueForKey(const QString& key, const QVariant& value)
{
    LMFFMovieEffector effector(Ptr(Ptr(), this));
    return effector.setValueForKey(key, value);
}

// --- subtitle cache ---

fm::EffectImage LMMovieImage::subtitleImage() const
{
    return subtitleCache_.get().image;
}

void LMMovieImage::setSubtitleImage(const fm::EffectImage& image)
{
    subtitleCache_.update([&](SubtitleCache& c) { c.image = image; });
}

std::optional<QString> LMMovieImage::subtitleImageString() const
{
    return subtitleCache_.get().string;
}

void LMMovieImage::clearSubtitleCache()
{
    subtitleCache_.update([](SubtitleCache& c) {
        c.string.reset();
        c.image = fm::EffectImage();
        ++c.generation;
    });
}

quint64 LMMovieImage::subtitleGeneration() const
{
    return subtitleCache_.get().generation;
}

LMSubtitleText LMMovieImage::subtitleAttributedText(const Settings& s)
{
    return LMSubtitleRenderer::attributedText(
        s.subtitleCurrentString.value_or(QString()), s.subtitleColor, s.subtitleFont, s.subtitleShadow);
}

fm::EffectImage LMMovieImage::subtitleImageWithAttributedString(const LMSubtitleText& text) const
{
    const Settings s = settings();
    return LMSubtitleRenderer::imageWithAttributedString(
        text, s.outputSize, s.subtitlePosition, s.subtitleBackgroundColor, s.subtitleBackgroundRadius);
}

fm::EffectImage LMMovieImage::currentSubtitleImage() const
{
    // The generation is read before the settings: a style change that clears the cache
    // after this point cannot have its old-style rendering stored (see below).
    const quint64 generation = subtitleGeneration();
    return currentSubtitleImage(settings(), generation);
}

fm::EffectImage LMMovieImage::currentSubtitleImage(const Settings& s, quint64 generation) const
{
    const SubtitleCache cached = subtitleCache_.get();
    if (!s.subtitleCurrentString) {
        return cached.string ? fm::EffectImage() : cached.image;
    }
    const QString& text = *s.subtitleCurrentString;
    if (text.isEmpty()) {
        return {};
    }
    if (cached.generation == generation && cached.string == text) {
        return cached.image;
    }
    const fm::EffectImage rendered = LMSubtitleRenderer::place(
        LMSubtitleRenderer::imageWithAttributedString(subtitleAttributedText(s), s.outputSize,
            s.subtitlePosition, s.subtitleBackgroundColor, s.subtitleBackgroundRadius),
        s.outputSize, s.subtitlePosition);
    // Kept only if the cache was not cleared meanwhile: a clear means the style changed
    // after these settings were read, and this rendering is already out of date. A text
    // that gives no picture is remembered too, so it is not tried again every frame.
    subtitleCache_.update([&](SubtitleCache& c) {
        if (c.generation == generation) {
            c.string = text;
            c.image = rendered;
        }
    });
    return rendered;
}

// --- filters ---

QList<fm::EffectFilter> LMMovieImage::colorFilter(const Settings& s)
{
    QList<fm::EffectFilter> filters;
    if (awayFrom(s.saturation, 0.5f) || awayFrom(s.brightness, 0.5f) || awayFrom(s.contrast, 0.25f)) {
        fm::EffectFilter f = fm::EffectFilter::withName(QStringLiteral("CIColorControls"));
        f.setValue(QStringLiteral("inputSaturation"), 2 * s.saturation);
        f.setValue(QStringLiteral("inputBrightness"), 2 * (s.brightness - 0.5f));
        f.setValue(QStringLiteral("inputContrast"), 4 * s.contrast);
        filters.push_back(f);
    }
    if (awayFrom(s.hue, 0.5f)) {
        fm::EffectFilter f = fm::EffectFilter::withName(QStringLiteral("CIHueAdjust"));
        f.setValue(QStringLiteral("inputAngle"), (s.hue - 0.5f) * 6.28f);
        filters.push_back(f);
    }
    if (awayFrom(s.sharpness, 0.5f)) {
        fm::EffectFilter f = fm::EffectFilter::withName(QStringLiteral("CISharpenLuminance"));
        f.setValue(QStringLiteral("inputSharpness"), s.sharpness_scale_factor * (s.sharpness - 0.5f));
        filters.push_back(f);
    }
    return filters;
}

QList<fm::EffectFilter> LMMovieImage::effectFilter(const Settings& s)
{
    QList<fm::EffectFilter> filters = colorFilter(s);
    if (!s.effectName.isEmpty()) {
        const fm::EffectFilter effect = EffectManager::manager().filterWithName(s.effectName);
        if (!effect.isNull()) {
            filters.push_back(effect);
        }
    }
    return filters;
}

fm::EffectImage LMMovieImage::image(const fm::EffectImage& picture, const QList<fm::EffectFilter>& filters)
{
    return LMFramePlacement::applyEffectFilter(picture, filters);
}

// --- pipeline ---

fm::EffectImage LMMovieImage::currentEffectImage() const
{
    return applyEffectOnImage(currentCIImage());
}

QImage LMMovieImage::currentEffectQImage() const
{
    const fm::EffectImage picture = currentEffectImage();
    const QSizeF size = outputSize();
    if (picture.isNull() || !(size.width() >= 1) || !(size.height() >= 1)) {
        return {};
    }
    return picture.render(QRectF(QPointF(0, 0), size));
}

fm::EffectImage LMMovieImage::applyEffectOnImage(const fm::EffectImage& picture) const
{
    const quint64 generation = subtitleGeneration(); // before the settings: see currentSubtitleImage
    return applyEffect(picture, settings(), generation);
}

fm::EffectImage LMMovieImage::applyEffect(
    const fm::EffectImage& input, const Settings& s, quint64 generation) const
{
    if (input.isNull()) {
        return {};
    }
    const fm::EffectImage whole = s.mediaSubtitleImage.compositedOver(input);
    const QRectF extent = whole.extent();
    fm::EffectImage picture = LMFramePlacement::cropAndCentre(whole, s.cropRect);
    // The display size is that of the whole decoded picture: the cropped part is
    // stretched by the same factors.
    if (!extent.isEmpty() && s.displaySize.width() > 0 && s.displaySize.height() > 0) {
        picture = LMFramePlacement::scaleImage(picture,
            QSizeF(s.displaySize.width() / extent.width(), s.displaySize.height() / extent.height()));
    }
    picture = picture.transformed(LMFramePlacement::mirrorRotateTransform(s.rotate, s.hflip, s.vflip));
    // A negative size (an unset QSizeF is -1 x -1) is no frame at all, like a zero one.
    const QRectF output(0, 0, std::max(0.0, s.outputSize.width()), std::max(0.0, s.outputSize.height()));
    picture = LMFramePlacement::image(picture, s.zoomType, output);
    picture = image(picture, effectFilter(s));
    return LMFramePlacement::finishFrame(picture, s.watermark, currentSubtitleImage(s, generation), output);
}

bool LMMovieImage::hasEffects() const
{
    const Settings s = settings();
    return !s.watermark.isNull() || !subtitleImage().isNull() || !s.mediaSubtitleImage.isNull()
        || s.subtitleCurrentString.has_value() || s.rotate != 0 || s.hflip || s.vflip
        || !effectFilter(s).isEmpty();
}
