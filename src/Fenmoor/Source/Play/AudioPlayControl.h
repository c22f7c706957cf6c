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
// Opening: the file is opened on a worker of the global queue (the opener given with
// OpenOn::Caller runs in place). While it opens, the player keeps what it is told (the
// clock's place, play or pause) and gives it to the movie when it comes; the clock then
// moves on by the time the open took when the player is to play, so the sound keeps with
// the pictures. One open runs per player at a time: a later request waits for it and
// replaces any request already waiting, so a file that never answers holds one worker
// and only this player's sound. A stop or a newer open drops what an older one brings.
//
// Threads: GUI thread only (the timer is a QTimer of that thread); the opener runs on a
// worker, and what it opened comes back by the main queue.
// Ownership: owns its movie (shared with nobody but the engine's queued work); the
// delegate is not owned and must outlive the player or be cleared.
// Failure: a file that cannot be opened or has no sound leaves the player without a
// movie: openFilePath()'s `done` hears false and every other call does nothing (position
// and length read 0).

#include "Fenmoor/Source/Play/AudioPlayMovie.h"
#include "Fenmoor/Timeline/Common/EditorServices.h"

#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class AudioPlayControl {
public:
    static constexpr int kTimerIntervalMs = 50;

    using OpenOn = AudioPlayMovie::OpenOn;
    // Hears whether the file opened with sound.
    using Opened = std::function<void(bool opened)>;

    // `opener` opens files (the engine's, movieWithPath, when empty); `openOn` says where
    // it runs (by default on a worker for the engine's, in place for a given one).
    explicit AudioPlayControl(AudioPlayMovie::Opener opener = {}, std::optional<OpenOn> openOn = {});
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

    // Lets the current movie go and opens `path` as the next one. `done` hears, on the
    // GUI thread, whether it opened with sound (it is then the player's movie; otherwise
    // the player has none), unless a stop or another open came first. With an opener run
    // in place it is heard before this returns.
    void openFilePath(const QString& path, Opened done = {});
    // True from an open until its movie is in place or refused.
    bool isOpening() const { return opening_; }
    void setTrimLeftTime(float trimLeft, float fadeIn, float trimRight, float fadeOut, float volume);

    void play();
    void pause();
    // Stops and lets the movie go.
    void stop();
    // True while the movie plays, or is to play once opened.
    bool isPlay() const;
    // The movie's clock, seconds (while opening, the place it will start from).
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
    struct OpenRequest {
        uint64_t generation = 0;
        QString path;
        Opened done;
    };
    void startOpen(OpenRequest request);
    void openEnded(const OpenRequest& request, AudioPlayMovie::Ptr movie);
    void useMovie(uint64_t generation, AudioPlayMovie::Ptr movie, const Opened& done);

    float _volume = 1.0f;
    AudioPlayControlDelegate* delegate_ = nullptr;
    AudioPlayMovie::Ptr _audio;
    fftime _trimLeft = 0;
    fftime _trimRight = 0;
    fftime _fadeIn = 0;
    fftime _fadeOut = 0;
    AudioPlayMovie::Opener opener_;
    OpenOn openOn_;
    // Counts opens and stops: what an older open brings is let go.
    uint64_t generation_ = 0;
    bool opening_ = false;
    // A worker runs this player's opener; the request that waits for it.
    bool openRunning_ = false;
    std::optional<OpenRequest> nextOpen_;
    // What the movie is to be told once it comes.
    bool playWhenOpened_ = false;
    std::optional<fftime> startWhenOpened_;
    std::chrono::steady_clock::time_point startAskedAt_;
    std::chrono::steady_clock::time_point playAskedAt_;
    // Lets a worker's answer find out on the GUI thread whether the player is still there.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Runs only while playing: an idle player costs nothing.
    QTimer timer_;
};
