// The write calls of LMFFMovieFileOutput: pictures, PCM, subtitles and copied packets,
// and the send/receive loop that turns them into muxed packets.
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"

#include "QuorvinMedia/core/ff_error.h"
#include "QuorvinMedia/core/lm_picture_buffer.h"
#include "QuorvinMedia/demux/LMFFImage.h"
#include "QuorvinMedia/demux/LMFFMovieStream.h"
#include "QuorvinMedia/image/LMBitmapImage.h"
#include "QuorvinMedia/image/LMVideoColour.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/samplefmt.h>
}

namespace {

constexpr int kDefaultAudioFrameSize = 1024;
constexpr int kSubtitleBufferSize = 12288;
constexpr int kEmptyFrameSide = 4;
// Frames an encoder may hold before their packets come out; far above any real delay.
constexpr size_t kMaxFramesInFlight = 512;

// A frame the encoder can take as it is: its size and format, and the matrix and range
// its samples are read by (its tags, or the rule for untagged frames), are the stream's.
bool sameFormat(const AVFrame* frame, const AVCodecContext* codec)
{
    if (frame->width != codec->width || frame->height != codec->height || frame->format != codec->pix_fmt) {
        return false;
    }
    if (codec->colorspace == AVCOL_SPC_UNSPECIFIED) {
        return true; // an RGB stream: no matrix to match
    }
    const LMVideoColour colour = lm::sourceColour(*frame);
    return colour.matrix == codec->colorspace && colour.range == codec->color_range;
}

} // namespace

// Open between start and stop while no error is recorded, so after an error the later write calls
// answer false.
bool LMFFMovieFileOutput::canWrite() const
{
    return started_.load() && !stopped_.load() && !hasError();
}

// Keeps two questions apart: answer is what the caller hands back when nothing is encoded, and the
// return value tells whether to encode. With copied video or no video encoder it returns false
// with answer true, so the picture is dropped and the call still succeeds.
bool LMFFMovieFileOutput::encodesVideo(bool& answer) const
{
    answer = canWrite();
    return answer && videoCodec_ && !copy_video_stream_.load();
}

template <class Image> bool LMFFMovieFileOutput::writeDrawnImage(const Image& image)
{
    bool answer = false;
    if (!encodesVideo(answer)) {
        return answer;
    }
    return writeConvertedFrame(videoConverter_->convertImage(image), movieFrameDuration());
}

// Pictures

bool LMFFMovieFileOutput::writeImage(std::nullptr_t)
{
    bool answer = false;
    if (!encodesVideo(answer)) {
        return answer;
    }
    return writeEmptyVideoFrame();
}

// Decoded pixels are converted and encoded, a packet takes the copy path, and anything else
// becomes a black frame. Each path checks the mode itself: pixels given to a copying output, or a
// packet given to an encoding one, are dropped with true.
bool LMFFMovieFileOutput::writeImage(const LMFFImage* image)
{
    if (!image) {
        return writeImage(nullptr);
    }
    const AVFrame* frame = image->getFrame();
    if (frame && frame->data[0]) {
        return writeVideoFrame(frame);
    }
    if (image->isPacket()) {
        return writeVideoPacket(*image);
    }
    return writeImage(nullptr);
}

bool LMFFMovieFileOutput::writeImage(const LMBitmapImage* image)
{
    if (const AVFrame* converted = image ? image->encoderFrame() : nullptr) {
        // Converted where it was drawn: encoded as it is when it has the encoder's
        // format, size and colour, converted again otherwise.
        return writeRawVideoFrame(converted, movieFrameDuration());
    }
    const QImage surface = image ? image->getCGImageRef() : QImage();
    if (surface.isNull() || surface.depth() != 32
        || lm::pixFmtForQImage(surface.format()) == AV_PIX_FMT_NONE) {
        // A surface nothing was drawn on is a black frame, as no picture at all.
        return writeImage(nullptr);
    }
    bool answer = false;
    if (!encodesVideo(answer)) {
        return answer;
    }
    // A surface of the movie's own size is read where it lies: a copy of every frame
    // would cost the export as much as a quarter of its colour conversion.
    if (surface.width() == movieFormat().width && surface.height() == movieFormat().height) {
        return writeConvertedFrame(videoConverter_->convertContext(surface), movieFrameDuration());
    }
    // Other sizes go through an AVFrame so that convertFrame can scale them. If a step fails,
    // converted is false and writeConvertedFrame repeats the earlier picture, which keeps this
    // frame's time in the movie.
    const std::shared_ptr<LMDataImage> data = LMBitmapImage::getDataImageFromCGImage(surface);
    ff::Frame source = ff::allocFrame();
    const bool converted
        = data && source && data->fillAVFrame(source.get()) && videoConverter_->convertFrame(source.get());
    return writeConvertedFrame(converted, movieFrameDuration());
}

