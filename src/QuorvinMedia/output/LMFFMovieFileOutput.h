#pragma once
// LMFFMovieFileOutput: writes one movie or audio file. The container follows the
// extension of the path; video arrives as pictures (decoded frames, drawing surfaces,
// raw data images, bitmaps), audio as interleaved PCM, optionally a subtitle stream, and
// for conversion without re-encoding, compressed packets that are retimed and copied.
// A caller may name the container instead (setContainerName) and give the muxer options
// for the header (setMuxerOptions), e.g. a fragmented MPEG-4 file whatever the extension.
// Pictures go through the object's colour converter (unless already in the encoder's
// format and size) and PCM through its resampler, so the encoders only ever see their
// own formats. A YUV encoder gets the matrix, range, primaries and transfer that
// LMVideoColour gives for its format and height (BT.709 above 576 lines, BT.601 up to
// it); the converter writes pictures with them and the stream and container carry them.
//
// Order of use: setPath, setMovieFormat, openVideo / openAudio (or the copy and
// subtitle calls), setAudioInputFormat, startOutput, any interleaving of writes,
// stopOutput. One object writes exactly one file: after stopOutput nothing reopens.
//
// Threads: one thread drives an object from open to stop. Between startOutput and
// stopOutput, one other thread may write the sound (writeAudioData, writeSample) while
// the driving thread writes pictures: the two encoders are apart and the muxer is taken
// by one write at a time. The path, the formats, the state flags and the last error may
// also be read from other threads.
// Ownership: the object owns its muxer, encoders, converter and resampler; pictures,
// frames and packets passed in stay the caller's and are never changed.
// Failure: an unknown extension gives no container and every open call does nothing; an
// encoder that cannot be found or opened leaves its stream closed (the container keeps
// no trace of it). The first encoder or muxer error while writing (send/receive, packet
// write, trailer, closing the file) is kept: later writes do nothing and return false,
// stopOutput returns false and lastError() gives the operation, the path and FFmpeg's
// text. An output destroyed without stopOutput is finished (if started) or closed.

#include "QuorvinMedia/audio/LMFFAudioResample.h"
#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/core/lm_time.h"
#include "QuorvinMedia/effects/LMFramePool.h"
#include "QuorvinMedia/image/LMDataImage.h"
#include "QuorvinMedia/image/LMFFImageColorspaceConverter.h"
#include "platform/foundation/Guarded.h"

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

class LMBitmapImage;
class LMFFImage;
class LMFFMedia;
class LMMovieImage;

class LMFFMovieFileOutput {
public:
    LMFFMovieFileOutput();
    explicit LMFFMovieFileOutput(const QString& path);
    virtual ~LMFFMovieFileOutput();
    LMFFMovieFileOutput(const LMFFMovieFileOutput&) = delete;
    LMFFMovieFileOutput& operator=(const LMFFMovieFileOutput&) = delete;

    // Set-up and state
    QString path() const { return path_.get(); }
    void setPath(const QString& path) { path_.set(path); }
    LMFFMovieFileOutputFormat movieFormat() const { return movieFormat_.get(); }
    void setMovieFormat(const LMFFMovieFileOutputFormat& format) { movieFormat_.set(format); }
    LMFFAudioFormat audioInputFormat() const { return audioInputFormat_.get(); }
    void setAudioInputFormat(const LMFFAudioFormat& format) { audioInputFormat_.set(format); }
    // libx264's speed preset: "fast" unless set; a live capture asks for "ultrafast".
    QString videoPreset() const { return videoPreset_.get(); }
    void setVideoPreset(const QString& preset) { videoPreset_.set(preset); }
    // The threads libx264 gets for a picture of that size on that many usable cores: one a
    // core, at most 6, above 1280x720 on 4 cores or more; else 0, its own choice of one
    // and a half a core.
    static int h264Threads(int width, int height, int cores);
    // A muxer by FFmpeg's short name ("wav", "ipod", ...); empty (the default) picks it by
    // the path's extension. Read when the container is made.
    QString containerName() const { return containerName_.get(); }
    void setContainerName(const QString& name) { containerName_.set(name); }
    // Options for the container's header (muxer and format-context options by name, such
    // as "movflags" or "flush_packets"); options the muxer does not know are ignored.
    QMap<QString, QString> muxerOptions() const { return muxerOptions_.get(); }
    void setMuxerOptions(const QMap<QString, QString>& options) { muxerOptions_.set(options); }
    LMFFAudioResample& resample() { return *resample_; }
    LMFFImageColorspaceConverter& videoConverter() { return *videoConverter_; }

