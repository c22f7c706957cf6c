// Set-up, streams, start and stop of LMFFMovieFileOutput; the write calls are in
// LMFFMovieFileOutput_write.cpp.
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"

#include "QuorvinMedia/core/ff_error.h"
#include "QuorvinMedia/core/lm_codec_lock.h"
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "platform/foundation/ParallelBands.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

// Counted in FFmpeg's microsecond ticks, so 700000 is 0.7 s.
constexpr int64_t kMaxInterleaveDelay = 700000;
constexpr int kGopSize = 12;
// rc_buffer_size is given in bits, hence the factor 8: 224 KiB make 1,835,008 bits.
constexpr int kDvdRateBufferBits = 224 * 1024 * 8;
constexpr int kDvdPacketSize = 2048;
constexpr const char* kDvdMuxRate = "10080000";
constexpr int kSubtitleTimeBase = 1000;

// Frees an encoder under the engine-wide codec lock.
void freeCodecLocked(ff::CodecContext& codec)
{
    // An empty holder skips the lock, so closeCodecs can run over encoders that were never opened
    // or are already freed.
    if (codec) {
        std::lock_guard lock(lm_codec_lock());
        codec.reset();
    }
}

// Without libx264, H.264 falls through to whichever encoder FFmpeg registers for the id. Zero and
// negative ids give null, which openOutputStream turns into a stream that stays closed.
const AVCodec* findEncoder(int codecId)
{
    if (codecId == AV_CODEC_ID_H264) {
        // The build may carry several H.264 encoders (hardware ones fail without their
        // device); the settings below are libx264's.
        if (const AVCodec* x264 = avcodec_find_encoder_by_name("libx264")) {
            return x264;
        }
    }
    return codecId > 0 ? avcodec_find_encoder(AVCodecID(codecId)) : nullptr;
}

// A stream's clock is counted in its encoder's ticks, or in the stream's own time base
// for copied packets.
fftime outputTime(const AVStream* stream, const AVCodecContext* codec, bool copied, int64_t pts)
{
    // Also the answer after closeContainer has cleared the stream pointers: the written length has
    // to be read before the movie is stopped.
    if (!stream) {
        return 0;
    }
    // The muxer may replace stream->time_base when the header is written, so the pts of an encoded
    // stream must be read with the encoder's time base. With a time base of 1/25, pts 50 becomes
    // 2,000,000, which is 2 s in AV_TIME_BASE units.
    return av_rescale_q(pts, copied || !codec ? stream->time_base : codec->time_base, AV_TIME_BASE_Q);
}

} // namespace

LMFFMovieFileOutput::LMFFMovieFileOutput()
    : movieFormat_(lm_get_default_movie_file_ouput_format())
    , audioInputFormat_(lm_get_default_audio_format())
    , resample_(std::make_unique<LMFFAudioResample>())
    , videoConverter_(std::make_unique<LMFFImageColorspaceConverter>())
    , stampFrame_(ff::allocFrame())
    , packet_(ff::allocPacket())
    , audioPacket_(ff::allocPacket())
{
    lm_ffmpeg_setup();
}

LMFFMovieFileOutput::LMFFMovieFileOutput(const QString& path)
    : LMFFMovieFileOutput()
{
    setPath(path);
}

LMFFMovieFileOutput::~LMFFMovieFileOutput()
{
    // stopOutput closes the container itself, hence the early return. The call below serves an
    // object that was never started, and does no harm after a stop because everything is already
    // empty by then.
    if (started_.load() && !stopped_.load()) {
        // A movie that was started is finished rather than left without its index.
        stopOutput();
        return;
    }
    closeContainer();
}

// Empty until createMovieOutput has succeeded, so comparisons with a muxer name are simply false
// before that.
QString LMFFMovieFileOutput::muxerName() const
{
    return formatContext_ && formatContext_->oformat ? QString::fromUtf8(formatContext_->oformat->name)
                                                     : QString();
}