bool LMFFMovieFileOutput::writeImage(const LMMovieImage* image)
{
    if (!image) {
        return writeImage(nullptr);
    }
    return canWrite();
}

bool LMFFMovieFileOutput::writeImage(const QImage& image)
{
    return writeDrawnImage(image);
}

bool LMFFMovieFileOutput::writeImage(const LMDataImage& image)
{
    return writeDrawnImage(image);
}

bool LMFFMovieFileOutput::writeCGContext(const QImage& context)
{
    return writeCGContext(context, movieFormat().frameTime);
}

// The frame lasts n / framerate seconds. With n = 1001 and a framerate of 30000,
// writeRawVideoFrame turns that into 1001 ticks of a 1/30000 time base.
bool LMFFMovieFileOutput::writeCGContext(const QImage& context, int32_t n)
{
    bool answer = false;
    if (!encodesVideo(answer)) {
        return answer;
    }
    return writeConvertedFrame(
        videoConverter_->convertContext(context), AVRational {n, movieFormat().framerate});
}

bool LMFFMovieFileOutput::writeLMDataImage(const LMDataImage& image)
{
    bool answer = false;
    if (!encodesVideo(answer) || !image.isImageValid()) {
        return answer;
    }
    ff::Frame source = ff::allocFrame();
    if (!source || !image.fillAVFrame(source.get())) {
        return true;
    }
    const AVRational duration {image.duration(), movieFormat().framerate};
    const LMFFVideoFormat out = videoConverter_->outputFormat();
    // Pixels already in the converter's output format and size may skip the conversion. Colour
    // matrix and range are not compared here; writeRawVideoFrame does that and converts after all
    // when they differ.
    if (out.pix_fmt == source->format && out.width == source->width && out.height == source->height
        && isAllowRawDataImageFrame()) {
        return writeRawVideoFrame(source.get(), duration);
    }
    return writeConvertedFrame(videoConverter_->convertFrame(source.get()), duration);
}

bool LMFFMovieFileOutput::writeVideoFrame(const AVFrame* frame)
{
    bool answer = false;
    if (!encodesVideo(answer)) {
        return answer;
    }
    return writeConvertedFrame(videoConverter_->convertFrame(frame), movieFrameDuration());
}

bool LMFFMovieFileOutput::writeVideoFrameDuration(AVRational duration)
{
    return writeRawVideoFrame(videoConverter_->outputFrame(), duration);
}

// When this conversion failed but the converter has an output, that output is sent for the same
// duration, so the video clock still advances and later pictures keep their times.
bool LMFFMovieFileOutput::writeConvertedFrame(bool converted, AVRational duration)
{
    if (!converted && videoConverter_->isOutputEmpty()) {
        // Nothing was ever converted: there is no picture to repeat.
        qWarning() << "output: picture not converted";
        return true;
    }
    return writeRawVideoFrame(videoConverter_->outputFrame(), duration);
}

bool LMFFMovieFileOutput::writeEmptyVideoFrame()
{
    bool answer = false;
    if (!encodesVideo(answer)) {
        return answer;
    }
    if (!emptyFrame_) {
        ff::Frame frame = lm::allocPicture(AV_PIX_FMT_RGBA, kEmptyFrameSide, kEmptyFrameSide);
        if (!frame) {
            recordError(AVERROR(ENOMEM), "lm::allocPicture");
            return false;
        }
        std::memset(frame->data[0], 0, size_t(frame->linesize[0]) * kEmptyFrameSide);
        emptyFrame_ = std::move(frame);
    }
    return writeVideoFrame(emptyFrame_.get());
}

