#pragma once
// LMFFMovie: the engine's movie. One or more opened medias laid on one movie time line,
// read as one clip: frames at a movie time, mixed audio for export, seeking, preview
// playback through an output audio graph, thumbnails.
//
// The movie clock is seek_point_ plus the audio frames read since (less those still
// waiting in the output graph), at 44100 Hz. The medias that the clock falls in are the
// current ones; frames and audio come from them. Seeks move the clock at once and queue
// the media work; of several seeks queued before the queue reaches them, only the last
// one touches the medias.
//
// Threads: any thread may call any method. Seeks, frame decodes, thumbnails and preview
// audio run on the movie's own serial decode queue (an operation started from that queue
// runs inline); readSample runs on the caller's thread. The medias are read under one
// lock, so readSample on one thread and queued work on another never overlap; callers
// that need their seek done before reading still wait (flushOperation), as the clock
// only says where reading will go. Actions run on the decode queue.
// Ownership: create() makes a shared movie; queued work keeps it alive until it has run.
// Images handed to actions are shared and never change after the call.
// Failure: queries on a movie without medias give 0, null or empty results; a missing
// frame still calls the action (with no new picture); missing audio reads as silence.

#include "QuorvinMedia/audio/LMOutputAudioGraph.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/core/lm_time.h"
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/effects/LMFFMovieEffector.h"
#include "QuorvinMedia/effects/LMMovieImage.h"
#include "QuorvinMedia/movie/LMStereoAudioEffect.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/SerialQueue.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class LMFFMovie : public std::enable_shared_from_this<LMFFMovie>, public LMOutputAudioGraphDelegate {
public:
    using Ptr = std::shared_ptr<LMFFMovie>;
    using MediaPtr = std::shared_ptr<LMFFMedia>;
    using MediaList = std::vector<MediaPtr>;
    using ImageAction = std::function<void(const LMMovieImage::Ptr& image)>;
    using PacketAction = std::function<void(const LMFFImage::Ptr& packet)>;
    using MediaFilter = std::function<bool(const MediaPtr& media)>;

    static constexpr int kOutputSampleRate = 44100;
    // Preview audio is decoded ahead in blocks of this many frames, while fewer wait.
    static constexpr int kPlayBlockFrames = 2048;

    // A movie without medias: no duration, no audio, no video.
    static Ptr create();
    ~LMFFMovie() override;
    LMFFMovie(const LMFFMovie&) = delete;
    LMFFMovie& operator=(const LMFFMovie&) = delete;

    // The one-time FFmpeg set-up (log level fatal errors only); any number of calls.
    static void initialize();
    // FFmpeg's log level to debug.
    static void open_debug_info();

    void openMedias(const MediaList& medias);
    void close();

    // Audio always leaves the movie as interleaved float stereo 44100 Hz.
    void configOutputFormat(const LMFFAudioFormat& format);
    static LMFFAudioFormat defaultOutputFormat();
    void setExportMovie(bool exportMovie);
    bool isExportMovie() const { return export_movie.load(); }
    void setDisableVideo(bool disable);
    void setCopy_audio_stream(bool copy);
    void setCopy_video_stream(bool copy);
    void setForward_only_key(bool only);
    void setVolume(double volume) { volume_.store(volume); }
    double volume() const { return volume_.load(); }

    fftime duration() const { return duration_.load(); }
    fftime currentTime() const;
    void setCurrentTime(fftime t) { seek(t); }
    void seek(fftime t);
    // Blocks until every operation queued so far has run; false from the queue itself.
    bool flushOperation();
    bool forward() { return true; }

    MediaList medias() const { return medias_.get(); }
    MediaList audios() const;
    MediaList videos() const;
    bool hasAudio() const;
    bool hasVideo() const;
    bool hasSubtitle() const;
    MediaPtr currentVideoMedia() const;
    MediaPtr currentAudioMedia() const;
    MediaPtr videoMediaAtTime(fftime t) const;
    fftime currentVideoMediaMaxTime() const;
    MediaList filterMedias(const MediaFilter& filter) const;
    static MediaList medias(const MediaList& list, const MediaFilter& filter);
    // Marks the medias the clock falls in as current; a media becoming current (or any
    // current one, with force) seeks to the clock.
    void updateCurrentMedias(bool force = false);

    // The frame at t (kLMCurrentTime: the clock) of the current video media, handed to
    // the action on the decode queue.
    void decodeImageAtTime(fftime t, const ImageAction& action, bool waitUntilDone = true);
    void decodeCurrentImageWithAction(const ImageAction& action);
    // Runs the block on the decode queue (inline when already there); wait blocks until
    // it has run.
    void decodeImage(const std::function<void()>& block, bool waitUntilDone);
    // The next raw video packet for stream copy, read in the decode queue's turn: on the
    // caller's thread when the queue is idle, as it is through a copy (runAndWait).
    void decodeImagePacketWithAction(const PacketAction& action);
    // The frame at t fitted into size, without subtitles; the clock and the medias'
    // positions are the same afterwards. Null without a frame there.
    QImage thumbnailAtTime(fftime t, const QSizeF& size);
    static QRectF scaleRect(const QRectF& source, const QRectF& target);

    QSizeF videoSize() const;
    QSizeF videoDisplaySize() const;
    // The whole picture at its pixels' shape, in whole pixels: the coded size stretched by
    // the sample aspect ratio along the side it lengthens (a 720 x 576 picture of 64:45
    // pixels 1024 x 576; of 10:11 pixels 720 x 634), so no detail is dropped before the
    // picture is placed. The coded size for square pixels, and for a shape beyond
    // kMostPixelStretch either way, which no camera or broadcast makes: a damaged header
    // stretching a picture by it would draw hundreds of megabytes a frame.
    QSizeF videoShapedSize() const;
    // The picture as shown: shaped, then turned as the file says (a quarter turn swaps
    // its sides). Every picture of the movie's effects and every geometry of it takes
    // this size; (0, 0) without video.
    QSizeF videoShownSize() const;
    static constexpr double kMostPixelStretch = 8.0;
    double sample_aspect_ratio() const;
    float framerate() const;
    int default_movie_rotate() const;

    // Mixes the next `frames` frames of every current media × volume into buffer and
    // moves the clock on by them. nb_stream 0: one block of frames × 2 floats; n >= 1: n
    // blocks, block i holding the i-th audio stream of each media. False (nothing
    // written, clock unchanged) when the buffer is smaller than that.
    bool readSample(std::span<float> buffer, int nb_stream, int frames);
    bool readSample(std::span<float> buffer, int frames) { return readSample(buffer, 0, frames); }
    // The first media whose audio ran out before its known end while it was mixed
    // (LMFFMedia::audioRanOutAt), or null: the mix reads silence there, though the
    // media's sound goes on.
    MediaPtr mediaWhoseAudioRanOut() const;
    // The stretches of its medias' own time whose sound did not decode, as far as read
    // (LMFFMedia::undecodedSpans), joined where they meet, in time order.
    std::vector<LMFFMedia::Span> undecodedSpans() const;
    LMFFImage::Ptr readNextAudioPacket();
    // Resets the clock to the packet's time (never backwards), or 20 ms on without one.
    void updateAudioPacketTime(const LMFFImage::Ptr& packet);

    LMFFAudioFormat audioFormat() const;
    int64_t audioBitrate() const;
    int audioCodec() const;
    LMFFVideoFormat videoFormat() const;
    int videoCodec() const;
    int64_t videoBitrate() const;
    int64_t fileBitrate() const;
    QStringList audioStreams() const;
    QStringList subtitleStreams() const;
    LMFFMedia::IndexSet selectAudioStreams() const;
    LMFFMedia::IndexSet selectSubtitleStreams() const;
    void setSelectAudioStreams(const LMFFMedia::IndexSet& streams);
    void setSelectSubtitleStreams(const LMFFMedia::IndexSet& streams);

    // Replaces the external subtitle file; true when it has a subtitle stream.
    bool openSubtitle(const QString& path);
    MediaPtr subtitle() const { return subtitle_.get(); }

    // The audio effect on the mixed sound (export reading with nb_stream 0). The effect
    // units (LMEffectAudioUnit) make it unless another factory is set; null sets them back.
    static void setAudioEffectFactory(LMMovieAudioEffectFactory factory);
    QVariantMap effectAudioInfo() const { return effect_audio_dict.get(); }
    void updateEffectAudioWithInfo(const QVariantMap& info);

    // Preview playback; each does nothing without an output graph.
    void play();
    void pause();
    void stop() { pause(); }
    bool isPlay() const;
    void setPlayVolume(double volume);
    double playVolume() const;
    void setRate(float rate);
    float rate() const;
    void decodeMoreAudioDataToAudioOutput() override;
    bool decodeAudioToAudioOutput();
    std::shared_ptr<LMOutputAudioGraph> audioOutputGraph() const { return audioOutputGraph_.get(); }

    // The movie's picture settings and current frame.
    LMMovieImage::Ptr cached_movie_image() const { return cached_movie_image_; }
    // A new settings interface over the movie's picture.
    std::shared_ptr<LMFFMovieEffector> effector() const
    {
        return LMFFMovieEffector::effectWithMovieImage(cached_movie_image_);
    }