void LMFFMovieFileOutput::createMovieOutput()
{
    // Every call that adds a stream comes through here, so a second call must keep the container
    // that already holds streams. A path set later changes the file that startOutput opens, but no
    // longer the muxer.
    if (formatContext_ || stopped_.load()) {
        return;
    }
    const QString file = path();
    const QString ext = QFileInfo(file).suffix().toLower();
    const QByteArray chosen = containerName().toUtf8();
    // Points into chosen, which therefore has to live until the container is allocated. Null lets
    // FFmpeg go by the file name.
    const char* name = chosen.isEmpty() ? nullptr : chosen.constData();
    // An m4r file gets the muxer FFmpeg guesses for m4a. A container named by the caller wins over
    // this.
    if (!name && ext == QLatin1String("m4r")) {
        if (const AVOutputFormat* m4a = av_guess_format(nullptr, ".m4a", nullptr)) {
            name = m4a->name;
        }
    }
    AVFormatContext* context = nullptr;
    const int ret = avformat_alloc_output_context2(&context, nullptr, name, file.toUtf8().constData());
    if (!context) {
        // recordError ignores codes that are not negative, so a missing context without an error
        // code needs one of its own.
        recordError(ret < 0 ? ret : AVERROR_MUXER_NOT_FOUND, "avformat_alloc_output_context2");
        return;
    }
    context->max_delay = kMaxInterleaveDelay;
    formatContext_.reset(context);
}

// Builds one encoder and its stream: allocate, apply the flags the container needs, let setup fill
// in the format, open, then add the stream. codecOut is assigned only at the very end, so a
// failure leaves the caller's encoder as it was and returns null.
AVStream* LMFFMovieFileOutput::openOutputStream(
    const AVCodec* encoder, const StreamSetup& setup, ff::CodecContext& codecOut)
{
    if (!formatContext_ || !encoder) {
        return nullptr;
    }
    ff::CodecContext codec(avcodec_alloc_context3(encoder));
    if (!codec) {
        return nullptr;
    }
    // Containers with this flag keep the codec's parameter sets in their own header instead of in
    // the packets. The encoder has to know before it is opened.
    if (formatContext_->oformat->flags & AVFMT_GLOBALHEADER) {
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // avcodec_open2 refuses an experimental encoder unless compliance is lowered this far.
    if (encoder->capabilities & AV_CODEC_CAP_EXPERIMENTAL) {
        codec->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    }
    // Must run before avcodec_open2, which reads the size, format, rate and time base and fixes
    // them for the encoder's life.
    setup(codec.get());
    int ret = 0;
    {
        std::lock_guard lock(lm_codec_lock());
        ret = avcodec_open2(codec.get(), encoder, nullptr);
    }
    if (ret < 0) {
        // Logged but not recorded: a recorded error would make stopOutput return false even for a
        // movie whose remaining streams were written in full.
        qWarning().noquote() << "encoder" << encoder->name << ff::errorText(ret);
        freeCodecLocked(codec);
        return nullptr;
    }
    // The stream is added only for an encoder that opened: a stream without codec
    // parameters would make the container refuse its header.
    AVStream* stream = avformat_new_stream(formatContext_.get(), nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, codec.get()) < 0) {
        freeCodecLocked(codec);
        return nullptr;
    }
    // Indexes start at 0, ids at 1.
    stream->id = stream->index + 1;
    // Only a proposal to the muxer, which may choose another time base in avformat_write_header.
    stream->time_base = codec->time_base;
    stream->sample_aspect_ratio = codec->sample_aspect_ratio;
    codecOut = std::move(codec);
    return stream;
}

int LMFFMovieFileOutput::h264Threads(int width, int height, int cores)
{
    // x264 picks half as many threads again as there are cores, and every thread holds
    // frames of its own: at 1080p on 8 cores its 12 threads take some 130 MB more than 6
    // (80 MB more than 8), while an export draws its frames on the same cores. Smaller
    // pictures and fewer cores keep x264's own choice.
    constexpr int64_t k720p = 1280 * 720;
    constexpr int kMinBoundedCores = 4;
    constexpr int kMaxThreads = 6;
    // The product is taken in 64 bits so that large sizes cannot overflow. 1920x1080 is 2,073,600
    // pixels, above the 921,600 of 720p: 8 cores give 6 threads, 4 cores give 4, and 2 cores give
    // 0.
    if (int64_t(width) * height <= k720p || cores < kMinBoundedCores) {
        return 0;
    }
    return std::min(cores, kMaxThreads);
}

