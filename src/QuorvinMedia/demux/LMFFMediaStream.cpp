#include "QuorvinMedia/demux/LMFFMediaStream.h"

#include "QuorvinMedia/core/ff_error.h"
#include "QuorvinMedia/core/lm_codec_lock.h"
#include "QuorvinMedia/core/lm_language.h"
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/image/LMVideoColour.h"
#include "platform/foundation/ParallelBands.h"

#include <QDebug>
#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

namespace {

constexpr AVRational kMilliseconds {1, 1000};

// Sound that does not decode at the start of a read, before its decoder's first frame, is
// damage only when it lasts longer than this. A read that begins inside the data (a seek
// into an MPEG program or transport stream, or such a stream cut from a longer one, as a
// disc's later files are) starts with the rest of a frame, or a packet of them, that the
// decoder refuses: up to one of its PES packets, some 2 KB, which at 64 kbit/s is 0.26 s.
constexpr fftime kPartialStart = 500000;

int64_t bestEffortPts(const AVFrame* f)
{
    return f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
}

int toByte(double v)
{
    return std::clamp(static_cast<int>(v), 0, 255);
}

// Threads asked for the video streams this thread opens (0: videoDecodeThreads).
thread_local int threadsOnThisThread = 0;

} // namespace

LMFFMediaStream::LMFFMediaStream(LMFFMedia* media, AVStream* stream)
    : current_frame(ff::allocFrame())
    , media_(media)
    , stream_(stream)
    , work_(ff::allocFrame())
{
    current_frame->pts = AV_NOPTS_VALUE;
}

LMFFMediaStream::~LMFFMediaStream()
{
    close();
}

int LMFFMediaStream::mediaType() const
{
    return stream_ && stream_->codecpar ? stream_->codecpar->codec_type : AVMEDIA_TYPE_UNKNOWN;
}

bool LMFFMediaStream::isOpen() const
{
    return codecContext_ && avcodec_is_open(codecContext_.get());
}

bool LMFFMediaStream::open()
{
    if (isOpen()) {
        return true;
    }
    rawPackets.clear();
    // Cover art rides along as a one-picture video stream; it is not part of the movie.
    const AVCodec* decoder = stream_ && !(stream_->disposition & AV_DISPOSITION_ATTACHED_PIC)
        ? avcodec_find_decoder(stream_->codecpar->codec_id)
        : nullptr;
    if (!decoder) {
        return false;
    }
    ff::CodecContext ctx(avcodec_alloc_context3(decoder));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), stream_->codecpar) < 0) {
        return false;
    }
    // Decoders fill in subtitle end times and audio pts from the packets' time base.
    ctx->pkt_timebase = stream_->time_base;
    // Several threads: pictures then come out some packets after their own, which the
    // media allows for when it seeks and at the end of the file.
    ctx->thread_count = !isVideo() ? 0
        : threadsOnThisThread > 0  ? threadsOnThisThread
                                   : videoDecodeThreads(ctx->width, ctx->height, fm::usableCores());
    if (!paletteText_.isEmpty()) {
        // The palette replaces whatever set-up text the container gave the decoder.
        av_freep(&ctx->extradata);
        ctx->extradata_size = 0;
        const int size = static_cast<int>(paletteText_.size());
        ctx->extradata
            = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (ctx->extradata) {
            memcpy(ctx->extradata, paletteText_.constData(), static_cast<size_t>(size));
            ctx->extradata_size = size;
        }
    }
    int err = 0;
    {
        std::lock_guard lock(lm_codec_lock());
        err = avcodec_open2(ctx.get(), decoder, nullptr);
    }
    if (err < 0) {
        qWarning().noquote() << "codec" << decoder->name << ff::errorText(err);
        std::lock_guard lock(lm_codec_lock());
        ctx.reset();
        return false;
    }
    codecContext_ = std::move(ctx);
    if (isAudio()) {
        resample = std::make_unique<LMFFAudioResample>();
    }
    reportHdr();
    drained_ = false;
    startRead();
    // A read from the opening begins at the stream's first time.
    nextPictureAt_ = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
    return true;
}

