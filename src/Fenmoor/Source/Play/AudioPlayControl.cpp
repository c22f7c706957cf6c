/*
 * Opens an audio file, plays it and shapes its gain on a timer. An open either runs in place and
 * goes straight to useMovie, or passes through startOpen on a worker and comes back through
 * openEnded on the main queue. Each open and each stop raises generation_, and useMovie takes a
 * movie only if its number is still the current one. Between the request and that moment, play,
 * pause and seek only record wishes, which useMovie then applies. Once playing, each tick checks
 * for the end, sets the gain and reports the position.
 */
#include "Fenmoor/Source/Play/AudioPlayControl.h"

#include "Fenmoor/Source/Play/EngineAudioPlayMovie.h"
#include "Fenmoor/Timeline/Common/RegularFile.h"
#include "platform/foundation/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The parameter is moved from only in the body, so this choice still sees whether the caller gave
// an opener.
AudioPlayControl::AudioPlayControl(AudioPlayMovie::Opener opener, std::optional<OpenOn> openOn)
    : openOn_(openOn.value_or(opener ? OpenOn::Caller : OpenOn::Worker))
{
    opener_ = opener ? std::move(opener) : AudioPlayMovie::Opener(&AudioPlayControl::movieWithPath);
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
    // The opener runs on the calling thread whatever OpenOn a player uses, so this blocks until
    // the file has answered.
    const AudioPlayMovie::Ptr movie = opener ? opener(path) : movieWithPath(path);
    if (!movie || !movie->hasAudio()) {
        return -1.0f;
    }
    return static_cast<float>(lm_ff_time_to_double(movie->duration()));
}

fftime AudioPlayControl::fftimeFromSeconds(float seconds)
{
    // With a time base of 1000000, 1.5 s becomes 1500000. Infinities pass the NaN test and are
    // caught by the two limits below.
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

// Example: with volume 1, trimRight at 10 s and a 2 s fade-out, position 9 s leaves r = 1 s and
// gives 0.5. A fade of length 0 never matches its window, because r < 0 and r >= 0 cannot both
// hold.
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
    // std::clamp would hand a NaN through unchanged, so it is caught first.
    if (std::isnan(v)) {
        return 0.0f;
    }
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

void AudioPlayControl::openFilePath(const QString& path, Opened done)
{
    if (_audio) {
        _audio->pause();
    }
    _audio = nullptr;
    timer_.stop();
    // Wishes meant for the previous file are cleared here, so a seek or play for the new one must
    // come after this call.
    opening_ = true;
    playWhenOpened_ = false;
    startWhenOpened_.reset();
    OpenRequest request {++generation_, path, std::move(done)};
    if (openOn_ == OpenOn::Caller) {
        AudioPlayMovie::Ptr movie = opener_(path);
        // By the time this returns the movie is in place or refused, and later calls act on it
        // directly.
        useMovie(request.generation, std::move(movie), request.done);
    } else if (openRunning_) {
        // The slot holds one request. A request replaced here is never opened and its `done` is
        // never called.
        nextOpen_ = std::move(request);
    } else {
        startOpen(std::move(request));
    }
}

void AudioPlayControl::startOpen(OpenRequest request)
{
    openRunning_ = true;
    // The worker uses only its own copies of the opener and the request. `this` is touched only
    // back on the main queue, after the weak pointer has shown that the player still exists.
    fm::dispatch::globalQueue(
        [this, alive = std::weak_ptr<int>(alive_), opener = opener_, request = std::move(request)]() mutable {
            AudioPlayMovie::Ptr movie = opener(request.path);
            fm::dispatch::mainQueue([this, alive = std::move(alive), request = std::move(request),
                                        movie = std::move(movie)]() mutable {
                if (alive.lock()) {
                    openEnded(request, std::move(movie));
                }
            });
        });
}

void AudioPlayControl::openEnded(const OpenRequest& request, AudioPlayMovie::Ptr movie)
{
    // Cleared even when the result is out of date; otherwise every later open would wait in
    // nextOpen_ for good.
    openRunning_ = false;
    // A waiting request is newer than the one that just ended, so the movie that arrived is
    // dropped and the worker goes to the newer file.
    if (nextOpen_) {
        OpenRequest next = std::move(*nextOpen_);
        nextOpen_.reset();
        startOpen(std::move(next));
        return;
    }
    useMovie(request.generation, std::move(movie), request.done);
}

void AudioPlayControl::useMovie(uint64_t generation, AudioPlayMovie::Ptr movie, const Opened& done)
{
    if (generation != generation_) {
        return; // stopped, or another file asked for since
    }
    opening_ = false;
    const bool opened = movie && movie->hasAudio();
    _audio = opened ? std::move(movie) : nullptr;
    // The wishes are copied and cleared before `done` runs, because `done` may call back into the
    // player and record new ones.
    const bool play = playWhenOpened_;
    const std::optional<fftime> start = startWhenOpened_;
    playWhenOpened_ = false;
    startWhenOpened_.reset();
    if (_audio && start) {
        fftime at = *start;
        if (play) {
            // The pictures went on from the later of the seek and the press of play while
            // the file opened.
            const auto since = std::max(startAskedAt_, playAskedAt_);
            // Example: a seek to 5 s, play pressed 0.2 s later and the file ready 1 s after that
            // press start the movie at 6 s. Without a recorded seek there is no catching up, and
            // the movie starts from its own position.
            at += std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - since)
                      .count()
                * lm_default_time_base() / 1000000;
        }
        _audio->setCurrentTime(at);
        playTimeForAudio(playTime(), audioLength());
    }
    if (done) {
        done(opened);
    }
    // `done` may have stopped the player or opened another file, so the generation is compared
    // again before playing.
    if (_audio && play && generation == generation_) {
        this->play();
    }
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
    if (opening_) {
        // Only the first press sets the time; repeating play while the file opens must not shorten
        // the catch-up in useMovie.
        if (!playWhenOpened_) {
            playAskedAt_ = std::chrono::steady_clock::now();
        }
        playWhenOpened_ = true;
        return;
    }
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
    // Also withdraws a play still waiting for the file to open.
    playWhenOpened_ = false;
    if (_audio) {
        _audio->pause();
    }
    timer_.stop();
}