// Runs as the setup step of openOutputStream, before the encoder is opened and with the container
// in place. The order matters: general values first, then those of the codec, then the DVD limits
// that override both, and last the colour, which depends on the final pixel format.
void LMFFMovieFileOutput::setUpVideo(AVCodecContext* codec, const LMFFMovieFileOutputFormat& format)
{
    const bool dvd = muxerName() == QLatin1String("dvd");
    codec->bit_rate = format.video_bitrate;
    codec->width = format.width;
    codec->height = format.height;
    // The first format an encoder lists is taken; one that lists none gets plain YUV 4:2:0.
    codec->pix_fmt = codec->codec->pix_fmts ? codec->codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    // One tick is one frame: frameTime 1001 with framerate 30000 gives 1001/30000 s.
    codec->time_base = AVRational {format.frameTime, format.framerate};
    // Encoders default to one thread; the export waits on this one.
    codec->thread_count = 0;
    // Turns the aspect of the whole picture into that of one pixel. 16:9 at 720x576 gives 1.7778 *
    // 576 / 720 = 1.4222, stored as 64/45. An aspect of 0 leaves the pixel shape unset.
    if (format.aspect != 0.0f) {
        const float ratio = format.aspect * float(format.height) / float(format.width);
        codec->sample_aspect_ratio = av_d2q(ratio, 255);
    }
    // 200 ticks of 1/6000 s make a frame of 1/30 s.
    if (format.framerate == 6000 && format.frameTime == 1 && allowUpdateFrameTicks()) {
        codec->ticks_per_frame = 200;
    }
    codec->gop_size = kGopSize;
    switch (codec->codec_id) {
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MSMPEG4V3:
        codec->mb_decision = FF_MB_DECISION_RD;
        break;
    case AV_CODEC_ID_H264:
        // The results are not checked: an encoder without an option of that name keeps its own
        // default.
        av_opt_set(codec->priv_data, "preset", videoPreset().toUtf8().constData(), 0);
        av_opt_set(codec->priv_data, "profile", "Main", 0);
        codec->thread_count = h264Threads(codec->width, codec->height, fm::usableCores());
        break;
    default:
        break;
    }
    if (dvd) {
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        // Both lengths come to about 0.6 s: 15 frames at 25 a second, or 18 at 30000/1001.
        codec->gop_size = format.framerate == 25 ? 15 : 18;
        // Equal upper and lower limits hold the stream at a constant rate, with the buffer size
        // below bounding how far single pictures may stray from it.
        codec->rc_max_rate = format.video_bitrate;
        codec->rc_min_rate = format.video_bitrate;
        codec->rc_buffer_size = kDvdRateBufferBits;
        formatContext_->packet_size = kDvdPacketSize;
        // muxrate is a private option of the muxer, not of the format context, so the search has
        // to go into the children.
        av_opt_set(formatContext_.get(), "muxrate", kDvdMuxRate, AV_OPT_SEARCH_CHILDREN);
    }
    // Players read untagged video by guesswork; the stream and the container say which
    // matrix, range, primaries and transfer the pictures were converted with.
    const LMVideoColour colour = lm::outputColour(codec->pix_fmt, codec->height);
    codec->colorspace = colour.matrix;
    codec->color_range = colour.range;
    codec->color_primaries = colour.primaries;
    codec->color_trc = colour.transfer;
}

void LMFFMovieFileOutput::openVideo()
{
    if (!canAddStream() || videoStream_) {
        return;
    }
    const LMFFMovieFileOutputFormat format = movieFormat();
    int codecId = format.video_codec;
    // With no codec asked for, Matroska and MOV take H.264 if the build knows it; other muxers
    // take their own default.
    if (codecId == 0) {
        const QString muxer = muxerName();
        const int h264 = lm_get_codec_id_by_name(QStringLiteral("h264"));
        codecId = (muxer == QLatin1String("matroska") || muxer == QLatin1String("mov")) && h264 != 0
            ? h264
            : int(formatContext_->oformat->video_codec);
    }
    videoStream_ = openOutputStream(
        findEncoder(codecId), [&](AVCodecContext* codec) { setUpVideo(codec, format); }, videoCodec_);
    if (videoStream_) {
        copy_video_stream_.store(false);
    }
}

void LMFFMovieFileOutput::openAudio()
{
    if (!canAddStream() || audioStream_) {
        return;
    }
    const LMFFMovieFileOutputFormat format = movieFormat();
    const int codecId
        = format.audio_codec != 0 ? format.audio_codec : int(formatContext_->oformat->audio_codec);
    audioStream_ = openOutputStream(
        findEncoder(codecId),
        [&](AVCodecContext* codec) {
            codec->sample_fmt = codec->codec->sample_fmts ? codec->codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
            codec->bit_rate = format.audio_bitrate;
            codec->sample_rate = format.sample_rate;
            // The pts arithmetic counts samples.
            codec->time_base = AVRational {1, format.sample_rate};
            // A layout of 0, or a mask FFmpeg rejects, falls back to stereo.
            if (format.channel_layout == 0
                || av_channel_layout_from_mask(&codec->ch_layout, uint64_t(format.channel_layout)) < 0) {
                av_channel_layout_default(&codec->ch_layout, 2);
            }
        },
        audioCodec_);
    if (audioStream_) {
        copy_audio_stream_.store(false);
    }
}