void LMFFMediaStream::reportHdr()
{
    const AVCodecParameters* par = stream_->codecpar;
    if (hdrReported_ || par->codec_type != AVMEDIA_TYPE_VIDEO || !lm::isHdrTransfer(par->color_trc)) {
        return;
    }
    hdrReported_ = true;
    // Its pictures are read with their own matrix (BT.2020) into the RGB everything else
    // is in, but their brightness curve is taken as it is: bright, flat colours.
    const QString path = media_ && media_->source() ? media_->source()->path() : QString();
    qWarning().noquote() << QStringLiteral("video %1: HDR (%2 transfer, %3 matrix) is not tone-mapped")
                                .arg(path, QString::fromUtf8(av_color_transfer_name(par->color_trc)),
                                    QString::fromUtf8(av_color_space_name(par->color_space)));
}

void LMFFMediaStream::close()
{
    rawPackets.clear();
    pendingFrames_.clear();
    av_frame_unref(previousPicture_.get());
    resample.reset();
    subtitle = fm::EffectImage();
    assFrame_.reset();
    if (codecContext_) {
        std::lock_guard lock(lm_codec_lock());
        codecContext_.reset();
    }
}

ff::SharedFrame LMFFMediaStream::frame() const
{
    return ff::shareFrame(current_frame.get());
}

void LMFFMediaStream::letPreviousPictureGo()
{
    av_frame_unref(previousPicture_.get());
}

ff::SharedFrame LMFFMediaStream::pictureAt(int64_t ts) const
{
    if (currentIsAfter(ts) && previousPicture_->data[0]) {
        return ff::shareFrame(previousPicture_.get());
    }
    return frame();
}

int64_t LMFFMediaStream::frameDuration() const
{
    if (current_frame->pkt_duration > 0) {
        return current_frame->pkt_duration;
    }
    if (isVideo()) {
        // A picture without a duration lasts one frame period.
        const double fps = framerate();
        const AVRational tb = timebase();
        return static_cast<int64_t>(static_cast<double>(tb.den) / (fps * tb.num));
    }
    if (isAudio() && current_frame->nb_samples > 0) {
        return av_rescale_q(current_frame->nb_samples, framebase(), timebase());
    }
    return 0;
}

void LMFFMediaStream::copyFrameAttrsToCurrentFrame(const AVFrame* frame)
{
    av_frame_unref(current_frame.get());
    if (!frame) {
        current_frame->pts = AV_NOPTS_VALUE;
        return;
    }
    av_frame_copy_props(current_frame.get(), frame);
    current_frame->nb_samples = frame->nb_samples;
    current_frame->sample_rate = frame->sample_rate;
    current_frame->format = frame->format;
    current_frame->pts = frame->pts;
}

void LMFFMediaStream::copyFrameToCurrentFrame(AVFrame* frame)
{
    av_frame_unref(current_frame.get());
    if (frame) {
        av_frame_move_ref(current_frame.get(), frame);
    } else {
        current_frame->pts = AV_NOPTS_VALUE;
    }
}

bool LMFFMediaStream::popPendingFrame()
{
    if (pendingFrames_.empty()) {
        return false;
    }
    // The picture before is kept: which of the two is shown is known only once the later
    // one has come out (a clip whose pictures have no steady rate says nothing sooner).
    av_frame_unref(previousPicture_.get());
    if (frameHasPicture()) {
        av_frame_move_ref(previousPicture_.get(), current_frame.get());
    }
    copyFrameToCurrentFrame(pendingFrames_.front().get());
    pendingFrames_.pop_front();
    hasFrame = true;
    return true;
}

LMFFImage::Ptr LMFFMediaStream::popFirstRawPacket()
{
    if (rawPackets.empty()) {
        return nullptr;
    }
    LMFFImage::Ptr first = rawPackets.front();
    rawPackets.pop_front();
    return first;
}