void AudioPlayControl::stop()
{
    // Makes the result of a running open out of date, so its `done` is not called. openRunning_
    // stays set, since the worker is still busy; openEnded clears it, and an open made before then
    // waits its turn.
    ++generation_;
    opening_ = false;
    nextOpen_.reset();
    playWhenOpened_ = false;
    startWhenOpened_.reset();
    if (_audio) {
        _audio->stop();
    }
    _audio = nullptr;
    timer_.stop();
}

bool AudioPlayControl::isPlay() const
{
    return opening_ ? playWhenOpened_ : _audio && _audio->isPlay();
}

float AudioPlayControl::playTime() const
{
    if (opening_) {
        return startWhenOpened_ ? static_cast<float>(lm_ff_time_to_double(*startWhenOpened_)) : 0.0f;
    }
    return _audio ? static_cast<float>(lm_ff_time_to_double(_audio->currentTime())) : 0.0f;
}

float AudioPlayControl::audioLength() const
{
    return _audio ? static_cast<float>(lm_ff_time_to_double(_audio->duration())) : 0.0f;
}

void AudioPlayControl::setAudioPlayTime(float seconds)
{
    if (opening_) {
        // Nothing is reported yet; useMovie moves the clock and tells the delegate once the movie
        // is there.
        startWhenOpened_ = fftimeFromSeconds(seconds);
        startAskedAt_ = std::chrono::steady_clock::now();
        return;
    }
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
    // Playback can end without pause() or stop() being called here; the timer then stops itself on
    // its next tick.
    if (!isPlay()) {
        timer_.stop();
        return;
    }
    // The end check comes first and may call the delegate, which can let the movie go, so the
    // steps after it test _audio again.
    updatePlayerPlaySegment();
    updatePlayerVolume();
    playTimeForAudio(playTime(), audioLength());
}

void AudioPlayControl::updatePlayerPlaySegment()
{
    if (_audio && _audio->currentTime() > _audio->duration()) {
        // Paused before the report, so the delegate finds the player at rest and may start it
        // again.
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