    // Makes the muxer for the path's extension, once (never again after stopOutput).
    void createMovieOutput();
    void openVideo();
    void openAudio();
    // A subtitle stream whose encoder gets a copy of the header bytes (ASS text).
    void openSubtitle(int32_t codecId, const uint8_t* header, int32_t length);
    void copyVideoMedia(const LMFFMedia* media);
    void copyAudioMedia(const LMFFMedia* media);
    // A stream with the source's codec parameters, written by packet copy; null when
    // there is no container or no source.
    AVStream* copyOutputStream(const AVStream* source);

    bool isMovieOpen() const { return formatContext_ != nullptr; }
    bool isVideoOpen() const { return videoStream_ != nullptr; }
    bool isAudioOpen() const { return audioStream_ != nullptr; }
    bool isSubtitleOpen() const { return subtitleStream_ != nullptr; }
    bool copy_video_stream() const { return copy_video_stream_.load(); }
    bool copy_audio_stream() const { return copy_audio_stream_.load(); }
    AVFormatContext* formatContext() const { return formatContext_.get(); }
    // The video encoder's pixel format and size; all 0 without a video encoder.
    LMFFVideoFormat outputVideoFormat() const;
    // The audio encoder's format (a copied stream's parameters); all 0 without audio.
    LMFFAudioFormat outputAudioFormat() const;
    // One frame in the video encoder's time base: {frameTime, framerate}.
    AVRational movieFrameDuration() const;
    // What the video encoder is given: its picture format and size, and the colour its
    // pictures are converted with. Pictures converted so beforehand (e.g. a surface's
    // encoder frame, LMFFImageColorspaceConverter::convertedContext) are encoded as they
    // are. Set once started with an encoded video stream.
    struct EncoderPicture {
        LMFFVideoFormat format;
        LMVideoColour colour;
        // Frames of that format to convert into, their buffers reused once the encoder
        // has let them go (a new picture per frame would map and fault in megabytes).
        std::shared_ptr<LMFramePool> frames;
    };
    std::optional<EncoderPicture> encoderPicture() const;

    // Prepares the converters, opens the file and writes the header. False when there is
    // no container or stream, the muxer writes no file, the file cannot be opened or the
    // header cannot be written (lastError() says which).
    bool startOutput();
    // Pads and encodes the audio tail, drains the encoders, writes the trailer, closes
    // the codecs and the file. True only when the whole movie was written.
    bool stopOutput();
    // Ends a movie that is not wanted (its run stopped): nothing more is encoded or
    // written, and the codecs and the file are closed as they stand, at once. The file is
    // no whole movie: whoever gives it up removes it.
    void abandonOutput();
    bool isStarted() const { return started_.load(); }
    bool isStopped() const { return stopped_.load(); }
    bool hasError() const { return lastErrorCode_.load() != 0; }
    int lastErrorCode() const { return lastErrorCode_.load(); }
    QString lastError() const { return lastError_.get(); }

    // Writing. Every call returns false once an error has been recorded (or before
    // startOutput / after stopOutput); a call that has nothing to write returns true.
    bool writeImage(std::nullptr_t);
    bool writeImage(const LMFFImage* image);
    bool writeImage(const LMBitmapImage* image);
    // A movie's live picture state is not a frame: nothing is written, the clock stays.
    bool writeImage(const LMMovieImage* image);
    // Any other picture is drawn over the converter's own surface, then converted.
    bool writeImage(const QImage& image);
    bool writeImage(const LMDataImage& image);
    bool writeCGContext(const QImage& context);
    // One frame lasting n / framerate seconds.
    bool writeCGContext(const QImage& context, int32_t n);
    QImage createCGContext() const { return videoConverter_->createCGContext(); }
    template <class Image> void drawImage(const Image& image, QImage& context)
    {
        LMFFImageColorspaceConverter::drawImage(image, context);
    }
    bool writeLMDataImage(const LMDataImage& image);
    bool writeVideoFrame(const AVFrame* frame);
    bool writeVideoFrameDuration(AVRational duration);
    bool writeRawVideoFrame(const AVFrame* frame, AVRational duration);
    bool writeEmptyVideoFrame();
    // Interleaved PCM in audioInputFormat; trailing bytes short of one sample frame are
    // ignored.
    bool writeAudioData(std::span<const uint8_t> data);
    bool writeAudioData(const QByteArray& data);
    bool writeSample(const uint8_t* samples, int32_t frames);
    // A decoded subtitle whose pts is an fftime.
    bool writeSubtitle(const AVSubtitle* subtitle);
    bool writeVideoPacket(const LMFFImage& image);
    bool writeAudioPacket(const LMFFImage& image);