void LMFFMediaStream::keepRawPacket(const AVPacket* packet)
{
    if (!packet) {
        return;
    }
    LMFFImage::Ptr image = LMFFImage::imageWithPacket(packet);
    image->setTime_base(stream_->time_base);
    if (isAudio()) {
        rawPackets.push_back(std::move(image));
        return;
    }
    // Video keeps only the newest packet (only key packets when asked).
    if (media_->forward_only_key() && !image->isKeyPacket()) {
        return;
    }
    rawPackets.clear();
    rawPackets.push_back(std::move(image));
}

bool LMFFMediaStream::decodePacket(const AVPacket* packet)
{
    if (!isOpen()) {
        return false;
    }
    if ((isAudio() && media_->copy_audio_stream()) || (isVideo() && media_->copy_video_stream())) {
        keepRawPacket(packet);
        return false;
    }
    if (isSubtitle()) {
        return packet ? decodeSubtitle(packet) : false;
    }
    if (!isAudio() && !isVideo()) {
        return false;
    }
    if (!packet) {
        if (drained_) {
            return false;
        }
        drained_ = true;
    }
    const int64_t packetPts = packet ? packet->pts : AV_NOPTS_VALUE;
    sendPacket(packet);
    if (isVideo()) {
        return popPendingFrame();
    }
    const bool produced = receiveAudio(packetPts);
    if (!packet) {
        // Nothing followed what did not decode at the start: it is judged by its bytes.
        settleHeldUndecoded(AV_NOPTS_VALUE);
        if (resample) {
            resample->drain();
        }
    }
    return produced;
}

void LMFFMediaStream::sendPacket(const AVPacket* packet)
{
    AVCodecContext* ctx = codecContext_.get();
    if (packet) {
        sentAt_ = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        sentLength_ = packet->duration > 0 ? av_rescale_q(packet->duration, timebase(), AV_TIME_BASE_Q) : 0;
        const int64_t rate = stream_->codecpar->bit_rate > 0 ? stream_->codecpar->bit_rate : ctx->bit_rate;
        if (isAudio() && rate > 0) {
            sentLength_
                = std::max<fftime>(sentLength_, av_rescale(int64_t(packet->size) * 8, AV_TIME_BASE, rate));
        }
    }
    int err = avcodec_send_packet(ctx, packet);
    if (err == AVERROR(EAGAIN) && isVideo()) {
        // The decoder holds pictures we have not taken yet: take them, then resend.
        receiveVideo();
        err = avcodec_send_packet(ctx, packet);
    }
    if (err < 0 && !ff::isFlowControl(err)) {
        qWarning().noquote() << "decode" << avcodec_get_name(ctx->codec_id) << ff::errorText(err);
        if (packet) {
            noteUndecoded();
        }
    }
    if (isVideo()) {
        receiveVideo();
    }
}

void LMFFMediaStream::noteUndecoded()
{
    // Only sound is named: a picture that does not decode leaves the one before it shown,
    // while missing sound would be silence in the movie.
    if (!media_ || sentAt_ == AV_NOPTS_VALUE || !isAudio()) {
        return;
    }
    if (decodedSinceStart_) {
        media_->noteUndecoded(this, sentAt_, sentLength_);
        return;
    }
    // Before the first frame of a read: held until the decoder gives one.
    const int64_t end = sentAt_ + av_rescale_q(sentLength_, AV_TIME_BASE_Q, timebase());
    heldFrom_ = heldFrom_ == AV_NOPTS_VALUE ? sentAt_ : std::min(heldFrom_, sentAt_);
    heldEnd_ = std::max(heldEnd_, end);
}

