#pragma once
// LMVideoConverter: writes the segments of one or more movies, one after another, into
// one movie file (the path's extension picks the container). Each frame is decoded and
// encoded again with the movie's effects, or, where the codecs and container allow,
// the compressed packets are copied as they are.
//
// Packet copy is asked for with updateConverterSpeedFast(video, audio) and happens only
// when every segment comes from one movie without effects, the copy table accepts the
// extension and codec ("mov:video:h264", ...; case-sensitive), and for audio, when video
// is copied too, the movie has a single audio stream and the output at most 2 channels.
// A copied segment starts at its first key packet.
//
// Otherwise frames go through a pool of 5 bitmaps with at most 10 in flight, video kept
// at most 1 s ahead of the sound, and audio in 1024-frame chunks faded by the segments'
// fades. A ".dvd" output always has sound (silence without source sound), a ".dv" output
// a picture.
//
// Threads: startConvert, pause, resume and cancel on the caller's (GUI) thread; the
// conversion runs on a thread of its own; frames are drawn on the movies' decode
// queues. progress(), timeNeedUse() and the state queries may be read from any thread.
// The delegate hears of pause and resume on the caller's thread and of the finish on the
// GUI thread (fm::dispatch::mainQueue), once, whatever the end.
// Ownership: make it with create() (shared): the conversion thread keeps it alive. The
// delegate is not owned; clear it before it goes away. A converter is started once.
// Failure: an output that is one of the inputs (refused before anything is deleted),
// that cannot be made or started, or a write error (a full disk) ends the conversion
// with isFailed() and errorString(); a failed or cancelled conversion leaves no file.

#include "QuorvinMedia/convert/LMConvertSupport.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/core/lm_time.h"
#include "QuorvinMedia/image/LMCImagePool.h"
#include "QuorvinMedia/movie/LMSegmentMovie.h"
#include "platform/foundation/Guarded.h"
#include "platform/image/EffectImage.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class LMFFMovieFileOutput;
class LMVideoConverter;

class LMVideoConverterDelegate {
public:
    virtual ~LMVideoConverterDelegate() = default;
    virtual void converterDidFinished(LMVideoConverter*) { }
    virtual void converterDidPaused(LMVideoConverter*) { }
    virtual void converterDidResume(LMVideoConverter*) { }
};

class LMVideoConverter : public std::enable_shared_from_this<LMVideoConverter> {
public:
    using SegmentList = std::vector<LMSegmentMovie::Ptr>;
    using BufferBlock = std::function<void(LMBitmapImage* buffer)>;

    static constexpr int kPoolCacheCount = 5;
    static constexpr int kMaxFramesInFlight = 10;
    static constexpr fftime kVideoLead = 1000000;

    static std::shared_ptr<LMVideoConverter> create();
    virtual ~LMVideoConverter();
    LMVideoConverter(const LMVideoConverter&) = delete;
    LMVideoConverter& operator=(const LMVideoConverter&) = delete;

    // --- set-up (before startConvert) ---
    void setDelegate(LMVideoConverterDelegate* delegate) { delegate_.store(delegate); }
    LMVideoConverterDelegate* delegate() const { return delegate_.load(); }
    SegmentList movies() const { return movies_.get(); }
    void setMovies(SegmentList movies) { movies_.set(std::move(movies)); }
    QString path() const { return path_.get(); }
    void setPath(const QString& path) { path_.set(path); }
    LMFFMovieFileOutputFormat movieOutputFormat() const { return movieOutputFormat_.get(); }
    void setMovieOutputFormat(const LMFFMovieFileOutputFormat& format) { movieOutputFormat_.set(format); }
    bool copyImage() const { return copyImage_.load(); }
    void setCopyImage(bool v) { copyImage_.store(v); }
    int32_t pool_cache_count() const { return pool_cache_count_.load(); }
    void setPool_cache_count(int32_t n) { pool_cache_count_.store(n); }
    // Asks for packet copy of video and of audio (which the checks may withdraw).
    void updateConverterSpeedFast(bool fast, bool audio);

    // --- running ---
    void startConvert();
    void pause();
    void resume();
    void cancel();
    void stopConvert();

    bool isStarted() const { return is_started.load(); }
    bool isPaused() const { return is_paused.load(); }
    bool isCanceled() const { return is_cancelled.load(); }
    bool isFinished() const { return is_finished.load(); }
    bool isFailed() const { return failed_.load(); }
    QString errorString() const { return errorString_.get(); }