bool LMFFMovieFileOutput::writeRawVideoFrame(const AVFrame* frame, AVRational duration)
{
    bool answer = false;
    if (!encodesVideo(answer) || !frame || !frame->data[0]) {
        return answer;
    }
    AVCodecContext* codec = videoCodec_.get();
    // The converter's output cannot be its source and target at once, so it is skipped if it does
    // not match. Any other frame is converted first, or skipped when that fails.
    if (!sameFormat(frame, codec)) {
        // The encoder reads its own size and format from whatever it is given.
        if (frame == videoConverter_->outputFrame() || !videoConverter_->convertFrame(frame)) {
            return true;
        }
        frame = videoConverter_->outputFrame();
    }
    // For example, 1/25 s in a 1/12800 time base is 512 ticks. In a 1/25 base, 1/60 s would round
    // to 0 and is raised to 1. Without a usable duration the step stays 1.
    int64_t step = 1;
    if (duration.num > 0 && duration.den > 0) {
        // A frame always lasts at least one tick, so stamps never repeat.
        step = std::max<int64_t>(1, av_rescale_q(1, duration, codec->time_base));
    }
    // stampFrame_ shares the pixels by reference and carries the stamp, so the caller's const
    // frame stays unchanged. The unref after encoding leaves it empty for the next call.
    const int ret = av_frame_ref(stampFrame_.get(), frame);
    if (ret < 0) {
        recordError(ret, "av_frame_ref");
        return false;
    }
    const int64_t pts = video_pts.fetch_add(step);
    stampFrame_->pts = pts;
    if (videoFrameTicks_.size() >= kMaxFramesInFlight) {
        videoFrameTicks_.erase(videoFrameTicks_.begin());
    }
    // Kept by stamp because packets may come out later, and in another order, than frames went in;
    // encodeFrame finds the duration by the packet's pts.
    videoFrameTicks_[pts] = step;
    // The result is not used, since false may only mean that the encoder is still holding the
    // frame. Failures are recorded and seen through hasError.
    encodeFrame(codec, videoStream_, stampFrame_.get());
    av_frame_unref(stampFrame_.get());
    return !hasError();
}

// Audio

int LMFFMovieFileOutput::audioFrameSize() const
{
    // Encoders that take any number of samples, such as PCM, report a frame_size of 0 and are fed
    // 1024 at a time.
    return audioCodec_ && audioCodec_->frame_size > 0 ? audioCodec_->frame_size : kDefaultAudioFrameSize;
}

bool LMFFMovieFileOutput::writeAudioData(std::span<const uint8_t> data)
{
    if (!canWrite()) {
        return false;
    }
    const LMFFAudioFormat in = resample_->inFormat();
    // Bytes of one sample across all channels. Stereo 32-bit float gives 4 × 2 = 8, so 8192 bytes
    // are 1024 frames; the division drops bytes after the last whole frame.
    const int frameBytes = av_get_bytes_per_sample(AVSampleFormat(in.sample_fmt))
        * lm_get_channel_layout_nb_channels(in.channel_layout);
    if (frameBytes <= 0) {
        return true;
    }
    return writeSample(data.data(), int32_t(data.size() / size_t(frameBytes)));
}

bool LMFFMovieFileOutput::writeAudioData(const QByteArray& data)
{
    return writeAudioData(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())));
}

// samples must hold frames × frameBytes bytes in the resampler's input format; that cannot be
// checked here. Only full encoder frames are encoded now, and a remainder waits in the resampler.
bool LMFFMovieFileOutput::writeSample(const uint8_t* samples, int32_t frames)
{
    if (!canWrite()) {
        return false;
    }
    if (!audioCodec_ || copy_audio_stream_.load() || !samples || frames <= 0) {
        return true;
    }
    const LMFFAudioFormat in = resample_->inFormat();
    const int frameBytes = av_get_bytes_per_sample(AVSampleFormat(in.sample_fmt))
        * lm_get_channel_layout_nb_channels(in.channel_layout);
    if (frameBytes <= 0) {
        return true;
    }
    resample_->writeSample(std::span<const uint8_t>(samples, size_t(frames) * size_t(frameBytes)), frames);
    return encodeBufferedAudio(false);
}