void LMFFMediaStream::settleHeldUndecoded(int64_t resumedAt)
{
    if (heldFrom_ == AV_NOPTS_VALUE) {
        return;
    }
    // Good sound resumes at `resumedAt`; without one, the held packets last their bytes.
    const int64_t end = resumedAt != AV_NOPTS_VALUE && resumedAt > heldFrom_ ? resumedAt : heldEnd_;
    const fftime length = av_rescale_q(end - heldFrom_, timebase(), AV_TIME_BASE_Q);
    if (media_ && length > kPartialStart) {
        media_->noteUndecoded(this, heldFrom_, length);
    }
    heldFrom_ = AV_NOPTS_VALUE;
    heldEnd_ = AV_NOPTS_VALUE;
}

void LMFFMediaStream::startRead()
{
    decodedSinceStart_ = false;
    audioReadStarting_ = true;
    heldFrom_ = AV_NOPTS_VALUE;
    heldEnd_ = AV_NOPTS_VALUE;
}

bool LMFFMediaStream::receiveFrame(AVFrame* frame)
{
    const int err = avcodec_receive_frame(codecContext_.get(), frame);
    if (err < 0) {
        if (!ff::isFlowControl(err)) {
            qWarning().noquote() << "decode" << avcodec_get_name(codecContext_->codec_id)
                                 << ff::errorText(err);
            noteUndecoded();
        }
        return false;
    }
    frame->pts = bestEffortPts(frame);
    return true;
}

void LMFFMediaStream::receiveVideo()
{
    for (ff::Frame f = ff::allocFrame(); receiveFrame(f.get()); f = ff::allocFrame()) {
        timeFromOrder(f.get());
        pendingFrames_.push_back(std::move(f));
    }
}

void LMFFMediaStream::timeFromOrder(AVFrame* picture)
{
    if (picture->pts == AV_NOPTS_VALUE) {
        picture->pts = nextPictureAt_;
    }
    if (picture->pts != AV_NOPTS_VALUE) {
        nextPictureAt_ = av_sat_add64(picture->pts, pictureLength(picture));
    }
}

int64_t LMFFMediaStream::pictureLength(const AVFrame* picture) const
{
    if (picture->pkt_duration > 0) {
        return picture->pkt_duration;
    }
    // The rate the pictures come at on average (the lowest rate that holds every time
    // stamp counts only the stamped ones when some are missing), else the decoder's.
    AVRational rate = stream_ ? stream_->avg_frame_rate : AVRational {0, 1};
    if ((rate.num <= 0 || rate.den <= 0) && stream_) {
        rate = stream_->r_frame_rate;
    }
    if ((rate.num <= 0 || rate.den <= 0) && codecContext_) {
        rate = codecContext_->framerate;
    }
    if (rate.num <= 0 || rate.den <= 0) {
        return 1;
    }
    return std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), timebase()));
}

bool LMFFMediaStream::receiveAudio(int64_t packetPts)
{
    bool produced = false;
    int64_t accumulated = 0;
    int64_t firstPts = AV_NOPTS_VALUE;
    for (av_frame_unref(work_.get()); receiveFrame(work_.get()); av_frame_unref(work_.get())) {
        if (work_->pts == AV_NOPTS_VALUE && accumulated == 0) {
            work_->pts = packetPts;
        }
        if (!decodedSinceStart_) {
            decodedSinceStart_ = true;
            settleHeldUndecoded(work_->pts);
        }
        keepAudioFrame(work_.get(), accumulated, firstPts, produced);
    }
    av_frame_unref(work_.get());
    return produced;
}