void LMFFMovieFileOutput::openSubtitle(int32_t codecId, const uint8_t* header, int32_t length)
{
    if (!canAddStream() || subtitleStream_) {
        return;
    }
    subtitleStream_ = openOutputStream(
        findEncoder(codecId),
        [&](AVCodecContext* codec) {
            // A null header or a length of 0 or less counts as an empty header.
            const int size = header && length > 0 ? length : 0;
            // The encoder context frees this buffer along with itself, so it must come from
            // FFmpeg's allocator. The extra zeroed byte ends the text for code that reads it as a
            // C string.
            codec->subtitle_header = static_cast<uint8_t*>(av_mallocz(size_t(size) + 1));
            if (codec->subtitle_header && size > 0) {
                std::memcpy(codec->subtitle_header, header, size_t(size));
            }
            // Leaves out the closing zero, and stays 0 if the allocation failed, so pointer and
            // size never disagree.
            codec->subtitle_header_size = codec->subtitle_header ? size : 0;
            codec->time_base = AVRational {1, kSubtitleTimeBase};
        },
        subtitleCodec_);
}

// Not a pure query: the first call makes the container, so the path or container name must be set
// before any stream is opened.
bool LMFFMovieFileOutput::canAddStream()
{
    createMovieOutput();
    // Streams cannot join a container whose header is written.
    return formatContext_ && !started_.load() && !stopped_.load();
}

// Adds a stream whose packets arrive already compressed. Audio and video take the place of the
// object's own stream and encoder; for other types the caller only gets the stream back and has to
// keep it.
AVStream* LMFFMovieFileOutput::copyOutputStream(const AVStream* source)
{
    if (!canAddStream() || !source || !source->codecpar) {
        return nullptr;
    }
    AVStream* stream = avformat_new_stream(formatContext_.get(), nullptr);
    if (!stream) {
        return nullptr;
    }
    const int ret = avcodec_parameters_copy(stream->codecpar, source->codecpar);
    if (ret < 0) {
        // The empty stream stays in the container and will fail its header: say why.
        recordError(ret, "avcodec_parameters_copy");
        return nullptr;
    }
    stream->id = stream->index + 1;
    // A tag from the source's container may be unknown or wrong in this one; 0 lets the muxer
    // choose its own.
    stream->codecpar->codec_tag = 0;
    stream->sample_aspect_ratio = source->sample_aspect_ratio;
    // A pixel aspect stated by the source stream overrides the one in its codec parameters;
    // otherwise the copied value stays.
    if (source->sample_aspect_ratio.num > 0) {
        stream->codecpar->sample_aspect_ratio = source->sample_aspect_ratio;
    }
    stream->r_frame_rate = source->r_frame_rate;
    stream->avg_frame_rate = source->avg_frame_rate;
    stream->time_base = source->time_base;
    if (source->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        // With the encoder gone, startOutput prepares no audio frame, stopOutput drains nothing,
        // and the output format and time are read from the stream.
        freeCodecLocked(audioCodec_);
        audioStream_ = stream;
        copy_audio_stream_.store(true);
    } else if (source->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        freeCodecLocked(videoCodec_);
        videoStream_ = stream;
        copy_video_stream_.store(true);
    }
    return stream;
}

// Null media, or media without a video stream, adds nothing.
void LMFFMovieFileOutput::copyVideoMedia(const LMFFMedia* media)
{
    const LMFFMediaStream* stream = media ? media->videoStream() : nullptr;
    if (stream) {
        copyOutputStream(stream->stream());
    }
}

void LMFFMovieFileOutput::copyAudioMedia(const LMFFMedia* media)
{
    const LMFFMediaStream* stream = media ? media->audioStream() : nullptr;
    if (stream) {
        copyOutputStream(stream->stream());
    }
}

LMFFVideoFormat LMFFMovieFileOutput::outputVideoFormat() const
{
    LMFFVideoFormat format;
    if (videoStream_ && videoCodec_) {
        format.pix_fmt = videoCodec_->pix_fmt;
        format.width = videoCodec_->width;
        format.height = videoCodec_->height;
    }
    return format;
}

