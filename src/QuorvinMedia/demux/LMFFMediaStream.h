#pragma once
// LMFFMediaStream: one stream of an opened media. It owns the stream's decoder and turns
// the packets its media hands it into the current picture (video), resampled audio
// waiting to be read (audio), a bitmap or a dialogue line (subtitles), or keeps them as
// raw packets for stream copy. It reports the stream's format, frame rate and language,
// and resets itself on a seek.
//
// Threads: used from the thread that reads its media, one at a time; only the resampler
// inside may be read from another thread (it has its own lock).
// Ownership: owned by its LMFFMedia; the AVStream belongs to the media's source. The
// current picture is handed out as a new reference (frame()), never as the stream's own
// AVFrame, so a holder never sees it change.
// Failure: a stream whose decoder cannot be found or opened stays closed and is never
// enabled; decoder errors drop the packet, are logged, and tell the media the stretch of
// time the packet held (its duration, or for sound its bytes at the stream's bit rate,
// as a damaged stretch of an MP3 comes as one packet of all the bytes up to the next
// frame). What does not decode at the start of a read, before the decoder's first frame,
// is told only when it lasts longer than the partial frames a read that begins inside an
// MPEG program or transport stream starts with (kPartialStart).

#include "QuorvinMedia/audio/LMFFAudioResample.h"
#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/core/lm_time.h"
#include "QuorvinMedia/demux/LMAssFrame.h"
#include "QuorvinMedia/demux/LMFFImage.h"
#include "platform/image/EffectImage.h"

#include <QByteArray>
#include <array>
#include <deque>
#include <memory>
#include <span>

class LMFFMedia;

class LMFFMediaStream {
public:
    LMFFMediaStream(LMFFMedia* media, AVStream* stream);
    ~LMFFMediaStream();
    LMFFMediaStream(const LMFFMediaStream&) = delete;
    LMFFMediaStream& operator=(const LMFFMediaStream&) = delete;

    bool open();
    bool isOpen() const;
    void close();

    // Decodes a whole packet; true when it produced a frame. A null packet drains the
    // decoder at the end of the file, so frames it still holds come out.
    bool decodePacket(const AVPacket* packet);
    // Decoded pictures wait here when one packet (or the drain) gives several; each call
    // makes the oldest the current picture (the current one becomes the one before it).
    bool hasPendingFrame() const { return !pendingFrames_.empty(); }
    bool popPendingFrame();
    // Whether a decoded picture is due by `ts` (timebase units): its time is at or before
    // it. Every picture that comes out has a time (see timeFromOrder); one without would
    // be due at any time.
    static bool isDueBy(int64_t pts, int64_t ts) { return pts == AV_NOPTS_VALUE || pts <= ts; }
    // Whether the current picture comes after `ts`: the picture shown at ts is then the
    // one before it, which is kept.
    bool currentIsAfter(int64_t ts) const { return frameHasPicture() && !isDueBy(framePts(), ts); }
    // Lets the picture before the current one go (the current one is the one shown from
    // now on).
    void letPreviousPictureGo();
    // A new reference to the picture shown at `ts`: the last decoded picture due by it,
    // of the current one and the one before it; the current one otherwise (the video's
    // first picture for a time before it), as frame() gives it.
    ff::SharedFrame pictureAt(int64_t ts) const;

    bool hasPacket() const { return !rawPackets.empty(); }
    LMFFImage::Ptr popFirstRawPacket();

    // Resets to t (in timebase units): flushes the decoder, drops the picture, the
    // bitmap subtitle, raw packets and buffered audio, and moves the audio position.
    void seek(int64_t t);

    // A new reference to the current frame (its picture for video; the properties of the
    // last kept frame for audio and subtitles).
    ff::SharedFrame frame() const;
    int64_t framePts() const { return current_frame->pts; }
    int64_t frameDuration() const;
    bool frameHasPicture() const { return current_frame->data[0] != nullptr; }
    int frameSamples() const { return current_frame->nb_samples; }
    void copyFrameAttrsToCurrentFrame(const AVFrame* frame);
    void copyFrameToCurrentFrame(AVFrame* frame);

    AVStream* stream() const { return stream_; }
    AVCodecContext* codecContext() const { return codecContext_.get(); }
    int mediaType() const;
    bool isVideo() const { return mediaType() == AVMEDIA_TYPE_VIDEO; }
    bool isAudio() const { return mediaType() == AVMEDIA_TYPE_AUDIO; }
    bool isSubtitle() const { return mediaType() == AVMEDIA_TYPE_SUBTITLE; }
    bool isValidAudio() const { return false; }

    AVRational timebase() const;
    AVRational framebase() const;
    AVRational audioOutputTimebase() const;

    int64_t duration() const;
    int64_t bitrate() const;
    int get_codec_id() const;
    QString codecName() const;
    LMFFAudioFormat audioFormat() const;
    int channels() const;
    LMFFVideoFormat videoFormat() const;
    // A pixel's shown width over its height: the container's where it says one, else the
    // stream's; 1.0 when neither does.
    double sample_aspect_ratio() const;
    float framerate() const;
    QString language() const;
    QString getMetadataValueForKey(const QString& key) const;
    int getMetadataRotate() const;

    // The decoder's palette text from 16 entries of 0x00YYCrCb (DVD subpictures).
    void fillPalette(const std::array<uint32_t, 16>& palette);