void LMFFMediaStream::keepAudioFrame(AVFrame* f, int64_t& accumulated, int64_t& firstPts, bool& produced)
{
    const AVRational tb = timebase();
    const AVRational fb = framebase();
    const int nb = f->nb_samples;
    if (f->ch_layout.nb_channels != codecContext_->ch_layout.nb_channels
        || f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int channels
            = f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : codecContext_->ch_layout.nb_channels;
        av_channel_layout_uninit(&f->ch_layout);
        av_channel_layout_default(&f->ch_layout, channels);
    }
    if (f->sample_rate <= 0) {
        f->sample_rate = codecContext_->sample_rate;
    }
    // Several frames out of one packet: the later ones follow the first by the samples
    // before them, unless the decoder already gave them their own time.
    if (accumulated > 0 && firstPts != AV_NOPTS_VALUE && (f->pts == AV_NOPTS_VALUE || f->pts <= firstPts)) {
        f->pts = firstPts + av_rescale_q(accumulated, fb, tb);
    }
    if (accumulated == 0) {
        firstPts = f->pts;
    }
    if (f->pts != AV_NOPTS_VALUE) {
        last_audio_frame_time = av_rescale_q(f->pts + av_rescale_q(nb, fb, tb), tb, AV_TIME_BASE_Q);
    }
    // After a seek, frames that end before its target are not heard; one across it is
    // kept whole, and the media drops the part before the target as it reads.
    const int64_t end = f->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : f->pts + av_rescale_q(nb, fb, tb);
    if (current_frame->pts == AV_NOPTS_VALUE || end == AV_NOPTS_VALUE || end > current_frame->pts) {
        if (resample) {
            resample->writeFrame(f);
        }
        copyFrameAttrsToCurrentFrame(f);
        hasFrame = true;
        produced = true;
    }
    accumulated += nb;
}

bool LMFFMediaStream::decodeSubtitle(const AVPacket* packet)
{
    AVSubtitle sub {};
    int got = 0;
    AVPacket* pkt = const_cast<AVPacket*>(packet);
    const int err = avcodec_decode_subtitle2(codecContext_.get(), &sub, &got, pkt);
    if (err < 0 || !got) {
        if (err < 0) {
            qWarning().noquote() << "subtitle" << ff::errorText(err);
        }
        return false;
    }
    const AVRational tb = timebase();
    const int64_t base = sub.pts != AV_NOPTS_VALUE ? av_rescale_q(sub.pts, AV_TIME_BASE_Q, tb) : packet->pts;
    av_frame_unref(current_frame.get());
    current_frame->pts = base + av_rescale_q(sub.start_display_time, kMilliseconds, tb);
    current_frame->pkt_dts = current_frame->pts;
    current_frame->pkt_duration = av_rescale_q(
        static_cast<int64_t>(sub.end_display_time) - sub.start_display_time, kMilliseconds, tb);
    hasFrame = true;
    for (unsigned i = 0; i < sub.num_rects; ++i) {
        const AVSubtitleRect* rect = sub.rects[i];
        if (rect->type == SUBTITLE_ASS && rect->ass) {
            auto ass = std::make_shared<LMAssFrame>();
            ass->ass = QString::fromUtf8(rect->ass);
            ass->pts = sub.pts;
            ass->start_display_time = sub.start_display_time;
            ass->end_display_time = sub.end_display_time;
            assFrame_ = std::move(ass);
        } else if (rect->type == SUBTITLE_BITMAP) {
            setBitmapSubtitle(rect);
        }
    }
    avsubtitle_free(&sub);
    return true;
}

void LMFFMediaStream::setBitmapSubtitle(const AVSubtitleRect* rect)
{
    if (rect->w <= 0 || rect->h <= 0 || !rect->data[0] || !rect->data[1] || rect->linesize[0] < rect->w) {
        return;
    }
    QImage image(rect->w, rect->h, QImage::Format_ARGB32);
    if (image.isNull()) {
        return;
    }
    const auto* palette = rect->data[1];
    for (int y = 0; y < rect->h; ++y) {
        sws_convertPalette8ToPacked32(rect->data[0] + static_cast<ptrdiff_t>(y) * rect->linesize[0],
            image.scanLine(y), rect->w, palette);
    }
    // y-up placement: the picture's bottom edge measured from the bottom of the video.
    subtitle = fm::EffectImage::fromImage(image).translated(
        rect->x, media_->videoFormat().height - rect->y - rect->h);
}