LMFFAudioFormat LMFFMovieFileOutput::outputAudioFormat() const
{
    LMFFAudioFormat format;
    if (!audioStream_) {
        return format;
    }
    const AVChannelLayout* layout
        = audioCodec_ ? &audioCodec_->ch_layout : &audioStream_->codecpar->ch_layout;
    format.sample_fmt = audioCodec_ ? int(audioCodec_->sample_fmt) : audioStream_->codecpar->format;
    format.sample_rate = audioCodec_ ? audioCodec_->sample_rate : audioStream_->codecpar->sample_rate;
    // u.mask has a meaning only for the native order; other orders get the default layout for
    // their channel count.
    format.channel_layout = layout->order == AV_CHANNEL_ORDER_NATIVE
        ? int64_t(layout->u.mask)
        : lm_get_default_channel_layout(layout->nb_channels);
    return format;
}

std::optional<LMFFMovieFileOutput::EncoderPicture> LMFFMovieFileOutput::encoderPicture() const
{
    if (!started_.load() || !videoCodec_ || copy_video_stream_.load()) {
        return std::nullopt;
    }
    // Each call makes a new pool, so buffers are reused only by a caller that keeps one result for
    // the whole run.
    return EncoderPicture {
        videoConverter_->outputFormat(), videoConverter_->outputColour(), std::make_shared<LMFramePool>()};
}

AVRational LMFFMovieFileOutput::movieFrameDuration() const
{
    const LMFFMovieFileOutputFormat format = movieFormat();
    return AVRational {format.frameTime, format.framerate};
}

bool LMFFMovieFileOutput::startOutput()
{
    // A repeated start or one after the stop returns false without recording an error, which
    // leaves a running movie intact. Only a missing container is recorded.
    if (!formatContext_ || started_.load() || stopped_.load()) {
        if (!formatContext_) {
            recordError(AVERROR_MUXER_NOT_FOUND, "startOutput");
        }
        return false;
    }
    if (formatContext_->nb_streams == 0) {
        recordError(AVERROR_STREAM_NOT_FOUND, "startOutput");
        return false;
    }
    if (audioCodec_) {
        // The input format is read here once, so a setAudioInputFormat after this does not reach
        // the resampler through this call.
        resample_->convertFormat(audioInputFormat(), outputAudioFormat());
        audioFrame_ = ff::allocFrame();
        if (!audioFrame_) {
            recordError(AVERROR(ENOMEM), "av_frame_alloc");
            return false;
        }
        audioFrame_->format = audioCodec_->sample_fmt;
        audioFrame_->sample_rate = audioCodec_->sample_rate;
        // The buffer is allocated once for this many samples, which relies on the encoder being
        // open already.
        audioFrame_->nb_samples = audioFrameSize();
        int ret = av_channel_layout_copy(&audioFrame_->ch_layout, &audioCodec_->ch_layout);
        if (ret >= 0) {
            ret = av_frame_get_buffer(audioFrame_.get(), 0);
        }
        if (ret < 0) {
            recordError(ret, "av_frame_get_buffer");
            return false;
        }
    }
    if (videoCodec_) {
        videoConverter_->setOutputFormat(outputVideoFormat());
        videoConverter_->setOutputColour({videoCodec_->colorspace, videoCodec_->color_range,
            videoCodec_->color_primaries, videoCodec_->color_trc});
    }
    // Such muxers do their own output and would not use a file opened here.
    if (formatContext_->oformat->flags & AVFMT_NOFILE) {
        recordError(AVERROR(EINVAL), "startOutput (the muxer writes no file)");
        return false;
    }
    // Creates or truncates the file. If the header then fails, the file stays open until
    // stopOutput, abandonOutput or the destructor gets to closeContainer.
    int ret = avio_open(&formatContext_->pb, path().toUtf8().constData(), AVIO_FLAG_WRITE);
    if (ret < 0) {
        recordError(ret, "avio_open");
        return false;
    }
    AVDictionary* options = nullptr;
    const QMap<QString, QString> given = muxerOptions();
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        av_dict_set(&options, it.key().toUtf8().constData(), it.value().toUtf8().constData(), 0);
    }
    ret = avformat_write_header(formatContext_.get(), &options);
    // avformat_write_header swaps the dictionary for the leftover entries, so the pointer may be
    // handed over only after that call.
    const ff::Dict unused(options); // what the muxer did not take
    if (ret < 0) {
        recordError(ret, "avformat_write_header");
        return false;
    }
    // Set last, so that a thread waiting to write sound sees a started output only when the
    // resampler, the frame and the header are ready.
    started_.store(true);
    return true;
}

