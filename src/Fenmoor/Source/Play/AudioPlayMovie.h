#pragma once
// AudioPlayMovie: what the audio preview players use of an engine movie: whether it has
// sound, preview play and pause, the clock, the length and the play gain. The players
// talk to this rather than to LMFFMovie so that their arithmetic can be driven by a fake
// clock in tests; EngineAudioPlayMovie is the one real implementation.
//
// Threads: the players call it on the GUI thread only.
// Ownership: shared by the player that opened it.
// Failure: as the engine movie: calls on a movie without sound do nothing.

#include "QuorvinMedia/core/lm_time.h"

#include <QString>
#include <functional>
#include <memory>

class AudioPlayMovie {
public:
    using Ptr = std::shared_ptr<AudioPlayMovie>;
    // Opens a file; null when it cannot be opened at all.
    using Opener = std::function<Ptr(const QString& path)>;
    // Where a player runs its opener. The engine's reads the file, which on a disk that
    // stops answering may take as long as the disk likes: it runs on a worker, never on
    // the window's thread. A fake that reads nothing may run where it is called.
    enum class OpenOn { Worker, Caller };

    virtual ~AudioPlayMovie() = default;
    virtual bool hasAudio() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool isPlay() const = 0;
    virtual fftime currentTime() const = 0;
    virtual void setCurrentTime(fftime t) = 0;
    virtual fftime duration() const = 0;
    // A gain of 0 ... 1.
    virtual void setPlayVolume(double volume) = 0;
};