protected:
    LMFFMovie();

private:
    struct Clock {
        fftime seek_point_ = 0;
        double decode_samples_ = 0.0;
    };
    void resetClock(fftime t);
    fftime currentTimeFrom(const Clock& clock) const;
    void runSeek(fftime t, LMOutputAudioGraph* graph);
    void decodeFrame(fftime t, const ImageAction& action);
    bool mixAudio(std::span<float> buffer, int nb_stream, int frames);
    MediaPtr lastMediaWhere(const MediaFilter& filter) const;

    // The movie clock, read and written from any thread as one value.
    fm::Guarded<Clock> clock_;
    std::atomic<fftime> duration_ {0};
    std::atomic<bool> export_movie {false};
    std::atomic<double> volume_ {1.0};
    fm::Guarded<MediaList> medias_;
    fm::Guarded<MediaPtr> subtitle_;
    fm::Guarded<MediaPtr> videoMedia_;
    fm::Guarded<std::shared_ptr<LMOutputAudioGraph>> audioOutputGraph_;
    fm::Guarded<QVariantMap> effect_audio_dict;
    const LMMovieImage::Ptr cached_movie_image_;

    // Serialises every use of the medias' reading state (seek, decode, audio) between
    // the decode queue and readSample's callers; guards scratch_ and effect_audio too.
    std::recursive_mutex mediaMutex_;
    std::vector<float> scratch_; // grown on demand, never on the stack
    std::unique_ptr<LMStereoAudioEffect> effect_audio;
    std::vector<float> playBlock_; // decode queue only
    std::atomic<bool> audioDecodeQueued_ {false}; // one preview decode waits at a time

    fm::SerialQueue decodeQueue;
};
