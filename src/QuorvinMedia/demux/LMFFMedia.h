#pragma once
// LMFFMedia: one opened view of a media source with a chosen set of streams, placed on a
// movie time line at movie_position. It reads packets, hands each to the stream that owns
// it, seeks, and answers for the picture at a time, the next block of audio in sync, the
// subtitle at a time, and raw packets for stream copy.
//
// Threads: one thread at a time (the movie's decode queue, or an export thread that has
// waited for the queue). The configuration flags and movie_position are atomic and may be
// set from any thread; interrupt() may be called from any thread.
// Ownership: the media owns its streams and shares its source. Pictures are handed out as
// new frame references, packets as LMFFImage copies; both stay valid after the media
// reads on.
// Failure: a media whose source cannot be opened is not open: queries return 0, null or
// empty, reads return nothing and audio reads give silence. At the end of the file every
// decoder is drained once, so the last frames are delivered, then reading reports the end;
// audio whose data ends before its known end says where (audioRanOutAt). Sound data that
// does not decode (a damaged stretch in the middle of a file) is kept as the stretch of
// the media's time it held (undecodedSpans), for the reader to name.

#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/core/lm_time.h"
#include "QuorvinMedia/demux/LMFFImage.h"
#include "QuorvinMedia/demux/LMFFMediaStream.h"
#include "QuorvinMedia/demux/LMFileClock.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "QuorvinMedia/demux/LMStreamSuccession.h"
#include "platform/foundation/Guarded.h"

#include <QString>
#include <QVariant>
#include <atomic>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

struct LMFileMeasure;

class LMFFMedia : public std::enable_shared_from_this<LMFFMedia> {
public:
    using IndexSet = std::optional<std::set<int>>;

    LMFFMedia();
    explicit LMFFMedia(std::shared_ptr<LMMediaSource> source);
    ~LMFFMedia();
    LMFFMedia(const LMFFMedia&) = delete;
    LMFFMedia& operator=(const LMFFMedia&) = delete;

    // Opens the source and a stream object per container stream; a further call only adds
    // streams that appeared since. False when the source cannot be opened.
    bool open();
    bool isOpen() const;
    AVFormatContext* formatContext() const;
    void updateSelectStreams();
    // A new media on a new, unopened copy of the source with the same position and
    // selections; it must be opened before use.
    std::shared_ptr<LMFFMedia> copy() const;

    std::shared_ptr<LMMediaSource> source() const { return source_; }
    void setSource(std::shared_ptr<LMMediaSource> source) { source_ = std::move(source); }
    void interrupt();

    bool isCurrentSynced() const { return isCurrentSynced_.load(); }
    void setIsCurrentSynced(bool v) { isCurrentSynced_.store(v); }
    bool copy_audio_stream() const { return copy_audio_stream_.load(); }
    void setCopy_audio_stream(bool v) { copy_audio_stream_.store(v); }
    bool copy_video_stream() const { return copy_video_stream_.load(); }
    void setCopy_video_stream(bool v) { copy_video_stream_.store(v); }
    bool forward_only_key() const { return forward_only_key_.load(); }
    void setForward_only_key(bool v) { forward_only_key_.store(v); }
    bool disableCacheVideo() const { return disableCacheVideo_.load(); }
    void setDisableCacheVideo(bool v) { disableCacheVideo_.store(v); }
    bool disableVideo() const { return disableVideo_.load(); }
    void setDisableVideo(bool v) { disableVideo_.store(v); }
    fftime movie_position() const { return movie_position_.load(); }
    void setMovie_position(fftime t) { movie_position_.store(t); }
    // Key-value access for the export ("movie_position"); false for an unknown key.
    bool setValueForKey(const QString& key, const QVariant& value);
    fftime last_pts() const { return last_pts_; }

    IndexSet selectStreams() const { return selectStreams_; }
    void setSelectStreams(IndexSet s) { selectStreams_ = std::move(s); }
    IndexSet selectAudios() const { return selectAudios_; }
    void setSelectAudios(IndexSet s) { selectAudios_ = std::move(s); }
    IndexSet selectSubtitles() const { return selectSubtitles_; }
    void setSelectSubtitles(IndexSet s) { selectSubtitles_ = std::move(s); }

    const std::vector<std::unique_ptr<LMFFMediaStream>>& streams() const { return streams_; }
    std::vector<LMFFMediaStream*> audios() const;
    std::vector<LMFFMediaStream*> videos() const;
    std::vector<LMFFMediaStream*> subtitles() const;
    LMFFMediaStream* audioStream() const;
    LMFFMediaStream* videoStream() const;
    LMFFMediaStream* subtitleStream() const;
    bool hasAudio() const;
    bool hasVideo() const;
    bool hasSubtitle() const;