void LMFFMediaStream::seek(int64_t t)
{
    // What did not decode at the start of the read left is judged now, by its bytes.
    settleHeldUndecoded(AV_NOPTS_VALUE);
    startRead();
    if (isOpen()) {
        avcodec_flush_buffers(codecContext_.get());
    }
    pendingFrames_.clear();
    av_frame_unref(previousPicture_.get());
    drained_ = false;
    copyFrameAttrsToCurrentFrame(nullptr);
    current_frame->pts = t;
    nextPictureAt_ = t;
    subtitle = fm::EffectImage();
    rawPackets.clear();
    audio_sync_frame = av_rescale_q(t, timebase(), audioOutputTimebase());
    if (resample) {
        resample->close();
    }
}

AVRational LMFFMediaStream::timebase() const
{
    AVRational tb = stream_ ? stream_->time_base : AVRational {1, 1};
    if (tb.num < 1) {
        tb.num = 1;
    }
    if (tb.den < 1) {
        tb.den = 1;
    }
    return tb;
}

AVRational LMFFMediaStream::framebase() const
{
    const int rate = codecContext_ ? codecContext_->sample_rate : 0;
    return rate > 0 ? AVRational {1, rate} : AVRational {1, 1};
}

AVRational LMFFMediaStream::audioOutputTimebase() const
{
    const int rate = resample ? resample->outputFormat().sample_rate : 0;
    return rate > 0 ? AVRational {1, rate} : AVRational {1, 1};
}

int64_t LMFFMediaStream::duration() const
{
    return stream_ && stream_->duration != AV_NOPTS_VALUE ? stream_->duration : 0;
}

int64_t LMFFMediaStream::bitrate() const
{
    return codecContext_ ? codecContext_->bit_rate : 0;
}

int LMFFMediaStream::get_codec_id() const
{
    return codecContext_ ? codecContext_->codec_id : AV_CODEC_ID_NONE;
}

QString LMFFMediaStream::codecName() const
{
    return codecContext_ && codecContext_->codec ? QString::fromUtf8(codecContext_->codec->name)
                                                 : QString("");
}

LMFFAudioFormat LMFFMediaStream::audioFormat() const
{
    LMFFAudioFormat f;
    if (!isAudio() || !codecContext_) {
        f.sample_fmt = AV_SAMPLE_FMT_NONE;
        return f;
    }
    const AVChannelLayout& layout = codecContext_->ch_layout;
    f.sample_fmt = codecContext_->sample_fmt;
    f.channel_layout = layout.order == AV_CHANNEL_ORDER_NATIVE
        ? static_cast<int64_t>(layout.u.mask)
        : lm_get_default_channel_layout(layout.nb_channels);
    f.sample_rate = codecContext_->sample_rate;
    return f;
}

int LMFFMediaStream::channels() const
{
    return lm_get_channel_layout_nb_channels(audioFormat().channel_layout);
}

LMFFVideoFormat LMFFMediaStream::videoFormat() const
{
    LMFFVideoFormat f;
    if (!isVideo() || !codecContext_) {
        f.pix_fmt = AV_PIX_FMT_NONE;
        return f;
    }
    f.pix_fmt = codecContext_->pix_fmt;
    f.width = codecContext_->width;
    f.height = codecContext_->height;
    return f;
}

double LMFFMediaStream::sample_aspect_ratio() const
{
    // The container's shape, where it gives one, wins over the stream's own, as players
    // take it: a Matroska file's display size or an MP4's pixel-aspect box says how a
    // stream that says nothing (or square) is shown.
    AVRational sar = stream_ ? stream_->sample_aspect_ratio : AVRational {0, 1};
    if (sar.num < 1 || sar.den < 1) {
        sar = codecContext_ ? codecContext_->sample_aspect_ratio : AVRational {0, 1};
    }
    return sar.num < 1 || sar.den < 1 ? 1.0 : av_q2d(sar);
}

float LMFFMediaStream::framerateFor(AVRational r, AVRational a)
{
    float value = 0.0f;
    if (r.num == 24000 && r.den == 1001) {
        value = 23.97f;
    } else if (r.num == 30000 && r.den == 1001) {
        value = 29.97f;
    } else if (r.num >= 1 && r.den >= 1) {
        value = static_cast<float>(r.num / r.den);
    }
    if (value >= 1.0f && value <= 50.0f) {
        return value;
    }
    if (a.num >= 1 && a.den > 0) {
        value = static_cast<float>(a.num / a.den);
    }
    return value < 1.0f || value > 50.0f ? 30.0f : value;
}