// With n = 1024 and 2500 samples waiting, two frames are encoded and 452 samples stay until more
// input arrives or a call with tail set takes them out.
bool LMFFMovieFileOutput::encodeBufferedAudio(bool tail)
{
    const int n = audioFrameSize();
    while (canWrite() && resample_->outputSamples() >= n) {
        if (!encodeAudioFrame(n)) {
            break;
        }
    }
    if (tail && canWrite()) {
        // The converter's filter still holds a few samples when rates differ.
        resample_->drain();
        // Draining can add samples, so this may run more than once. It stops when encodeAudioFrame
        // answers false, as the count might then never reach 0.
        while (canWrite() && resample_->outputSamples() > 0) {
            if (!encodeAudioFrame(std::min(n, resample_->outputSamples()))) {
                break;
            }
        }
    }
    return !hasError();
}

bool LMFFMovieFileOutput::encodeAudioFrame(int frames)
{
    AVCodecContext* codec = audioCodec_.get();
    AVFrame* frame = audioFrame_.get();
    const int n = audioFrameSize();
    // Set to the full size first: if the encoder still holds the buffer, av_frame_make_writable
    // allocates a new one sized by nb_samples, and a short value would make it too small.
    frame->nb_samples = n;
    int ret = av_frame_make_writable(frame);
    if (ret < 0) {
        recordError(ret, "av_frame_make_writable");
        return false;
    }
    // Silence goes in before the samples, so that the end of a short frame does not repeat sound
    // from the previous one.
    if (frames < n) {
        av_samples_set_silence(
            frame->extended_data, 0, n, frame->ch_layout.nb_channels, AVSampleFormat(frame->format));
    }
    frame->nb_samples = frames;
    resample_->convertFrame(nullptr, frame);
    const int got = frame->nb_samples;
    if (got <= 0) {
        frame->nb_samples = n;
        return false;
    }
    // The last frame may be short when the encoder takes one; otherwise it is padded
    // with the silence set above, so no sample is lost.
    const bool shortAllowed
        = codec->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    // With 452 of 1024 samples delivered, the frame is sent as 452 if the encoder allows it and as
    // 1024 otherwise; audio_pts advances by the same number.
    frame->nb_samples = got < n && !shortAllowed ? n : got;
    // The encoder's own delay (0 for FFmpeg's AAC, whose priming the muxer's edit list
    // removes) keeps the audio in step with the video.
    frame->pts = audio_pts.fetch_add(frame->nb_samples) + codec->delay;
    encodeFrame(codec, audioStream_, frame);
    frame->nb_samples = n;
    return !hasError();
}

// Subtitles

bool LMFFMovieFileOutput::writeSubtitle(const AVSubtitle* subtitle)
{
    if (!canWrite()) {
        return false;
    }
    AVCodecContext* codec = subtitleCodec_.get();
    if (!subtitle || !codec || !subtitleStream_) {
        return true;
    }
    AVSubtitle stamped = *subtitle;
    // The subtitle's pts is in microseconds: 2500000 becomes 2500 in a 1/1000 time base.
    stamped.pts = av_rescale_q(subtitle->pts, AV_TIME_BASE_Q, codec->time_base);
    uint8_t buffer[kSubtitleBufferSize] = {};
    const int size = avcodec_encode_subtitle(codec, buffer, kSubtitleBufferSize, &stamped);
    if (size < 0) {
        recordError(size, "avcodec_encode_subtitle");
        return false;
    }
    if (size == 0) {
        return true;
    }
    AVPacket* packet = packet_.get();
    av_packet_unref(packet);
    // The muxer copies a packet that owns no buffer before keeping it.
    packet->data = buffer;
    packet->size = size;
    packet->pts = stamped.pts;
    packet->dts = stamped.pts;
    packet->duration = av_rescale_q(stamped.end_display_time, AVRational {1, 1000}, codec->time_base);
    av_packet_rescale_ts(packet, codec->time_base, subtitleStream_->time_base);
    const bool ok = writePacket(packet, subtitleStream_);
    // Leaves packet_ with no pointer into the local buffer before another call uses it.
    av_packet_unref(packet);
    return ok;
}