    fftime start_time() const;
    fftime duration() const;
    fftime durationInStreams() const;
    LMFFVideoFormat videoFormat() const;
    float framerate() const;
    double sample_aspect_ratio() const;
    int64_t videoBitrate() const;
    LMFFAudioFormat audioFormat() const;
    int64_t audioBitrate() const;
    int64_t fileBitrate() const;
    QStringList audioNames() const;
    QStringList subtitleNames() const;

    // Moves every open stream to local time t and refills the decoders up to it.
    void seek(fftime t);
    // A reference to the video stream's picture shown at local time t: the last picture
    // whose stored time is at or before it (lastDueTick), known once the picture after it
    // has been decoded; the last picture when the file ends first, the first one for a
    // time before it. Decodes forward as far as t lies ahead, never stopping short (a
    // caller seeks for a long step); null without a video stream.
    ff::SharedFrame videoFrameAtTime(fftime t);

    // Audio of the next `frames` output frames (interleaved float stereo). n ≥ 1: the
    // first n audio streams each fill their own block of frames × 2 floats; n < 1: every
    // audio stream is added into the first block. False (nothing written) when the
    // buffer is too small for that.
    bool readSample(std::span<float> buffer, int nb_stream, int frames);
    bool readSample(std::span<float> buffer, int frames) { return readSample(buffer, 0, frames); }
    // One stream's next frames, placed where its audio falls on the output time line;
    // frames before its audio (or after it ends) stay as the caller left them.
    void readAudioStream(LMFFMediaStream* stream, std::span<float> data, int frames);
    // Where the audio ran out before its known end (its stream's duration, else the
    // media's): the local time, in microseconds, at which a read found no more data
    // because the file ended early or could not be read on; AV_NOPTS_VALUE while it has
    // not (reading past the known end, or an interrupted read, is no running out). The
    // first such time is kept until the next seek.
    fftime audioRanOutAt() const { return audioRanOutAt_.load(); }

    // A stretch of the media's local time (microseconds).
    struct Span {
        fftime from = 0;
        fftime to = 0;
    };
    // The stretches whose sound did not decode, as far as read so far, in the order met
    // (near ones joined; at most kMostSpans). Any thread.
    std::vector<Span> undecodedSpans() const { return undecoded_.get(); }
    static constexpr size_t kMostSpans = 64;
    // Called by an audio stream whose decoder refused a packet: `at` its time stamp in the
    // stream's time base, lasting `length` microseconds.
    void noteUndecoded(const LMFFMediaStream* stream, int64_t at, fftime length);

    // The bitmap subtitle, placed in video coordinates, when local time t falls inside
    // the current subtitle; no reading ahead. Null otherwise.
    fm::EffectImage subtitleAtTime(fftime t) const;
    // Reads ahead to t and returns the text subtitle's dialogue when t falls inside it.
    std::optional<QString> subtitleStringAtTime(fftime t);
    std::shared_ptr<LMAssFrame> readNextSubtitle();

    LMFFImage::Ptr readNextVideoPacket();
    LMFFImage::Ptr readNextAudioPacket();
    LMFFImage::Ptr readNextPacketInStream(LMFFMediaStream* stream);

    // Seeks to t, hands the picture there to `block`, and seeks back to currentTime.
    // Nothing (the block is not called) without a video stream.
    void thumbnailAtTime(
        fftime t, fftime currentTime, const std::function<void(const ff::SharedFrame&)>& block);