    // Output sample frames written over the total, at most 0.99 (finish is told apart).
    double progress() const;
    double timeNeedUse() const { return timeNeedUse_.load(); }
    int64_t currentMovieIndex() const { return currentMovieIndex_.load(); }
    LMSegmentMovie::Ptr currentMovie() const { return currentMovie_.get(); }
    fftime duration() const { return duration_.load(); }
    int64_t convert_frames() const { return convert_frames_.load(); }
    bool hasAudio() const { return hasAudio_.load(); }
    bool hasVideo() const { return hasVideo_.load(); }
    bool skipDecodeImage() const { return skipDecodeImage_.load(); }
    bool skipDecodeAudio() const { return skipDecodeAudio_.load(); }

    // --- the copy table ---
    static bool acceptCodecCopy(const QString& key);
    // Whether the output path's extension (as written) and the codec may be copied.
    bool can_copy_codec_id(int codecId, bool isVideo) const;
    bool isCanCopyImageForMovie(const LMSegmentMovie::Ptr& segment) const;

    // --- pieces of the conversion, open to subclasses ---
    // Takes a free buffer (waiting while there is none), hands it to the block and puts
    // it in line for the encoder; nothing once the conversion is stopping.
    void fillImageBufferWithBlock(const BufferBlock& block);
    static void drawImage(const fm::EffectImage& image, LMBitmapImage* to);
    // `frame` sample frames of the movie's mixed sound, faded as chunk `hasRead` of
    // `total` with the fades given (sample frames). False, with the buffer silenced, when
    // the movie cannot fill it.
    static bool readMovie(LMFFMovie* movie, std::span<float> sample, int frame, int64_t hasRead,
        int64_t total, int64_t fadeIn, int64_t fadeOut);
    virtual bool isEncodingInSingleThread() const { return true; }

protected:
    LMVideoConverter();
    virtual void updateProgressDisplay() { }
    virtual void updateConverterViewStatus() { }
    virtual void destroyImageContextPool() { }
    void createImageContextPool(const LMFFVideoFormat& size);

private:
    struct Segment;
    void updateConverterContent();
    void updateConverterSpeedMode();
    void updateConverterStatus();
    void startConvertHelper();
    bool startMovieOutput();
    void startConverting();
    void convertSegment(Segment& seg);
    bool videoStep(Segment& seg);
    void audioStep(Segment& seg);
    void stopMovieOutput();
    void stopConvertHelper();
    void fail(const QString& reason);
    bool stopping() const { return is_cancelled.load() || failed_.load(); }
    void waitForHandOver(std::chrono::milliseconds most);
    void signalHandOver();

    std::atomic<LMVideoConverterDelegate*> delegate_ {nullptr};
    fm::Guarded<SegmentList> movies_;
    fm::Guarded<QString> path_;
    fm::Guarded<LMFFMovieFileOutputFormat> movieOutputFormat_;
    fm::Guarded<LMSegmentMovie::Ptr> currentMovie_;
    std::atomic<int64_t> currentMovieIndex_ {0};
    std::atomic<bool> hasAudio_ {false};
    std::atomic<bool> hasVideo_ {false};
    std::atomic<bool> copyImage_ {true};
    std::atomic<bool> skipDecodeImage_ {false};
    std::atomic<bool> skipDecodeAudio_ {false};
    std::atomic<fftime> duration_ {1};
    std::atomic<int64_t> convert_frames_ {0};
    std::atomic<int32_t> pool_cache_count_ {kPoolCacheCount};
    // The output's input sample rate, for progress(); 0 without an output.
    std::atomic<int32_t> progressSampleRate_ {0};
    std::atomic<bool> is_started {false};
    std::atomic<bool> is_paused {false};
    std::atomic<bool> is_cancelled {false};
    std::atomic<bool> is_finished {false};
    std::atomic<bool> failed_ {false};
    fm::Guarded<QString> errorString_;
    std::atomic<double> timeNeedUse_ {0.0};
    // The conversion thread's estimate state.
    double lastPercentCalculated_ = 0.0;
    double lastCalculateTime_ = 0.0;

    LMCImagePool imagePool;
    // The conversion thread's output; null when it could not start.
    std::unique_ptr<LMFFMovieFileOutput> movieOutput;
    bool createdOutput_ = false;

    // Wakes a waiting side (pause, the pool's two ends); guards handOverGeneration_.
    std::mutex handOverMutex_;
    std::condition_variable handOver_;
    uint64_t handOverGeneration_ = 0;
};