bool LMFFMovieFileOutput::stopOutput()
{
    if (stopped_.load()) {
        return false;
    }
    if (!formatContext_) {
        recordError(AVERROR_MUXER_NOT_FOUND, "stopOutput");
        // Also keeps createMovieOutput from making a container later.
        stopped_.store(true);
        return false;
    }
    if (started_.load()) {
        // After an error the file is lost anyway: close it without more encoding.
        if (audioCodec_ && !copy_audio_stream_.load() && !hasError()) {
            // The buffered tail has to go in before the null frame below, which tells the encoder
            // that no more input follows and draws out the packets it still holds.
            encodeBufferedAudio(true);
            encodeFrame(audioCodec_.get(), audioStream_, nullptr);
        }
        if (videoCodec_ && !copy_video_stream_.load() && !hasError()) {
            encodeFrame(videoCodec_.get(), videoStream_, nullptr);
        }
        // A null packet empties the muxer's interleaving queue. It comes after both encoders are
        // drained, so their last packets are included, and before the trailer.
        int ret = av_interleaved_write_frame(formatContext_.get(), nullptr);
        if (ret < 0) {
            recordError(ret, "av_interleaved_write_frame");
        }
        ret = av_write_trailer(formatContext_.get());
        if (ret < 0) {
            recordError(ret, "av_write_trailer");
        }
    } else {
        recordError(AVERROR(EINVAL), "stopOutput before startOutput");
    }
    // Closing can itself fail, for instance when the last buffered bytes do not fit on the disk,
    // so it must come before hasError() is read for the result. stopped_ follows it, so another
    // thread that sees the stop finds the file closed.
    closeContainer();
    stopped_.store(true);
    return !hasError();
}

void LMFFMovieFileOutput::abandonOutput()
{
    if (stopped_.load()) {
        return;
    }
    // No trailer and no draining. With stopped_ set afterwards, the destructor does not try to
    // finish the file either.
    closeContainer();
    stopped_.store(true);
}

void LMFFMovieFileOutput::closeCodecs()
{
    freeCodecLocked(audioCodec_);
    freeCodecLocked(videoCodec_);
    freeCodecLocked(subtitleCodec_);
}

void LMFFMovieFileOutput::closeContainer()
{
    closeCodecs();
    if (formatContext_ && formatContext_->pb && !(formatContext_->oformat->flags & AVFMT_NOFILE)) {
        // A write that failed earlier is remembered here, and avio_closep frees the structure, so
        // it is read first. It also takes precedence over the result of the close.
        const int pending = formatContext_->pb->error;
        const int ret = avio_closep(&formatContext_->pb);
        if (pending < 0) {
            recordError(pending, "avio_closep");
        } else if (ret < 0) {
            recordError(ret, "avio_closep");
        }
    }
    // The streams are freed with the container; cleared pointers make the is...Open calls and the
    // output times answer as for a closed movie.
    videoStream_ = nullptr;
    audioStream_ = nullptr;
    subtitleStream_ = nullptr;
    formatContext_.reset();
    videoFrameTicks_.clear();
}

void LMFFMovieFileOutput::recordError(int code, const char* operation)
{
    // Quick way out for success codes and for later errors. It does not settle which error is
    // first; the check inside the update below does.
    if (code >= 0 || lastErrorCode_.load() != 0) {
        return;
    }
    const QString text
        = QStringLiteral("%1 %2: %3").arg(QString::fromUtf8(operation), path(), ff::errorText(code));
    // The sound and the pictures may fail at once on their two threads: the first
    // failure's text is kept, and its code set after it.
    bool first = false;
    lastError_.update([&](QString& kept) {
        // The text always holds its separators, so an empty string can only mean that no error has
        // been kept yet.
        if (kept.isEmpty()) {
            kept = text;
            first = true;
        }
    });
    if (!first) {
        return;
    }
    // Because the text is already in place, whoever sees hasError() return true also finds it in
    // lastError().
    lastErrorCode_.store(code);
    qWarning().noquote() << "output error" << text;
}

// Audio pts count samples for an encoded stream: 96000 at 48000 Hz are 2 s.
fftime LMFFMovieFileOutput::audio_output_time() const
{
    return outputTime(audioStream_, audioCodec_.get(), copy_audio_stream_.load(), audio_pts.load());
}

fftime LMFFMovieFileOutput::video_output_time() const
{
    return outputTime(videoStream_, videoCodec_.get(), copy_video_stream_.load(), video_pts.load());
}