    // Buffered resampled audio.
    int readSample(std::span<float> buffer, int frames);
    int outputSamples() const;
    // Output frames the resampler still holds back: the buffered audio ends this much
    // before the last decoded frame does.
    int heldOutputSamples() const;
    // Drops n buffered output frames from the front.
    void dropOutputSamples(int n);
    // Whether no audio has been read since the read began (opening, seek): its first
    // frame may then begin before the time asked for.
    bool audioReadStarting() const { return audioReadStarting_; }
    void audioReadStarted() { audioReadStarting_ = false; }
    LMFFAudioFormat audioOutputFormat() const;
    // Channels of the resampled output (2 unless changed).
    int audioOutputChannels() const;
    void setAudioResampleChannels(int channels);
    fftime last_audio_frame_end_time() const { return last_audio_frame_time; }

    // The frame-rate rule on a real and an average rate.
    static float framerateFor(AVRational real, AVRational average);
    // Threads of a video decoder for pictures of width x height on `cores` cores (0: the
    // decoder's own choice). Every frame thread holds pictures of its own: a 1080p 10-bit
    // HEVC decoder held 150 MB on nine threads and 84 MB on four (a 4K one 472 and 282 MB),
    // and a show keeps two or three open. Four threads still decode that 4K video at three
    // times the speed it plays.
    static int videoDecodeThreads(int width, int height, int cores);
    // While it lives, the video streams this thread opens decode on `threads` threads
    // instead (a first picture for a thumbnail: one thread holds a few pictures, four a
    // dozen); the one before it afterwards.
    class DecodeThreadsOnThisThread {
    public:
        explicit DecodeThreadsOnThisThread(int threads);
        ~DecodeThreadsOnThisThread();
        DecodeThreadsOnThisThread(const DecodeThreadsOnThisThread&) = delete;
        DecodeThreadsOnThisThread& operator=(const DecodeThreadsOnThisThread&) = delete;

    private:
        int before_;
    };
    // The palette text handed to the DVD subtitle decoder.
    static QByteArray paletteText(const std::array<uint32_t, 16>& palette);

    // The last bitmap subtitle, placed in the video's y-up coordinates; null when none.
    fm::EffectImage subtitleImage() const { return subtitle; }
    std::shared_ptr<LMAssFrame> assFrame() const { return assFrame_; }
    void clearAssFrame() { assFrame_.reset(); }

    bool enable = false;
    bool hasFrame = false;
    int64_t audio_sync_frame = 0;

private:
    // Sends a packet (null: the end) and, for video, queues every picture that comes out.
    void sendPacket(const AVPacket* packet);
    // One frame out of the decoder, its pts set to the best-effort time stamp; false
    // when the decoder has none now (errors are logged).
    bool receiveFrame(AVFrame* frame);
    // Tells the media that the last sound packet sent did not decode; before the first
    // frame of a read, holds it back instead.
    void noteUndecoded();
    // Tells the media what was held back, when it lasted longer than the partial frames a
    // read may begin with: up to `resumedAt` (stream time base), where sound decoded
    // again, or without one, for its packets' bytes. Nothing is held afterwards.
    void settleHeldUndecoded(int64_t resumedAt);
    // A new read (opening, seek): nothing decoded and nothing held yet.
    void startRead();
    // Queues every picture the decoder gives, each with its time.
    void receiveVideo();
    // A picture without a time of its own (an MPEG stream may stamp only some of its PES
    // packets) follows the one before it by that one's length: pictures come out in the
    // order they are shown. The first of a read follows on from where the read began.
    void timeFromOrder(AVFrame* picture);
    // How long a picture lasts, in timebase units: its own duration, else one period of
    // the stream's rate; at least one tick.
    int64_t pictureLength(const AVFrame* picture) const;
    bool receiveAudio(int64_t packetPts);
    bool decodeSubtitle(const AVPacket* packet);
    void keepAudioFrame(AVFrame* frame, int64_t& accumulated, int64_t& firstPts, bool& produced);
    void setBitmapSubtitle(const AVSubtitleRect* rect);
    void keepRawPacket(const AVPacket* packet);

    ff::Frame current_frame;
    LMFFMedia* media_ = nullptr;
    AVStream* stream_ = nullptr;
    ff::CodecContext codecContext_;
    fm::EffectImage subtitle;
    std::shared_ptr<LMAssFrame> assFrame_;
    std::unique_ptr<LMFFAudioResample> resample;
    std::deque<LMFFImage::Ptr> rawPackets;
    std::deque<ff::Frame> pendingFrames_;
    // The picture that was current before the current one (video); none after a seek.
    ff::Frame previousPicture_ = ff::allocFrame();
    ff::Frame work_;
    QByteArray paletteText_;
    bool drained_ = false;
    // A high-dynamic-range video is logged once, at its first opening.
    bool hdrReported_ = false;
    fftime last_audio_frame_time = 0;
    // The last packet sent: its time stamp and the microseconds it holds.
    int64_t sentAt_ = AV_NOPTS_VALUE;
    fftime sentLength_ = 0;
    // Whether the decoder has given a frame since the read began, and the stretch (stream
    // time base) of the sound that did not decode before it.
    bool decodedSinceStart_ = false;
    bool audioReadStarting_ = true;
    int64_t heldFrom_ = AV_NOPTS_VALUE;
    int64_t heldEnd_ = AV_NOPTS_VALUE;
    // The time (timebase units) of the next picture that comes without one.
    int64_t nextPictureAt_ = AV_NOPTS_VALUE;

private:
    void reportHdr();
};
