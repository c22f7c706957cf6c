/*
 * Builds segments from paths, sources, media lists or movies, and computes the gain their fades
 * give. The creators form a chain: a path becomes a source, its medias are opened as a movie, and
 * movieWithFFmovie wraps that movie with bounds covering its whole length. For sound,
 * getEffectedFades turns bounds and fades into ramps, audioVolumeAtTime multiplies their gains,
 * and processAudio applies the product to samples.
 */
#include "QuorvinMedia/movie/LMSegmentMovie.h"

#include "QuorvinMedia/movie/LMDVDTitleInfo.h"

#include <QDebug>
#include <cmath>

LMSegmentMovie::LMSegmentMovie() = default;

LMSegmentMovie::~LMSegmentMovie() = default;

LMSegmentMovie::Ptr LMSegmentMovie::movieWithPath(const QString& path, const Factory& make)
{
    LMFFMovie::initialize();
    return movieWithSource(LMMediaSource::mediaWithPath(path), make);
}

LMSegmentMovie::Ptr LMSegmentMovie::movieWithSource(
    const std::shared_ptr<LMMediaSource>& source, const Factory& make)
{
    if (!source) {
        return nullptr;
    }
    if (isDVDProgramFile(source->path())) {
        qWarning("ignore vob");
        return nullptr;
    }
    Ptr movie = movieWithMedias(source->createMedias(), make);
    source->open();
    // DRM is tested only after open(), so a segment may already be built here; the null return
    // drops it.
    if (source->isDRM()) {
        qWarning("ignore drm");
        return nullptr;
    }
    if (movie) {
        movie->updateDVDVideoSize();
    }
    return movie;
}

LMSegmentMovie::Ptr LMSegmentMovie::movieWithMedias(const LMFFMovie::MediaList& medias, const Factory& make)
{
    LMFFMovie::Ptr movie = LMFFMovie::create();
    movie->openMedias(medias);
    if (movie->audios().size() + movie->videos().size() == 0) {
        return nullptr;
    }
    const int rotate = movie->default_movie_rotate();
    auto effector = movie->effector();
    effector->setRotate(static_cast<float>(rotate));
    // A quarter turn stands the frame on its side: the output frame turns with it.
    if ((rotate / 90) % 2 != 0) {
        // For 90, 270 or -90 the quotient is odd and a 1920×1080 frame becomes 1080×1920; 180
        // gives 2 and leaves it alone. Comparing with 0 also covers the negative remainder of -90.
        effector->setOutputVideoSize(effector->outputVideoSize().transposed());
    }
    return movieWithFFmovie(movie, make);
}

LMSegmentMovie::Ptr LMSegmentMovie::movieWithFFmovie(const LMFFMovie::Ptr& movie, const Factory& make)
{
    LMFFMovie::initialize();
    Ptr segment = make ? make() : std::make_shared<LMSegmentMovie>();
    if (!segment) {
        return nullptr;
    }
    segment->setFf_movie(movie);
    segment->setStart(0);
    segment->setStop(movie ? movie->duration() : 0);
    return segment;
}

LMSegmentMovie::Ptr LMSegmentMovie::movieWithEmptyFFMovie(const Factory& make)
{
    LMFFMovie::Ptr movie = LMFFMovie::create();
    movie->openMedias({});
    Ptr segment = movieWithFFmovie(movie, make);
    if (segment) {
        // Replaces the stop taken from the empty movie's duration with 360000 seconds, which is
        // 100 hours.
        segment->setStop(360000 * lm_default_time_base());
    }
    return segment;
}

fftime LMSegmentMovie::duration() const
{
    const fftime d = stop() - start();
    return d < 0 ? 0 : d;
}

std::shared_ptr<LMMediaSource> LMSegmentMovie::lastVideoSource() const
{
    const LMFFMovie::Ptr movie = ffmovie();
    if (!movie) {
        return nullptr;
    }
    const LMFFMovie::MediaList videos = movie->videos();
    return videos.empty() ? nullptr : videos.back()->source();
}

int32_t LMSegmentMovie::defaultZoomType() const
{
    const auto source = lastVideoSource();
    if (!source || !source->isDVD()) {
        return 2;
    }
    const auto* title = dynamic_cast<const LMDVDTitleInfo*>(source.get());
    return title && title->displayAspectRatio() == QLatin1String("4:3") ? 4 : 3;
}

void LMSegmentMovie::updateDVDVideoSize()
{
    const auto source = lastVideoSource();
    const LMFFMovie::Ptr movie = ffmovie();
    if (!source || !source->isDVD() || !movie) {
        return;
    }
    auto effector = movie->effector();
    effector->setZoomType(defaultZoomType());
    // The size follows the zoom type just set, so a subclass that overrides defaultZoomType also
    // decides the frame size.
    effector->setOutputVideoSize(effector->zoomType() == 4 ? QSizeF(640, 480) : QSizeF(852, 480));
}

LMSegmentMovie::FadeList LMSegmentMovie::getEffectedFades() const
{
    const fftime in = fadeIn();
    const fftime out = fadeOut();
    const fftime sum = in + out;
    const fftime length = duration();
    // A 6 s fade-in and a 4 s fade-out on a 5 s segment give 5 / 10 = 0.5, so they last 3 s and 2
    // s and meet without overlapping. Testing sum first avoids a division by zero.
    const double scale
        = (sum > 0 && length < sum) ? static_cast<double>(length) / static_cast<double>(sum) : 1.0;
    FadeList fades;
    if (in > 0) {
        fades.push_back(LMSegmentMovieFade::create(
            start(), start() + static_cast<fftime>(static_cast<double>(in) * scale), 0.0, 1.0));
    }
    if (out > 0) {
        fades.push_back(LMSegmentMovieFade::create(
            stop() - static_cast<fftime>(static_cast<double>(out) * scale), stop(), 1.0, 0.0));
    }
    for (const LMSegmentMovieFade::Ptr& f : audioFades()) {
        // Null entries are left out because audioVolumeAtTime uses each pointer unchecked.
        if (f) {
            fades.push_back(f);
        }
    }
    return fades;
}

float LMSegmentMovie::audioVolumeAtTime(fftime t) const
{
    float gain = 1.0f;
    for (const LMSegmentMovieFade::Ptr& f : getEffectedFades()) {
        gain *= f->audioVolumeAtTime(t);
    }
    return gain;
}

void LMSegmentMovie::processAudio(float* buffer, size_t size, fftime time) const
{
    if (!buffer) {
        return;
    }
    // One gain serves the whole buffer, so within a ramp the volume changes in steps, one per
    // call.
    const float gain = audioVolumeAtTime(time);
    if (std::fabs(gain - 1.0f) > 0.01f) {
        // Turns bytes into 4-byte floats: 4096 bytes are 1024 samples, and a remainder of 1 to 3
        // bytes is left untouched.
        const size_t count = size >> 2;
        for (size_t i = 0; i < count; ++i) {
            buffer[i] *= gain;
        }
    }
}
