#pragma once
// TimelineOutputMovie: the timeline as the video converter's movie source. Its frames
// are the delegate's rendered timeline frames, each made by one operation on the shared
// work queue; its sound is the mixed audio of the export's audio phase (or none).
//
// Threads: the converter calls it from its own thread; frames are made on the work
// thread (OperationThreadQueue::share()), in request order. flushOperation waits for the
// work queue, so it must never be called from the GUI thread or the work thread.
// Ownership: shared; the delegate is held weakly, so a frame asked for after the export
// object is gone comes back failed instead of touching freed memory.
// Failure: a frame whose rendering throws, or that comes back null, is handed back as a
// failed frame with the reason (the export then fails); it is logged as
// "decodeImageAtTime <what>" and "decodeImageAtTime(...) <call stack>".

#include "Fenmoor/Source/Convert/TimelineConverterDelegate.h"
#include "Fenmoor/Source/Convert/VCMovieSource.h"
#include "QuorvinMedia/movie/LMFFMovie.h"
#include "platform/foundation/Guarded.h"

#include <atomic>
#include <memory>

class TimelineOutputMovie : public VCMovieSource,
                            public VCMovieSource::Decoding,
                            public std::enable_shared_from_this<TimelineOutputMovie> {
public:
    static constexpr fftime kVideoMaxTimeMargin = 100 * 1000000LL;

    TimelineOutputMovie(std::weak_ptr<TimelineConverterDelegate> delegate, double duration);

    double duration() const { return duration_; }
    LMFFMovie::Ptr audio() const { return audio_.get(); }
    void setAudio(LMFFMovie::Ptr audio) { audio_.set(std::move(audio)); }

    // Source half.
    std::shared_ptr<VCMovieSource::Decoding> movie() override { return shared_from_this(); }
    fftime trimStart() const override { return 0; }
    fftime start() const override { return 0; }
    fftime currentTime() const { return 0; }
    fftime trimDuration() const override { return fftime(duration_ * 1000000.0); }
    fftime fadeIn() const override { return 0; }
    fftime fadeOut() const override { return 0; }
    bool hasAudio() const override { return audio() != nullptr; }
    bool hasVideo() const override { return true; }

    // Decoding half.
    void configOutputFormat(const LMFFAudioFormat& format) override;
    void setDisableVideo(bool disable) override;
    void setExportMovie(bool exportMovie) override;
    void setCurrentTime(fftime t) override;
    void flushOperation() override;
    fftime currentVideoMediaMaxTime() const override { return trimDuration() + kVideoMaxTimeMargin; }
    void decodeImageAtTime(fftime t, const ImageAction& action, bool waitUntilDone) override;
    bool readSample(std::span<float> buffer, int nb_stream, int frames) override;

private:
    VCMovieImage::Ptr renderFrame(fftime t) const;

    const std::weak_ptr<TimelineConverterDelegate> delegate_;
    const double duration_;
    fm::Guarded<LMFFMovie::Ptr> audio_;
};
