#include "Fenmoor/Source/Play/AudioPlayControl.h"

#include "Fenmoor/Source/Play/EngineAudioPlayMovie.h"
#include "Fenmoor/Timeline/Common/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

AudioPlayControl::AudioPlayControl(AudioPlayMovie::Opener opener)
    : opener_(opener ? std::move(opener) : AudioPlayMovie::Opener(&AudioPlayControl::movieWithPath))
{
    timer_.setInterval(kTimerIntervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { timerUpdateImageMethod(); });
}

AudioPlayControl::~AudioPlayControl()
{
    timer_.stop();
}

AudioPlayMovie::Ptr AudioPlayControl::movieWithPath(const QString& path)
{
    // A named pipe, socket or device in a clip's place is not opened: its open and its
    // reads may never return.
    if (!fm::RegularFile::isRegular(path)) {
        return nullptr;
    }
    return EngineAudioPlayMovie::open(path);
}

float AudioPlayControl::getAudioLength(const QString& path, const AudioPlayMovie::Opener& opener)
{
    const AudioPlayMovie::Ptr movie = opener ? opener(path) : movieWithPath(path);
    if (!movie || !movie->hasAudio()) {
        return -1.0f;
    }
    return static_cast<float>(lm_ff_time_to_double(movie->duration()));
}

fftime AudioPlayControl::fftimeFromSeconds(float seconds)
{
    const float t = seconds * static_cast<float>(lm_default_time_base());
    if (std::isnan(t)) {
        return 0;
    }
    // Converting a float beyond the integer's range is undefined; a corrupt project may
    // hold such a number.
    constexpr float kLimit = 9.2e18f;
    if (t >= kLimit) {
        return std::numeric_limits<fftime>::max();
    }
    if (t <= -kLimit) {
        return std::numeric_limits<fftime>::min();
    }
    return static_cast<fftime>(t);
}

float AudioPlayControl::fadedVolume(
    float volume, fftime p, fftime trimLeft, fftime trimRight, fftime fadeIn, fftime fadeOut)
{
    double v = volume;
    const fftime r = trimRight - p;
    if (r >= 0 && r < fadeOut) {
        v = v * static_cast<double>(r) / static_cast<double>(std::max<fftime>(fadeOut, 1));
    } else {
        const fftime e = p - trimLeft;
        if (e >= 0 && e < fadeIn) {
            v = v * static_cast<double>(e) / static_cast<double>(std::max<fftime>(fadeIn, 1));
        }
    }
    if (std::isnan(v)) {
        return 0.0f;
    }
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

bool AudioPlayControl::openFilePath(const QString& path)
{
    if (_audio) {
        _audio->pause();
    }
    AudioPlayMovie::Ptr movie = opener_(path);
    if (movie && movie->hasAudio()) {
        _audio = std::move(movie);
        return true;
    }
    _audio = nullptr;
    timer_.stop();
    return false;
}

void AudioPlayControl::setTrimLeftTime(
    float trimLeft, float fadeIn, float trimRight, float fadeOut, float volume)
{
    _trimLeft = fftimeFromSeconds(trimLeft);
    _fadeIn = fftimeFromSeconds(fadeIn);
    _trimRight = fftimeFromSeconds(trimRight);
    _fadeOut = fftimeFromSeconds(fadeOut);
    _volume = volume;
}

void AudioPlayControl::play()
{
    if (!_audio) {
        return;
    }
    // The gain is set before the first sound, so a fade-in does not start with a burst
    // at full volume until the first tick.
    updatePlayerVolume();
    _audio->play();
    timer_.start();
}

void AudioPlayControl::pause()
{
    if (_audio) {
        _audio->pause();
    }
    timer_.stop();
}

void AudioPlayControl::stop()
{
    if (_audio) {
        _audio->stop();
    }
    _audio = nullptr;
    timer_.stop();
}

bool AudioPlayControl::isPlay() const
{
    return _audio && _audio->isPlay();
}

float AudioPlayControl::playTime() const
{
    return _audio ? static_cast<float>(lm_ff_time_to_double(_audio->currentTime())) : 0.0f;
}

float AudioPlayControl::audioLength() const
{
    return _audio ? static_cast<float>(lm_ff_time_to_double(_audio->duration())) : 0.0f;
}

void AudioPlayControl::setAudioPlayTime(float seconds)
{
    if (!_audio) {
        return;
    }
    _audio->setCurrentTime(fftimeFromSeconds(seconds));
    playTimeForAudio(playTime(), audioLength());
}

void AudioPlayControl::playTimeForAudio(float position, float length)
{
    if (delegate_) {
        delegate_->playTimeForAudio(position, length);
    }
}

void AudioPlayControl::playEndForAudio()
{
    if (delegate_) {
        delegate_->playEndForAudio();
    }
}

void AudioPlayControl::timerUpdateImageMethod()
{
    if (!isPlay()) {
        timer_.stop();
        return;
    }
    updatePlayerPlaySegment();
    updatePlayerVolume();
    playTimeForAudio(playTime(), audioLength());
}

void AudioPlayControl::updatePlayerPlaySegment()
{
    if (_audio && _audio->currentTime() > _audio->duration()) {
        pause();
        playEndForAudio();
    }
}

void AudioPlayControl::updatePlayerVolume()
{
    if (_audio) {
        _audio->setPlayVolume(
            fadedVolume(_volume, _audio->currentTime(), _trimLeft, _trimRight, _fadeIn, _fadeOut));
    }
}
