#pragma once
// TimelineOutputMovie: the timeline as the video converter's movie source. Its frames
// are the delegate's timeline frames: each is described by one operation on the shared
// work queue (where the blocks are set up, in time order) and drawn on the frame drawing
// stage's threads, several at once, then handed back in request order; its sound is the
// mixed audio of the export's audio phase (or none).
//
// Threads: the converter calls it from its own thread; frames are described on the work
// thread (OperationThreadQueue::share()), drawn and handed back on the stage's threads,
// in request order. flushOperation waits for the work queue and the stage, so it must
// never be called from the GUI thread or the work thread.
// Ownership: shared; the delegate is held weakly, so a frame asked for after the export
// object is gone comes back failed instead of touching freed memory.
// A seek (setCurrentTime) drops the frames asked for before it that are not described
// yet, unanswered, as an engine movie does: after a cancel or a failure the converter
// seeks back, and the work thread then describes and draws none of the frames it asked
// for ahead.
// Failure: a frame whose description or drawing throws, or that comes back null, is handed back as a
// failed frame with the reason (the export then fails); it is logged as
// "decodeImageAtTime <what>" and "decodeImageAtTime(...) <call stack>". A written file of
// the mix whose sound runs out before its end is told by soundShortfall, naming it; a
// frame that never comes back (a clip whose picture does not come) by awaitedFrameWords,
// naming its clip.

#include "Fenmoor/Source/Convert/FrameDrawStage.h"
#include "Fenmoor/Source/Convert/TimelineConverterDelegate.h"
#include "Fenmoor/Source/Convert/VCMovieSource.h"
#include "Fenmoor/Source/Convert/WrittenPieces.h"
#include "QuorvinMedia/movie/LMFFMovie.h"
#include "platform/foundation/Guarded.h"

#include <atomic>
#include <map>
#include <memory>

class TimelineOutputMovie : public VCMovieSource,
                            public VCMovieSource::Decoding,
                            public std::enable_shared_from_this<TimelineOutputMovie> {
public:
    static constexpr fftime kVideoMaxTimeMargin = 100 * 1000000LL;

    TimelineOutputMovie(std::weak_ptr<TimelineConverterDelegate> delegate, double duration);

    double duration() const { return duration_; }
    LMFFMovie::Ptr audio() const { return audio_.get(); }
    // The mix of the show's sound, and the files written for it, which tell whether its
    // sound ran out before its end while it is read.
    void setAudio(LMFFMovie::Ptr audio, std::shared_ptr<const WrittenPieces> pieces)
    {
        audio_.set(std::move(audio));
        pieces_.set(std::move(pieces));
    }

    // Source half.
    std::shared_ptr<VCMovieSource::Decoding> movie() override { return shared_from_this(); }
    QString sourceWords() const override { return QStringLiteral("the show"); }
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
    QString soundShortfall() const override;
    QString awaitedFrameWords() const override;

    // The drawing stage's threads and the most frames it has held at once (for tests).
    const FrameDrawStage& drawStage() const { return *stage_; }

private:
    // On the work thread: the frame at t as the delegate describes it; a failure to
    // describe it becomes a frame whose drawing fails with the reason.
    DeferredFrame describeFrame(fftime t) const;
    // On a drawing thread: the frame, or a failed frame with the reason (naming `clip`,
    // the clip at that time, when the frame comes out empty).
    static VCMovieImage::Ptr drawFrame(const DeferredFrame& frame, fftime t, const QString& clip);

    const std::weak_ptr<TimelineConverterDelegate> delegate_;
    const double duration_;
    fm::Guarded<LMFFMovie::Ptr> audio_;
    fm::Guarded<std::shared_ptr<const WrittenPieces>> pieces_;
    const std::unique_ptr<FrameDrawStage> stage_;
    // Counts the seeks; a frame asked for under an older count is dropped.
    std::atomic<uint64_t> seeks_ {0};
    // The frames asked for and not handed back yet, by time, with the words of their clip
    // once described (empty before, or where the delegate names none).
    fm::Guarded<std::map<fftime, QString>> awaited_;
};
