/*
 * Runs audio through a libswresample context and parks the converted samples in a FIFO. The Locked
 * helpers expect mutex_ to be held already, since std::mutex is not recursive; the public calls
 * take it and hand over. openLocked builds context and FIFO as a pair, convertLocked moves samples
 * from the one to the other by way of scratch_, and reads are served from the FIFO alone. The
 * input format is set by convertFormat or taken over from an arriving frame, so a stream that
 * changes format midway reopens the converter by itself.
 */
#include "QuorvinMedia/audio/LMFFAudioResample.h"

#include "QuorvinMedia/core/ff_error.h"

#include <QDebug>
#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace {

AVChannelLayout layoutFromMask(int64_t mask)
{
    AVChannelLayout layout {};
    // An empty mask, or one FFmpeg rejects, ends as an unspecified layout with zero channels
    // instead of an uninitialised struct.
    if (mask == 0 || av_channel_layout_from_mask(&layout, static_cast<uint64_t>(mask)) < 0) {
        av_channel_layout_default(&layout, 0);
    }
    return layout;
}

// A single front-left or front-right channel is a mono recording labelled by the
// device that made it; the converter would otherwise treat it as one side of stereo.
int64_t effectiveInputMask(int64_t mask)
{
    // Mask 0x1 (left) or 0x2 (right) becomes 0x4 (centre), while stereo, 0x3, matches neither and
    // passes unchanged. The channel count stays 1, so buffer sizes computed from the original mask
    // still hold.
    if (mask == static_cast<int64_t>(AV_CH_FRONT_LEFT) || mask == static_cast<int64_t>(AV_CH_FRONT_RIGHT)) {
        return static_cast<int64_t>(AV_CH_FRONT_CENTER);
    }
    return mask;
}

int channelsOf(const LMFFAudioFormat& f)
{
    return lm_get_channel_layout_nb_channels(f.channel_layout);
}

} // namespace

LMFFAudioResample::LMFFAudioResample()
    : outFormat_(lm_get_default_audio_format())
{ }

LMFFAudioResample::~LMFFAudioResample() = default;

LMFFAudioFormat LMFFAudioResample::outputFormat() const
{
    return outFormat();
}

LMFFAudioFormat LMFFAudioResample::inFormat() const
{
    std::lock_guard lock(mutex_);
    return inFormat_;
}

LMFFAudioFormat LMFFAudioResample::outFormat() const
{
    std::lock_guard lock(mutex_);
    return outFormat_;
}

bool LMFFAudioResample::isOpen() const
{
    std::lock_guard lock(mutex_);
    return context_ != nullptr;
}

bool LMFFAudioResample::open()
{
    std::lock_guard lock(mutex_);
    return openLocked();
}

void LMFFAudioResample::close()
{
    std::lock_guard lock(mutex_);
    closeLocked();
}

void LMFFAudioResample::clear()
{
    close();
}

void LMFFAudioResample::convertFormat(const LMFFAudioFormat& in, const LMFFAudioFormat& out)
{
    std::lock_guard lock(mutex_);
    // The context is tested as well as the formats, so repeating a call after a failed open tries
    // again instead of returning early.
    if (context_ && isFFAudioFormatEqual(in, inFormat_) && isFFAudioFormatEqual(out, outFormat_)) {
        return;
    }
    inFormat_ = in;
    outFormat_ = out;
    openLocked();
}

LMFFAudioFormat LMFFAudioResample::formatOfFrame(const AVFrame* frame)
{
    LMFFAudioFormat f;
    f.sample_fmt = frame->format;
    f.sample_rate = frame->sample_rate;
    // u.mask is only meaningful for a native-order layout; the other orders use that union
    // differently or not at all, so only their channel count is kept.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) {
        f.channel_layout = static_cast<int64_t>(frame->ch_layout.u.mask);
    } else {
        f.channel_layout = lm_get_default_channel_layout(frame->ch_layout.nb_channels);
    }
    return f;
}