// Copied packets

bool LMFFMovieFileOutput::writeVideoPacket(const LMFFImage& image)
{
    if (!canWrite()) {
        return false;
    }
    return copy_video_stream_.load() ? writeRawPacket(image, videoStream_) : true;
}

bool LMFFMovieFileOutput::writeAudioPacket(const LMFFImage& image)
{
    if (!canWrite()) {
        return false;
    }
    return copy_audio_stream_.load() ? writeRawPacket(image, audioStream_) : true;
}

bool LMFFMovieFileOutput::writeRawPacket(const LMFFImage& image, AVStream* stream)
{
    const AVPacket* source = image.getPacket();
    if (!source || !stream || (!source->data && !source->side_data_elems)) {
        return true;
    }
    AVPacket* packet = packet_.get();
    int ret = av_packet_ref(packet, source);
    if (ret < 0) {
        recordError(ret, "av_packet_ref");
        return false;
    }
    const bool video = stream == videoStream_;
    std::atomic<int64_t>& clock = video ? video_pts : audio_pts;
    // A temporary record carries this stream's clock into retimeCopiedPacket. Clock and start flag
    // are stored back only when the packet is kept, so a refused one leaves both as they were.
    LMFFMovieStream record;
    record.setIsVideo(video);
    record.setStream(stream);
    record.setWrite_pts(clock.load());
    bool started = video_write_started.load();
    if (!record.retimeCopiedPacket(
            packet, image.time_base(), stream->time_base, image.get_pkt_offset_time(), started)) {
        av_packet_unref(packet);
        return true;
    }
    clock.store(record.write_pts());
    video_write_started.store(started);
    // The muxer takes over the reference and blanks the packet, on failure too, so no unref
    // follows.
    return writePacket(packet, stream);
}

// Encoding and muxing

bool LMFFMovieFileOutput::encodeFrame(AVCodecContext* codec, AVStream* stream, const AVFrame* frame)
{
    if (!codec || !stream) {
        return false;
    }
    // A null frame starts the encoder's flush. AVERROR_EOF means it was flushed before, which is
    // not recorded as an error.
    int ret = avcodec_send_frame(codec, frame);
    if (ret < 0) {
        if (ret != AVERROR_EOF) {
            recordError(ret, "avcodec_send_frame");
        }
        return false;
    }
    const bool video = codec == videoCodec_.get();
    bool wrote = false;
    // Audio has a packet of its own. Video shares packet_ with subtitles and copied packets, so
    // those calls must not run at the same time.
    AVPacket* packet = codec == audioCodec_.get() ? audioPacket_.get() : packet_.get();
    // One frame may give no packet, one or several. Emptying the encoder here is what lets it
    // accept the next frame.
    for (;;) {
        ret = avcodec_receive_packet(codec, packet);
        if (ff::isFlowControl(ret)) {
            break;
        }
        if (ret < 0) {
            recordError(ret, "avcodec_receive_packet");
            break;
        }
        wrote = true;
        // Gives the packet the duration stored by writeRawVideoFrame unless the encoder set one.
        // The table is keyed in the encoder's time base, so this must come before the rescaling.
        if (video) {
            const auto it = videoFrameTicks_.find(packet->pts);
            if (it != videoFrameTicks_.end()) {
                if (packet->duration <= 0) {
                    packet->duration = it->second;
                }
                videoFrameTicks_.erase(it);
            }
        }
        // Stamps and duration move to the stream's time base: 512 ticks of 1/12800 become 3600 of
        // 1/90000.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        if (!writePacket(packet, stream)) {
            break;
        }
    }
    // True only if a packet came out, so false alone is no sign of failure.
    return wrote;
}

bool LMFFMovieFileOutput::writePacket(AVPacket* packet, AVStream* stream)
{
    packet->stream_index = stream->index;
    // One format context serves all streams, so only one thread may mux at a time. The muxer may
    // hold packets back to interleave the streams.
    std::lock_guard lock(muxMutex_);
    const int ret = av_interleaved_write_frame(formatContext_.get(), packet);
    if (ret < 0) {
        recordError(ret, "av_interleaved_write_frame");
        return false;
    }
    return true;
}
