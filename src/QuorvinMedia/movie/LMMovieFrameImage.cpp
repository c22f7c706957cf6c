/*
 * Converts decoded frames to BGRA pictures, stores them with their settings and runs them through
 * the process-wide effects hook. Conversion writes into a private QImage; referenced copies share
 * its pixels, and that sharing tells the next conversion to allocate a new buffer. Settings,
 * picture and hook have separate locks, so a settings change does not wait for a conversion. The
 * finished output is computed on request, not cached.
 */
#include "QuorvinMedia/movie/LMMovieFrameImage.h"

#include "QuorvinMedia/movie/LMMovieFramePlacement.h"

#include <QtGlobal>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "BGRA bytes are QImage's ARGB32 only on little-endian hosts");

namespace {

std::mutex& effectsMutex()
{
    static std::mutex m; // guards installedEffects()
    return m;
}

std::shared_ptr<const LMMovieFrameEffects>& installedEffects()
{
    static std::shared_ptr<const LMMovieFrameEffects> effects = std::make_shared<LMMovieFramePlacement>();
    return effects;
}

} // namespace

LMMovieFrameImage::LMMovieFrameImage() = default;

// Null installs a new LMMovieFramePlacement, so frameEffects() does not return null and its
// callers need no check.
void LMMovieFrameImage::setFrameEffects(std::shared_ptr<const LMMovieFrameEffects> effects)
{
    std::lock_guard lock(effectsMutex());
    installedEffects() = effects ? std::move(effects) : std::make_shared<LMMovieFramePlacement>();
}

// The returned shared pointer keeps the hook alive for a caller in the middle of a render, even if
// another one is installed meanwhile.
std::shared_ptr<const LMMovieFrameEffects> LMMovieFrameImage::frameEffects()
{
    std::lock_guard lock(effectsMutex());
    return installedEffects();
}

AVPixelFormat LMMovieFrameImage::default_cache_pixel_format()
{
    return AV_PIX_FMT_BGRA;
}

void LMMovieFrameImage::setOutputSize(const QSizeF& size)
{
    updateSettings([&](LMMovieFrameSettings& s) { s.outputSize = size; });
}

void LMMovieFrameImage::setZoomType(int32_t type)
{
    updateSettings([&](LMMovieFrameSettings& s) { s.zoomType = type; });
}

void LMMovieFrameImage::setRotate(float degrees)
{
    updateSettings([&](LMMovieFrameSettings& s) { s.rotate = degrees; });
}

void LMMovieFrameImage::setCropRect(const QRectF& rect)
{
    updateSettings([&](LMMovieFrameSettings& s) { s.cropRect = rect; });
}

void LMMovieFrameImage::setSubtitleCurrentString(std::optional<QString> text)
{
    updateSettings([&](LMMovieFrameSettings& s) { s.subtitleCurrentString = std::move(text); });
}

void LMMovieFrameImage::setMediaSubtitleImage(const fm::EffectImage& image)
{
    updateSettings([&](LMMovieFrameSettings& s) { s.mediaSubtitleImage = image; });
}

void LMMovieFrameImage::clearSubtitleCache()
{
    // Both subtitles go in one update, so no reader sees one cleared and the other still set.
    updateSettings([](LMMovieFrameSettings& s) {
        s.subtitleCurrentString.reset();
        s.mediaSubtitleImage = fm::EffectImage();
    });
}

bool LMMovieFrameImage::convertInto(LMFFImage& image, bool reuse)
{
    const AVFrame* src = image.getFrame();
    // Tested before anything is touched, so a source without a picture leaves the previous one in
    // place.
    if (!src || !src->data[0] || src->width <= 0 || src->height <= 0) {
        return false;
    }
    std::lock_guard lock(frameMutex_);
    const QSize size(src->width, src->height);
    // Writing into a buffer someone else still holds would change their frame.
    if (!reuse || frame_.size() != size || !frame_.isDetached()) {
        frame_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (frame_.isNull()) {
            return false;
        }
    }
    ff::Frame dst = ff::allocFrame();
    if (!dst) {
        return false;
    }
    dst->format = default_cache_pixel_format();
    dst->width = src->width;
    dst->height = src->height;
    // The destination frame borrows the QImage's memory, so the converter writes directly into the
    // picture. The buffer is unshared at this point; otherwise bits() would first make a deep
    // copy.
    dst->data[0] = frame_.bits();
    // The stride comes from the QImage, since its rows may be padded.
    dst->linesize[0] = static_cast<int>(frame_.bytesPerLine());
    if (!converter_) {
        converter_ = LMFFImage::imageWithFrame(nullptr);
    }
    if (!converter_->convertFrame(src, dst.get())) {
        // A failed conversion may have written part of the buffer, so the picture is dropped and
        // frameImage() is null until a later one succeeds.
        frame_ = QImage();
        return false;
    }
    return true;
}

bool LMMovieFrameImage::cache_frame_image_from_ffimage(LMFFImage& image)
{
    return convertInto(image, true);
}

bool LMMovieFrameImage::cache_frame_image_to_new_rgb_data(LMFFImage& image)
{
    return convertInto(image, false);
}

// Copying the QImage shares its pixels, which makes isDetached() false in the next convertInto and
// so protects the copy. Picture and time are read under one lock and match. The converter is not
// shared; the copy makes its own if it ever converts.
LMMovieFrameImage::Ptr LMMovieFrameImage::getReferencedMovieImage() const
{
    auto copy = create();
    copy->settings_.set(settings_.get());
    std::lock_guard lock(frameMutex_);
    copy->frame_ = frame_;
    copy->frameTime_ = frameTime_;
    return copy;
}

QImage LMMovieFrameImage::frameImage() const
{
    std::lock_guard lock(frameMutex_);
    return frame_;
}

fftime LMMovieFrameImage::frameTime() const
{
    std::lock_guard lock(frameMutex_);
    return frameTime_;
}

void LMMovieFrameImage::setFrameTime(fftime t)
{
    std::lock_guard lock(frameMutex_);
    frameTime_ = t;
}

fm::EffectImage LMMovieFrameImage::currentCIImage() const
{
    return fm::EffectImage::fromImage(frameImage());
}

fm::EffectImage LMMovieFrameImage::applyEffectOnImage(const fm::EffectImage& picture) const
{
    return frameEffects()->applyEffectOnImage(picture, settings());
}

fm::EffectImage LMMovieFrameImage::currentEffectImage() const
{
    return applyEffectOnImage(currentCIImage());
}