bool LMFFAudioResample::openLocked()
{
    // Closing first means that every early return below leaves the object closed, never running
    // with a context for the previous formats.
    closeLocked();
    const int outChannels = channelsOf(outFormat_);
    if (channelsOf(inFormat_) < 1 || outChannels < 1 || inFormat_.sample_rate < 1
        || outFormat_.sample_rate < 1) {
        return false;
    }
    AVChannelLayout inLayout = layoutFromMask(effectiveInputMask(inFormat_.channel_layout));
    AVChannelLayout outLayout = layoutFromMask(outFormat_.channel_layout);
    SwrContext* raw = nullptr;
    int err = swr_alloc_set_opts2(&raw, &outLayout, static_cast<AVSampleFormat>(outFormat_.sample_fmt),
        outFormat_.sample_rate, &inLayout, static_cast<AVSampleFormat>(inFormat_.sample_fmt),
        inFormat_.sample_rate, 0, nullptr);
    // The context has taken its own copies of both layouts by now, so these can be released
    // whether or not the call succeeded.
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    // Ownership is taken before the error check, so a context that fails in swr_init is still
    // freed on return.
    ff::Swr swr(raw);
    if (err >= 0) {
        err = swr_init(swr.get());
    }
    if (err < 0) {
        qWarning().noquote() << "resample open" << ff::errorText(err);
        return false;
    }
    // 4096 samples is only the starting size: av_audio_fifo_write grows the FIFO when more is
    // queued.
    ff::AudioFifo fifo(
        av_audio_fifo_alloc(static_cast<AVSampleFormat>(outFormat_.sample_fmt), outChannels, 4096));
    if (!fifo) {
        return false;
    }
    // Both members are set only once both exist. Other methods rely on this: they test context_
    // alone and then use fifo_.
    context_ = std::move(swr);
    fifo_ = std::move(fifo);
    return true;
}

// The formats are kept, which lets open() or the next frame build the same conversion again.
void LMFFAudioResample::closeLocked()
{
    context_.reset();
    fifo_.reset();
}

bool LMFFAudioResample::convertLocked(const uint8_t* const* data, int nbSamples)
{
    // An upper bound that also counts input still held in the converter, so one swr_convert call
    // has room for everything it can give. 1024 samples going from 48000 to 44100 Hz need about
    // 941, plus whatever was held.
    const int capacity = swr_get_out_samples(context_.get(), nbSamples);
    if (capacity <= 0) {
        return capacity == 0;
    }
    const auto fmt = static_cast<AVSampleFormat>(outFormat_.sample_fmt);
    const int channels = channelsOf(outFormat_);
    const int size = av_samples_get_buffer_size(nullptr, channels, capacity, fmt, 1);
    if (size < 0) {
        return false;
    }
    // The vector keeps its capacity between calls, so a run of similar frames stops allocating
    // after the first few.
    scratch_.resize(static_cast<size_t>(size));
    // One pointer per channel suits both kinds of output: a planar format fills all of them, an
    // interleaved one uses just the first.
    std::vector<uint8_t*> planes(static_cast<size_t>(channels));
    av_samples_fill_arrays(planes.data(), nullptr, scratch_.data(), channels, capacity, fmt, 1);
    const int converted
        = swr_convert(context_.get(), planes.data(), capacity, const_cast<const uint8_t**>(data), nbSamples);
    if (converted < 0) {
        qWarning().noquote() << "resample convert" << ff::errorText(converted);
        return false;
    }
    return converted == 0
        || av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(planes.data()), converted) == converted;
}

void LMFFAudioResample::convertFrame(const AVFrame* in, AVFrame* out)
{
    std::lock_guard lock(mutex_);
    // A null or empty frame is no error: the call then skips conversion and only reads what is
    // already queued.
    const bool hasInput = in && in->nb_samples > 0 && in->extended_data && in->extended_data[0];
    if (hasInput) {
        const LMFFAudioFormat f = formatOfFrame(in);
        if (!isFFAudioFormatEqual(f, inFormat_)) {
            inFormat_ = f;
            openLocked();
        } else if (!context_) {
            // Same format but no context, as after close() or a failed open: each arriving frame
            // tries to open again.
            openLocked();
        }
    }
    if (!context_) {
        if (out) {
            out->nb_samples = 0;
        }
        return;
    }
    if (hasInput && !convertLocked(in->extended_data, in->nb_samples) && out) {
        out->nb_samples = 0;
        return;
    }
    if (out) {
        // out->nb_samples comes in as the room available and leaves as the count delivered. With
        // room for 1024 and 300 queued, 300 are read.
        const int want = std::min(out->nb_samples, av_audio_fifo_size(fifo_.get()));
        const int got = want > 0
            ? av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(out->extended_data), want)
            : 0;
        out->nb_samples = std::max(got, 0);
    }
}