    // The stream whose packets those of the container's stream `index` are: its own, or,
    // for one carrying on another (a service's stream on a new PID, as the file's
    // measurement found), that one's. A stream that appears later is added first.
    LMFFMediaStream* mediaStreamForStreamIndex(int index);
    void forwardPacket(const AVPacket* packet);
    bool forwardNextPacket() { return forwardNextPacketCacheVideo(false); }
    bool forwardNextPacketCacheVideo(bool cacheVideo);
    bool forwardStream(LMFFMediaStream* stream);
    LMFFImage::Ptr cacheVideoPacket(const AVPacket* packet, bool pop);
    void clearCacheVideoPackets() { cached_packets.clear(); }
    size_t cachedPacketCount() const { return cached_packets.size(); }
    bool isEnableForwardPacket(const LMFFMediaStream* stream) const;

private:
    // Whether the stream is opened: named by the selection (any without one), and carrying
    // on no other.
    bool isSelected(int index) const;
    // The packet just read as the stream it carries on, its times in that one's time base;
    // false for a late packet of a stream carried on since.
    bool takeAsCarried();
    std::vector<LMFFMediaStream*> enabledStreams(int mediaType) const;
    QStringList languagesOfOpenStreams(int mediaType) const;
    bool drainDecoders();
    bool seekContainer(fftime target, fftime seekTime);
    // Whether the picture shown at the target (media time) is decoded: the picture after
    // it has come out. Pictures due by then that were waiting are stepped over.
    bool videoReachedTarget(fftime target);
    // Whether the picture shown at `tick` (the stream's time base) is known: the picture
    // after it has come out, or one exactly at it. Pictures due by then that were waiting
    // are stepped over.
    static bool pictureShownIsKnown(LMFFMediaStream* stream, int64_t tick);
    // A seek's first steps: the park emptied, every open stream reset to the target.
    void restartStreams(fftime target);
    // Reads until the decoders hold the target (at most `mostPackets` packets).
    void fillToTarget(fftime target, int mostPackets = kSeekForwardPackets);
    // A seek to the key picture at or before the target, by the file's measurement, and on
    // to the target; false when the file has no such list.
    bool seekByKeyPictures(fftime target);
    // Whether the packet just read goes on (a picture before the key picture sought to
    // does not), its times made continuous by the file's clock steps.
    bool takeOnClock(const LMFFMediaStream* stream);
    // A sound packet just read reaches stretches the file's measurement found damaged:
    // they are kept as sound that did not decode.
    void noteDamageReached(const LMFFMediaStream* stream, const LMFileMeasure& measure);
    static constexpr int kSeekForwardPackets = 1001;
    // Whether a seek can land past the key picture its target's picture is decoded from
    // (see seek), so that the landing is checked.
    bool seekMayLandPastKeyPicture() const;
    // Whether the video, after a seek's reading, has no picture at or before the target
    // though it has one there: the container landed past the key picture before it.
    bool landedPastKeyPicture(fftime target);
    // Reads until the stream's buffered audio holds `frames` output frames, or reads no
    // more; the frames it holds. `dataEnded`: set when the file's data ended first.
    int fillAudio(LMFFMediaStream* stream, int frames, bool* dataEnded);
    // Where the `n` buffered output frames of the stream lie against output position `p`:
    // how far after it they begin (`lead`, negative: before it; 0 within the container's
    // rounding) and where they end.
    struct AudioPlace {
        int64_t lead = 0;
        int64_t dataEnd = 0;
    };
    static AudioPlace placeAudio(const LMFFMediaStream& stream, int64_t p, int n);
    // Notes where the stream's audio ran out when a read ended at `dataEnd` (output
    // frames) with `wanted` frames asked for from its position.
    void noteAudioEnd(const LMFFMediaStream* stream, int64_t dataEnd, int64_t wanted);
    int64_t toStreamTime(const LMFFMediaStream* stream, fftime t) const;
    // The last tick of the stream's clock a picture stored at which is shown at media
    // time t (microseconds): pictures at or before t, t taken as the show's time rounded
    // to the microsecond, and, on a clock that rounds the times it stores, within half
    // its tick after t.
    static int64_t lastDueTick(const LMFFMediaStream* stream, fftime t);

    std::atomic<bool> isCurrentSynced_ {false};
    std::atomic<bool> copy_audio_stream_ {false};
    std::atomic<bool> copy_video_stream_ {false};
    std::atomic<bool> forward_only_key_ {false};
    std::atomic<bool> disableCacheVideo_ {false};
    std::atomic<bool> disableVideo_ {false};
    std::shared_ptr<LMMediaSource> source_;
    std::atomic<fftime> movie_position_ {0};
    std::atomic<fftime> audioRanOutAt_ {AV_NOPTS_VALUE};
    fm::Guarded<std::vector<Span>> undecoded_;
    fftime last_pts_ = AV_NOPTS_VALUE;
    std::vector<std::unique_ptr<LMFFMediaStream>> streams_;
    IndexSet selectStreams_;
    IndexSet selectAudios_;
    IndexSet selectSubtitles_;
    std::deque<LMFFImage::Ptr> cached_packets;
    ff::Packet readPacket_;
    LMStreamSuccession succession_ {std::vector<LMStreamSuccessor> {}};
    // Packets taken as their streams' already, to be handed on before the next read: a
    // stream carried on's last ones, and its successor's first behind them.
    std::deque<ff::Packet> taken_;
    // Where each packet read lies on the file's one clock (a file without an index), by
    // the steps of the measurement `clockMeasure_`.
    LMFileClock clock_;
    std::shared_ptr<const LMFileMeasure> clockMeasure_;
    fftime damageReached_ = std::numeric_limits<fftime>::min(); // the sound read since the last seek reaches
    int64_t skipPicturesBefore_ = -1;
    bool readEnded_ = false; // the last read found the end of the file (or an error)
};