    // The written length of each stream so far.
    fftime audio_output_time() const;
    fftime video_output_time() const;

protected:
    // Hooks for subclasses: one encoder tick per 1/6000 s frame gets 200 ticks per frame;
    // data images already in the encoder's format skip conversion.
    virtual bool allowUpdateFrameTicks() const { return false; }
    virtual bool isAllowRawDataImageFrame() const { return true; }

private:
    using StreamSetup = std::function<void(AVCodecContext*)>;

    AVStream* openOutputStream(const AVCodec* encoder, const StreamSetup& setup, ff::CodecContext& codecOut);
    void setUpVideo(AVCodecContext* codec, const LMFFMovieFileOutputFormat& format);
    bool canAddStream();
    void closeCodecs();
    void closeContainer();
    QString muxerName() const;

    bool canWrite() const;
    // Whether a picture goes on to the video encoder; if not, `answer` is what the write
    // call returns (false before start, after stop or after an error).
    bool encodesVideo(bool& answer) const;
    template <class Image> bool writeDrawnImage(const Image& image);
    void recordError(int code, const char* operation);
    bool encodeFrame(AVCodecContext* codec, AVStream* stream, const AVFrame* frame);
    bool writePacket(AVPacket* packet, AVStream* stream);
    bool writeRawPacket(const LMFFImage& image, AVStream* stream);
    bool encodeBufferedAudio(bool tail);
    bool encodeAudioFrame(int frames);
    int audioFrameSize() const;
    bool writeConvertedFrame(bool converted, AVRational duration);

    fm::Guarded<QString> path_;
    fm::Guarded<LMFFMovieFileOutputFormat> movieFormat_;
    fm::Guarded<LMFFAudioFormat> audioInputFormat_;
    fm::Guarded<QString> videoPreset_ {QStringLiteral("fast")};
    fm::Guarded<QString> containerName_;
    fm::Guarded<QMap<QString, QString>> muxerOptions_;
    fm::Guarded<QString> lastError_;
    std::atomic<int> lastErrorCode_ {0};

    std::unique_ptr<LMFFAudioResample> resample_;
    std::unique_ptr<LMFFImageColorspaceConverter> videoConverter_;

    ff::FormatOutput formatContext_;
    // Streams belong to formatContext_; encoders are ours, freed under the codec lock.
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVStream* subtitleStream_ = nullptr;
    ff::CodecContext videoCodec_;
    ff::CodecContext audioCodec_;
    ff::CodecContext subtitleCodec_;

    std::atomic<int64_t> video_pts {0};
    std::atomic<int64_t> audio_pts {0};
    std::atomic<bool> video_write_started {false};
    std::atomic<bool> copy_video_stream_ {false};
    std::atomic<bool> copy_audio_stream_ {false};
    std::atomic<bool> started_ {false};
    std::atomic<bool> stopped_ {false};

    // Reused for every frame and packet: no allocation per frame.
    ff::Frame audioFrame_;
    ff::Frame stampFrame_;
    ff::Frame emptyFrame_;
    ff::Packet packet_;
    // The sound's own packet: the sound may be encoded on another thread than the pictures.
    ff::Packet audioPacket_;
    // One packet into the muxer at a time; guards formatContext_'s writes between start
    // and stop.
    std::mutex muxMutex_;
    // Length of each video frame in flight, by pts, for encoders that leave packet
    // durations unset (the muxer then knows how long the last frame lasts).
    std::map<int64_t, int64_t> videoFrameTicks_;
};
