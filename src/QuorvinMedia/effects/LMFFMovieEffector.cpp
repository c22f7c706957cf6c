/*
 * Passes picture settings through to a shared movie image and judges whether that image's pipeline
 * would alter a frame. Keyed access goes through one static table of getter and setter pairs, so a
 * restored value takes the same path as a direct call, including any clearing of the subtitle
 * cache. Crop and output size also travel as text, converted on the way in and out. The judgement
 * works on one copy of the settings and gives up at the first test that finds an edit.
 */
#include "QuorvinMedia/effects/LMFFMovieEffector.h"

#include "QuorvinMedia/core/lm_geometry_text.h"

#include <cmath>

LMFFMovieEffector::LMFFMovieEffector(LMMovieImage::Ptr movieImage)
    : movie_image_(std::move(movieImage))
{ }

std::shared_ptr<LMFFMovieEffector> LMFFMovieEffector::effectWithMovieImage(LMMovieImage::Ptr movieImage)
{
    // The methods here use movie_image_ without a null check, so a null movie image yields no
    // effector at all.
    return movieImage ? std::make_shared<LMFFMovieEffector>(std::move(movieImage)) : nullptr;
}

const fm::KeyValueTable<LMFFMovieEffector>& LMFFMovieEffector::keyValueTable()
{
    using E = LMFFMovieEffector;
    // Built on the first call and shared by all effectors; the entries hold member pointers, not
    // an object, so get and set are handed the effector to work on.
    static const fm::KeyValueTable<E> table {
        fm::kvAccessors("hflip", &E::hflip, &E::setHflip),
        fm::kvAccessors("vflip", &E::vflip, &E::setVflip),
        fm::kvAccessors("rotate", &E::rotate, &E::setRotate),
        fm::kvAccessors("saturation", &E::saturation, &E::setSaturation),
        fm::kvAccessors("brightness", &E::brightness, &E::setBrightness),
        fm::kvAccessors("contrast", &E::contrast, &E::setContrast),
        fm::kvAccessors("hue", &E::hue, &E::setHue),
        fm::kvAccessors("effectName", &E::effectName, &E::setEffectName),
        fm::kvAccessors("zoomType", &E::zoomType, &E::setZoomType),
        fm::kvAccessors("cropRectString", &E::cropRectString, &E::setCropRectString),
        fm::kvAccessors("outputVideoSizeString", &E::outputVideoSizeString, &E::setOutputVideoSizeString),
    };
    return table;
}

QVariant LMFFMovieEffector::valueForKey(const QString& key) const
{
    return keyValueTable().get(*this, key);
}

bool LMFFMovieEffector::setValueForKey(const QString& key, const QVariant& value)
{
    return keyValueTable().set(*this, key, value);
}

void LMFFMovieEffector::updateSubtitle()
{
    movie_image_->clearSubtitleCache();
}

QString LMFFMovieEffector::cropRectString() const
{
    return lm::stringFromRect(cropRect());
}

void LMFFMovieEffector::setCropRectString(const QString& v)
{
    // No cache clearing here: the subtitle is laid out from the output size, not from the crop.
    setCropRect(lm::rectFromString(v));
}

void LMFFMovieEffector::setOutputVideoSize(const QSizeF& v)
{
    // The cached subtitle was rendered for the old output size. Set before clearing, as in the
    // style setters below, so that a frame still using the old size cannot store its rendering
    // afterwards.
    movie_image_->setOutputSize(v);
    updateSubtitle();
}

QString LMFFMovieEffector::outputVideoSizeString() const
{
    return lm::stringFromSize(outputVideoSize());
}

void LMFFMovieEffector::setOutputVideoSizeString(const QString& v)
{
    setOutputVideoSize(lm::sizeFromString(v));
}

// Each style setter sets first and clears after: a frame that read the old style before
// the clear cannot keep its rendering (LMMovieImage's cache generation).
void LMFFMovieEffector::setSubtitleFont(const std::optional<QFont>& v)
{
    movie_image_->setSubtitleFont(v);
    updateSubtitle();
}

void LMFFMovieEffector::setSubtitleColor(const QColor& v)
{
    movie_image_->setSubtitleColor(v);
    updateSubtitle();
}

void LMFFMovieEffector::setSubtitleBackgroundColor(const QColor& v)
{
    movie_image_->setSubtitleBackgroundColor(v);
    updateSubtitle();
}

void LMFFMovieEffector::setSubtitleShadow(const std::optional<LMTextShadow>& v)
{
    movie_image_->setSubtitleShadow(v);
    updateSubtitle();
}

void LMFFMovieEffector::setSubtitleBackgroundRadius(double v)
{
    movie_image_->setSubtitleBackgroundRadius(v);
    updateSubtitle();
}

void LMFFMovieEffector::setSubtitlePosition(float v)
{
    movie_image_->setSubtitlePosition(v);
    updateSubtitle();
}

namespace {

// Height over width of a size, with the width at least 1.
double ratioOf(const QSizeF& size)
{
    return size.height() / std::max(1.0, size.width());
}

} // namespace

bool LMFFMovieEffector::isNoneEditEffectImage(const QSizeF& videoSize, bool showsSubtitles) const
{
    const LMMovieImage::Settings s = movie_image_->settings();
    if (!s.watermark.isNull() || showsSubtitles) {
        return false;
    }
    // A difference of exactly 1.0 still passes: a crop 1919 wide matches a video 1920 wide.
    if (std::fabs(s.cropRect.width() - videoSize.width()) > 1.0
        || std::fabs(s.cropRect.height() - videoSize.height()) > 1.0) {
        return false;
    }
    switch (s.zoomType) {
    case 1:
        break;
    case 6:
        return false;
    case 2:
    case 3:
    case 4:
    case 5: {
        // A display size with a zero side counts as unset, and the video's own shape is used.
        // Types 3 and 4 replace either with a fixed 16:9 or 4:3 shape, of which only the ratio
        // matters.
        QSizeF shown = s.displaySize.width() == 0 || s.displaySize.height() == 0 ? videoSize : s.displaySize;
        if (s.zoomType == 3) {
            shown = QSizeF(1280, 720);
        } else if (s.zoomType == 4) {
            shown = QSizeF(960, 720);
        }
        // A mismatch means black bars. A 1920 x 1080 output has ratio 0.5625; a 960 x 720 shape
        // has 0.75, and the gap of 0.1875 fails.
        if (std::fabs(ratioOf(s.outputSize) - ratioOf(shown)) > 0.02) {
            return false;
        }
        break;
    }
    default:
        break;
    }
    constexpr float kColorTolerance = 0.01f;
    // Contrast is neutral at 0.25 because the colour filter multiplies it by 4, giving a factor of
    // 1.
    if (std::fabs(s.brightness - 0.5f) > kColorTolerance || std::fabs(s.saturation - 0.5f) > kColorTolerance
        || std::fabs(s.hue - 0.5f) > kColorTolerance || std::fabs(s.contrast - 0.25f) > kColorTolerance) {
        return false;
    }
    return !(std::fabs(s.rotate) > 0.01f || s.hflip || s.vflip);
}