float LMFFMediaStream::framerate() const
{
    return stream_ ? framerateFor(stream_->r_frame_rate, stream_->avg_frame_rate) : 30.0f;
}

QString LMFFMediaStream::getMetadataValueForKey(const QString& key) const
{
    return stream_ ? LMMediaSource::getMetadataValueForKey(key, stream_->metadata) : QString();
}

QString LMFFMediaStream::language() const
{
    const QString code = getMetadataValueForKey("language");
    return LibMedia::displayStringForLanguage(code.isNull() ? QString("") : code);
}

int LMFFMediaStream::getMetadataRotate() const
{
    const QString v = getMetadataValueForKey("rotate");
    return v.isNull() ? 0 : v.toInt();
}

int LMFFMediaStream::videoDecodeThreads(int width, int height, int cores)
{
    // Pictures up to 720p cost little each: the decoder's own choice.
    constexpr int64_t k720p = 1280 * 720;
    constexpr int kMostThreads = 4;
    if (int64_t(width) * height <= k720p) {
        return 0;
    }
    return std::clamp(cores, 1, kMostThreads);
}

LMFFMediaStream::DecodeThreadsOnThisThread::DecodeThreadsOnThisThread(int threads)
    : before_(threadsOnThisThread)
{
    threadsOnThisThread = std::max(threads, 0);
}

LMFFMediaStream::DecodeThreadsOnThisThread::~DecodeThreadsOnThisThread()
{
    threadsOnThisThread = before_;
}

QByteArray LMFFMediaStream::paletteText(const std::array<uint32_t, 16>& palette)
{
    QByteArray text("palette:");
    for (uint32_t entry : palette) {
        const double y = (entry >> 16) & 0xff;
        const double cr = static_cast<double>((entry >> 8) & 0xff) - 128.0;
        const double cb = static_cast<double>(entry & 0xff) - 128.0;
        // Each component is clamped before packing: an out-of-range value would spill
        // into its neighbour's byte.
        const uint32_t r = static_cast<uint32_t>(toByte(y + 1.4075 * cr));
        const uint32_t g = static_cast<uint32_t>(toByte(y - 0.3455 * cb - 0.7169 * cr));
        const uint32_t b = static_cast<uint32_t>(toByte(y + 1.779 * cb));
        text += QByteArray::number((r << 16) | (g << 8) | b, 16) + ',';
    }
    text += "\n\r";
    return text;
}

void LMFFMediaStream::fillPalette(const std::array<uint32_t, 16>& palette)
{
    paletteText_ = paletteText(palette);
}

int LMFFMediaStream::readSample(std::span<float> buffer, int frames)
{
    return resample ? resample->readSample(buffer, frames) : 0;
}

int LMFFMediaStream::outputSamples() const
{
    return resample ? resample->outputSamples() : 0;
}

int LMFFMediaStream::heldOutputSamples() const
{
    return resample ? resample->heldSamples() : 0;
}

void LMFFMediaStream::dropOutputSamples(int n)
{
    if (resample) {
        resample->dropSamples(n);
    }
}

LMFFAudioFormat LMFFMediaStream::audioOutputFormat() const
{
    return resample ? resample->outputFormat() : LMFFAudioFormat {};
}

int LMFFMediaStream::audioOutputChannels() const
{
    return resample ? std::max(lm_get_channel_layout_nb_channels(resample->outputFormat().channel_layout), 1)
                    : 2;
}

void LMFFMediaStream::setAudioResampleChannels(int channels)
{
    if (!resample) {
        return;
    }
    LMFFAudioFormat out = resample->outputFormat();
    out.channel_layout = lm_get_default_channel_layout(channels);
    resample->convertFormat(audioFormat(), out);
}
