#pragma once
// EngineAudioPlayMovie: the audio preview players' movie over the media engine. A file is
// opened as the application's movie (VCMovie) and played through its engine movie, whose
// output graph opens its own stream on SDL's default device: each player is one stream,
// so the preview's three tracks (and the audio editor) need a device that mixes streams
// (PulseAudio or PipeWire's default device), not an exclusive ALSA hw: device.
//
// Threads: GUI thread (the engine movie itself may be called from any thread).
// Ownership: shares the engine movie; the movie's output stream closes when the last
// holder lets it go.
// Failure: open() gives null for a file the engine refuses.

#include "Fenmoor/Source/Play/AudioPlayMovie.h"
#include "QuorvinMedia/movie/LMFFMovie.h"

class EngineAudioPlayMovie : public AudioPlayMovie {
public:
    explicit EngineAudioPlayMovie(LMFFMovie::Ptr movie)
        : movie_(std::move(movie))
    { }
    ~EngineAudioPlayMovie() override;

    // The file's engine movie, through the application's movie; null when refused.
    static Ptr open(const QString& path);

    bool hasAudio() const override { return movie_->hasAudio(); }
    void play() override { movie_->play(); }
    void pause() override { movie_->pause(); }
    void stop() override { movie_->stop(); }
    bool isPlay() const override { return movie_->isPlay(); }
    fftime currentTime() const override { return movie_->currentTime(); }
    void setCurrentTime(fftime t) override { movie_->setCurrentTime(t); }
    fftime duration() const override { return movie_->duration(); }
    void setPlayVolume(double volume) override { movie_->setPlayVolume(volume); }

    const LMFFMovie::Ptr& movie() const { return movie_; }

private:
    const LMFFMovie::Ptr movie_;
};
