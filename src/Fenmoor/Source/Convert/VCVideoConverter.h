#pragma once
// VCVideoConverter: turns an ordered list of movie sources into one movie file. It is
// the only writer of exported movies (the timeline export, DVD titles and menus).
//
// A run writes through the engine's LMFFMovieFileOutput into a temporary file (named
// with the target's extension, which picks the container) and moves it to the target
// at a normal end. Its frame loop, on a thread of its own, requests frames of the
// sources (at most kMaxFramesInFlight in flight, 5 pooled bitmaps, video at most 1 s ahead of
// the sound) and writes them, while each source's sound, in 1024-frame chunks faded at its
// ends, is written on a thread of its own (at most 0.5 s past the pictures). The sources render
// on their own threads while the loop encodes; an opaque frame of the movie's size
// becomes its pool bitmap without a copy, so the pool also bounds the finished frames
// alive at once (5, and the one waiting for a bitmap). A ".dvd" target
// always gets a sound track (silent without source sound), a ".dv" target a picture.
//
// Status: ready 1, running 4, canceled 8, finished 16. A run that fails (the output
// cannot be opened or started, the encoder or the disk fails, a frame cannot be made
// or does not come within the watchdog time, a source has no length, the target is
// taken or the move fails) ends finished with isFailed() and a reason in
// errorString(); nothing is left at the target. When only the move failed the movie
// is kept at keptPath(), in the data folder's "Kept Exports" (KeptExports; never in the
// temporary folder, which the next launch empties), and the reason says so; when it
// cannot be kept there either, the reason says it is gone. A full target disk is named
// as such.
//
// Threads: startConvert, cancel and the queries from any thread (in practice the GUI
// thread or the DVD workflow's thread); the run on its own thread, counted as work under
// way (fm::startWorkThread) until it has let the converter go; frame actions on the
// sources' decode threads. The delegate is told on the GUI thread
// (fm::dispatch::mainQueue), once per run, whatever its end.
// Ownership: make it with create() (shared): the run and queued frame actions keep it
// alive. The delegate is not owned; clear it (setDelegate(nullptr)) on the GUI thread
// before the delegate goes away. Sources are shared for the run.

#include "Fenmoor/Source/Convert/VCMovieSource.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/core/lm_time.h"
#include "QuorvinMedia/image/LMCImagePool.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"
#include "platform/foundation/Guarded.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class VCVideoConverter;

class VCVideoConverterDelegate {
public:
    virtual ~VCVideoConverterDelegate() = default;
    // GUI thread; once at the end of every run: normal, failed or canceled.
    virtual void converterDidFinished(VCVideoConverter* converter) = 0;
};

class VCVideoConverter : public std::enable_shared_from_this<VCVideoConverter> {
public:
    using SourceList = std::vector<std::shared_ptr<VCMovieSource>>;

    enum Status : int64_t { kReady = 1, kRunning = 4, kCanceled = 8, kFinished = 16 };

    // Frames asked for ahead of the one written: enough to carry the encoder over a
    // block's set-up on the work thread (up to a quarter of a second) at a disc's frame
    // size. What they hold is bounded by the drawing stage's memory, not by this count.
    static constexpr int kMaxFramesInFlight = 40;
    static constexpr int kPoolBitmaps = 5;
    static constexpr fftime kVideoLead = 1000000;
    // How far the sound, written on a thread of its own, may run past the pictures
    // written (the muxer then holds at most this much sound for the pictures to come).
    static constexpr fftime kSoundLead = 500000;
    static constexpr std::chrono::seconds kDefaultWatchdog {30};

    static std::shared_ptr<VCVideoConverter> create();
    ~VCVideoConverter();
    VCVideoConverter(const VCVideoConverter&) = delete;
    VCVideoConverter& operator=(const VCVideoConverter&) = delete;

    void setMovies(SourceList movies) { movies_.set(std::move(movies)); }
    void setPath(const QString& path) { path_.set(path); }
    QString path() const { return path_.get(); }
    void setMovieOutputFormat(const LMFFMovieFileOutputFormat& format) { movieOutputFormat_.set(format); }
    LMFFMovieFileOutputFormat movieOutputFormat() const { return movieOutputFormat_.get(); }
    void setDelegate(VCVideoConverterDelegate* delegate) { delegate_.store(delegate); }
    // How long the loop waits for a requested frame before it gives the run up.
    void setWatchdogTimeout(std::chrono::milliseconds timeout) { watchdogMs_.store(timeout.count()); }

    void startConvert();
    void cancel();
    double progress() const;