void LMFFAudioResample::writeFrame(const AVFrame* frame)
{
    convertFrame(frame, nullptr);
}

bool LMFFAudioResample::writeSample(std::span<const uint8_t> bytes, int n)
{
    LMFFAudioFormat in;
    {
        // Only a snapshot is taken under the lock, because convertFrame further down locks the
        // same mutex itself.
        std::lock_guard lock(mutex_);
        in = inFormat_;
    }
    const int channels = channelsOf(in);
    const auto fmt = static_cast<AVSampleFormat>(in.sample_fmt);
    if (n <= 0 || channels < 1 || in.sample_rate < 1) {
        return false;
    }
    // Alignment 1 means no padding between or after planes: 1024 stereo float frames need exactly
    // 1024 × 2 × 4 = 8192 bytes. A longer span is accepted and its tail ignored.
    const int needed = av_samples_get_buffer_size(nullptr, channels, n, fmt, 1);
    if (needed < 0 || bytes.size() < static_cast<size_t>(needed)) {
        return false;
    }
    ff::Frame frame = ff::allocFrame();
    frame->format = in.sample_fmt;
    frame->sample_rate = in.sample_rate;
    frame->nb_samples = n;
    AVChannelLayout layout = layoutFromMask(in.channel_layout);
    av_channel_layout_copy(&frame->ch_layout, &layout);
    av_channel_layout_uninit(&layout);
    // The frame only borrows the caller's bytes for the duration of the call.
    if (av_samples_fill_arrays(frame->data, frame->linesize, bytes.data(), channels, n, fmt, 1) < 0) {
        return false;
    }
    frame->extended_data = frame->data;
    writeFrame(frame.get());
    return true;
}

void LMFFAudioResample::drain()
{
    std::lock_guard lock(mutex_);
    if (context_) {
        // Null input tells libswresample that the stream has ended, which makes it release the
        // samples its filter was holding back.
        convertLocked(nullptr, 0);
    }
}

int LMFFAudioResample::readSample(std::span<float> buffer, int frames)
{
    std::lock_guard lock(mutex_);
    if (!context_ || frames <= 0 || outFormat_.sample_fmt != AV_SAMPLE_FMT_FLT) {
        return 0;
    }
    const int channels = channelsOf(outFormat_);
    // Widened before multiplying, so a large frame count cannot overflow int and slip past the
    // check.
    if (buffer.size() < static_cast<size_t>(frames) * static_cast<size_t>(channels)) {
        return 0;
    }
    const int want = std::min(frames, av_audio_fifo_size(fifo_.get()));
    if (want <= 0) {
        return 0;
    }
    // Interleaved data has a single plane, so one pointer is enough; the format test above
    // guarantees it.
    void* planes[1] = {buffer.data()};
    return std::max(av_audio_fifo_read(fifo_.get(), planes, want), 0);
}

int LMFFAudioResample::outputSamples() const
{
    std::lock_guard lock(mutex_);
    return fifo_ ? av_audio_fifo_size(fifo_.get()) : 0;
}

int LMFFAudioResample::heldSamples() const
{
    std::lock_guard lock(mutex_);
    // Passing the output rate as the time base makes swr_get_delay answer in output frames, the
    // unit outputSamples uses.
    return context_ && outFormat_.sample_rate > 0
        ? static_cast<int>(std::max<int64_t>(swr_get_delay(context_.get(), outFormat_.sample_rate), 0))
        : 0;
}

void LMFFAudioResample::dropSamples(int n)
{
    std::lock_guard lock(mutex_);
    if (fifo_ && n > 0) {
        // Asking for more than is queued just empties the FIFO: 500 with 300 waiting drops 300.
        av_audio_fifo_drain(fifo_.get(), std::min(n, av_audio_fifo_size(fifo_.get())));
    }
}
