#include "Fenmoor/Source/Convert/VideoDecoding.h"

#include "Fenmoor/Source/Convert/VCMovie.h"
#include "Fenmoor/Timeline/Common/RegularFile.h"
#include "QuorvinMedia/core/lm_time.h"

#include <algorithm>
#include <cmath>

namespace {

// Requests this close to the end are moved back, as the last frames may not decode.
constexpr double kEndGuard = 0.1;
constexpr double kEndBackoff = 0.3;
// Forward steps shorter than this decode on instead of seeking.
constexpr double kSeekDistance = 1.0;

// Seconds to engine time the way the grabber always has: in single precision, truncated.
fftime grabTime(double seconds)
{
    return static_cast<fftime>(static_cast<float>(seconds) * static_cast<float>(lm_default_time_base()));
}

} // namespace

LMFFMovie::Ptr VideoDecoding::movieWithPath(const QString& path)
{
    // A named pipe, socket or device in a clip's place is not opened: its open and its
    // reads may never return.
    if (!fm::RegularFile::isRegular(path)) {
        return nullptr;
    }
    const auto movie = LMSegmentMovie::movieWithPath<VCMovie>(path);
    return movie ? movie->ffmovie() : nullptr;
}

float VideoDecoding::loadVideoFromPath(const QString& path)
{
    const LMFFMovie::Ptr movie = movieWithPath(path);
    if (!movie || movie->videos().empty()) {
        return -1.0f;
    }
    return static_cast<float>(lm_ff_time_to_double(movie->duration()));
}

bool VideoDecoding::loadMovieFromPath(const QString& path)
{
    const LMFFMovie::Ptr movie = movieWithPath(path);
    std::lock_guard lock(grabMutex_);
    video_.set(movie);
    lastImageTime_ = 0.0;
    if (movie) {
        movie->setExportMovie(true);
        movie->setCurrentTime(0);
    }
    seekCount_.store(0);
    return movie && movie->hasVideo();
}

float VideoDecoding::videoLength() const
{
    const LMFFMovie::Ptr movie = video();
    return movie ? static_cast<float>(lm_ff_time_to_double(movie->duration())) : 0.0f;
}

double VideoDecoding::lastImageTime() const
{
    std::lock_guard lock(grabMutex_);
    return lastImageTime_;
}

QImage VideoDecoding::getSourceImageForTime(float seconds)
{
    const LMFFMovie::Ptr movie = video();
    if (!movie) {
        return {};
    }
    std::lock_guard lock(grabMutex_);
    double t = std::isfinite(seconds) ? seconds : 0.0;
    const double length = videoLength();
    if (t >= length - kEndGuard) {
        t = length - kEndBackoff;
    }
    t = std::max(0.0, t);
    const double step = t - lastImageTime_;
    const fftime at = grabTime(t);
    if (!(step >= 0.0 && step < kSeekDistance)) {
        movie->setCurrentTime(at);
        seekCount_.fetch_add(1);
    }
    lastImageTime_ = t;
    QImage frame;
    // The caller waits, so the action may fill locals and the grabber's buffer.
    movie->decodeImageAtTime(
        at, [this, &frame](const LMMovieImage::Ptr& image) { frame = effectedFrame(image); }, true);
    return frame;
}

QImage VideoDecoding::effectedFrame(const LMMovieImage::Ptr& image)
{
    if (!image) {
        return {};
    }
    const LMFFImage::Ptr origin = image->originFFImage();
    const std::shared_ptr<LMDataImage> rgba = origin ? origin->get_rgba_image() : nullptr;
    if (!rgba || !rgba->isImageValid()) {
        return {};
    }
    if (!cached_image_) {
        cached_image_ = std::make_shared<LMDataImage>();
    }
    cached_image_->cacheFromDataImage(*rgba);
    const fm::EffectImage effected = image->applyEffectOnImage(cached_image_->ciimage());
    const QRectF extent = effected.extent();
    if (effected.isNull() || extent.isEmpty() || effected.isInfinite()) {
        return {};
    }
    return effected.render(extent);
}