    int64_t statusType() const { return statusType_.load(); }
    bool isReady() const { return (statusType() & kReady) != 0; }
    bool isExecuting() const { return (statusType() & kRunning) != 0; }
    bool isRunning() const { return statusType() == kRunning; }
    bool isCanceled() const { return statusType() == kCanceled; }
    bool isFinished() const { return statusType() == kFinished; }
    bool isFailed() const { return failed_.load(); }
    // Whether a run's thread is still at work: a cancelled run ends at once, but removes
    // its partial files and posts its end before its thread is done. The frames it asked
    // for may still be drawn by their sources (their queues' end is the sources' to tell).
    bool isRunThreadActive() const { return threadActive_.load(); }
    QString errorString() const { return errorString_.get(); }
    // Where a movie that could not be moved to the target was left; empty otherwise.
    QString keptPath() const { return keptPath_.get(); }

    fftime duration() const { return duration_.load(); }
    bool hasAudio() const { return hasAudio_.load(); }
    bool hasVideo() const { return hasVideo_.load(); }
    int64_t convert_frames() const { return convert_frames_.load(); }
    int64_t video_pts() const { return video_pts_.load(); }
    int64_t currentMovieIndex() const { return currentMovieIndex_.load(); }

private:
    VCVideoConverter();

    struct SourceRates;
    void run();
    // Tells the delegate, on the GUI thread, that the run has ended.
    void reportEnd();
    bool openOutput(LMFFMovieFileOutput& output, const QString& tempPath);
    void runFrameLoop(LMFFMovieFileOutput* output);
    void convertSource(LMFFMovieFileOutput* output, VCMovieSource& source);
    void requestFrame(VCMovieSource::Decoding& m, fftime t);
    void frameAction(const VCMovieImage::Ptr& image, fftime t, int64_t run);
    void handOnFrame(const VCMovieImage::Ptr& image, fftime t, int64_t run);
    void finishOutput(LMFFMovieFileOutput* output, const QString& tempPath);
    bool stopRequested() const { return isCanceled() || isFailed(); }
    // The hand-over count, to read before looking into the pool; waiting returns when a
    // bitmap was filled or freed since, or after `most`.
    uint64_t handOverSeen();
    void signalHandOver();
    void waitForHandOver(uint64_t seen, std::chrono::milliseconds most);
    // Records the first failure; later ones add nothing.
    void fail(const QString& reason);
    // The source at `position` (counted from 1) of `count` in the person's words: its own,
    // else "the movie", or "part 2 of the movie" among several.
    static QString wordsOf(const VCMovieSource& source, int64_t position, size_t count);
    // A write of the movie failed: the engine's words, led by "The disk is full: ..."
    // when the disk it writes to is.
    void failWriting(const QString& what, LMFFMovieFileOutput& output);
    // Claims the end for a move: false once canceled. A cancel after it does nothing.
    bool commitToTarget();

    fm::Guarded<SourceList> movies_;
    fm::Guarded<QString> path_;
    fm::Guarded<LMFFMovieFileOutputFormat> movieOutputFormat_;
    // What the run's video encoder is given, while the run writes video: frames are
    // converted to it on the thread that hands them on, not on the loop's.
    fm::Guarded<std::optional<LMFFMovieFileOutput::EncoderPicture>> encoderPicture_;
    std::atomic<VCVideoConverterDelegate*> delegate_ {nullptr};
    std::atomic<int64_t> watchdogMs_ {
        std::chrono::duration_cast<std::chrono::milliseconds>(kDefaultWatchdog).count()};

    LMCImagePool imagePool;
    std::atomic<int64_t> statusType_ {kReady};
    std::atomic<fftime> duration_ {1};
    std::atomic<bool> hasAudio_ {false};
    std::atomic<bool> hasVideo_ {false};
    std::atomic<int64_t> convert_frames_ {0};
    std::atomic<int64_t> video_pts_ {0};
    std::atomic<int64_t> currentMovieIndex_ {0};
    // The output's audio sample rate and the format's frame rate, for progress().
    std::atomic<int32_t> progressSampleRate_ {0};
    std::atomic<int32_t> progressFrameRate_ {0};
    std::atomic<bool> runActive_ {false};
    std::atomic<bool> threadActive_ {false};
    // Frame actions of an earlier run that arrive late are dropped by this number.
    std::atomic<int64_t> runGeneration_ {0};

    std::atomic<bool> failed_ {false};
    fm::Guarded<QString> errorString_;
    fm::Guarded<QString> keptPath_;

    // Wakes a side of the bitmap pool waiting for the other; guards handOverGeneration_.
    std::mutex handOverMutex_;
    std::condition_variable handOver_;
    uint64_t handOverGeneration_ = 0;

    // Orders cancel() against the run's decision to move the movie into place; guards
    // committed_.
    std::mutex commitMutex_;
    bool committed_ = false;
};
