#pragma once
// AudioPlayControl: plays one audio file through the media engine with a trim window, a
// fade-in, a fade-out and a volume. While it plays, a 0.05 s timer on the GUI thread's
// event loop applies the fades as play gain, pauses at the end of the file and reports
// the position to an optional delegate. The audio editor uses one directly to preview a
// clip; each preview track owns one through AudioTimeLinePlayControl.
//
// Trim and fade points are kept as engine times (microseconds), converted from seconds
// in single precision and truncated, so the fade windows fall where they did when the
// clip was edited. Preview clamps the gain to 1: a clip at volume 1.5 is heard at 1.0
// here, while an export may apply the full 1.5.
//
// Threads: GUI thread only (the timer is a QTimer of that thread).
// Ownership: owns its movie (shared with nobody but the engine's queued work); the
// delegate is not owned and must outlive the player or be cleared.
// Failure: a file that cannot be opened or has no sound leaves the player without a
// movie: openFilePath() answers false and every other call does nothing (position and
// length read 0).

#include "Fenmoor/Source/Play/AudioPlayMovie.h"
#include "Fenmoor/Timeline/Common/EditorServices.h"

#include <QTimer>
#include <cstdint>

class AudioPlayControl {
public:
    static constexpr int kTimerIntervalMs = 50;

    // `opener` opens files (the engine's, movieWithPath, when empty).
    explicit AudioPlayControl(AudioPlayMovie::Opener opener = {});
    ~AudioPlayControl();
    AudioPlayControl(const AudioPlayControl&) = delete;
    AudioPlayControl& operator=(const AudioPlayControl&) = delete;

    // The engine movie of a file, opened as the application's movie.
    static AudioPlayMovie::Ptr movieWithPath(const QString& path);
    // The file's length in seconds when it has sound, otherwise -1.
    static float getAudioLength(const QString& path, const AudioPlayMovie::Opener& opener = {});
    // Seconds to an engine time: the product in single precision, truncated toward
    // zero; a time that is not a number counts as 0, one out of range as the nearest end.
    static fftime fftimeFromSeconds(float seconds);
    // The play gain at position p (all engine times): the fade-out window [trimRight -
    // fadeOut, trimRight] wins over the fade-in window [trimLeft, trimLeft + fadeIn]; the
    // result is clamped to 0 ... 1, and a gain that is not a number becomes 0.
    static float fadedVolume(
        float volume, fftime p, fftime trimLeft, fftime trimRight, fftime fadeIn, fftime fadeOut);

    // True when the file opened and has sound (it becomes the player's movie); false
    // leaves the player without a movie.
    bool openFilePath(const QString& path);
    void setTrimLeftTime(float trimLeft, float fadeIn, float trimRight, float fadeOut, float volume);

    void play();
    void pause();
    // Stops and lets the movie go.
    void stop();
    bool isPlay() const;
    // The movie's clock, seconds.
    float playTime() const;
    // The movie's length, seconds.
    float audioLength() const;
    // Moves the clock, then reports the new position.
    void setAudioPlayTime(float seconds);

    // Sent on to the delegate, when there is one.
    void playTimeForAudio(float position, float length);
    void playEndForAudio();

    // One timer tick: end check, fades, position report (only while playing).
    void timerUpdateImageMethod();
    // Pauses and reports the end when the clock has passed the file's length.
    void updatePlayerPlaySegment();
    // Gives the movie the gain for its current position.
    void updatePlayerVolume();

    AudioPlayControlDelegate* delegate() const { return delegate_; }
    void setDelegate(AudioPlayControlDelegate* delegate) { delegate_ = delegate; }
    const AudioPlayMovie::Ptr& audio() const { return _audio; }
    float volume() const { return _volume; }
    fftime trimLeft() const { return _trimLeft; }
    fftime trimRight() const { return _trimRight; }
    fftime fadeIn() const { return _fadeIn; }
    fftime fadeOut() const { return _fadeOut; }
    bool timerActive() const { return timer_.isActive(); }

private:
    float _volume = 1.0f;
    AudioPlayControlDelegate* delegate_ = nullptr;
    AudioPlayMovie::Ptr _audio;
    fftime _trimLeft = 0;
    fftime _trimRight = 0;
    fftime _fadeIn = 0;
    fftime _fadeOut = 0;
    AudioPlayMovie::Opener opener_;
    // Runs only while playing: an idle player costs nothing.
    QTimer timer_;
};
