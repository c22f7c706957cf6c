/*
 * Opens a media file with libavformat and either records its stream parameters and packets without
 * decoding, or decodes one stream and hands each frame to a callback. Both paths share one opening
 * helper whose owner closes the file on every return. Audio decoding is built on the frame
 * callback and gathers the first channel as floats, while the picture helpers work on a single
 * frame, such as one the callback receives. Timestamps passed on as seconds go through one
 * conversion that turns a missing value into 0.
 */
#include "output/output_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/samplefmt.h>
}

namespace outtest {

namespace {

struct InputCloser {
    // The libavformat call wants the address of the pointer and sets it to null; here that touches
    // only the local copy, which is enough because the unique_ptr is giving it up.
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

Input openInput(const QString& path)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr) < 0) {
        return nullptr;
    }
    // Ownership starts only here: when opening fails, libavformat has already freed the context.
    // From now on an early return closes the file.
    Input input(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) {
        return nullptr;
    }
    return input;
}

double seconds(int64_t t, AVRational base)
{
    // AV_NOPTS_VALUE is the lowest 64-bit integer and would otherwise become a huge negative time.
    // A caller cannot tell a missing time from a real 0.
    return t == AV_NOPTS_VALUE ? 0.0 : double(t) * av_q2d(base);
}

} // namespace

// A key packet closes the run before it and starts a new one. For key, other, other, key, other
// the runs are 3 and 2, so the result is 3. The last run has no key packet after it and is counted
// in the return; without packets the result is 0.
int StreamProbe::longestGop() const
{
    int longest = 0;
    int run = 0;
    for (size_t i = 0; i < key.size(); ++i) {
        if (key[i] && i > 0) {
            longest = std::max(longest, run);
            run = 0;
        }
        ++run;
    }
    return std::max(longest, run);
}

// The pointer refers into the streams vector, so it is valid only while the probe lives and the
// vector is unchanged. It is null when no stream has the type.
const StreamProbe* FileProbe::first(AVMediaType type) const
{
    for (const StreamProbe& s : streams) {
        if (s.type == type) {
            return &s;
        }
    }
    return nullptr;
}

FileProbe probeFile(const QString& path)
{
    FileProbe probe;
    Input input = openInput(path);
    if (!input) {
        return probe;
    }
    probe.ok = true;
    probe.muxer = input->iformat->name;
    // The container's duration is in AV_TIME_BASE units, unlike a stream's, which uses that
    // stream's own time base.
    probe.duration = input->duration == AV_NOPTS_VALUE ? 0 : double(input->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* st = input->streams[i];
        const AVCodecParameters* par = st->codecpar;
        StreamProbe s;
        s.type = par->codec_type;
        s.codec = avcodec_get_name(par->codec_id);
        s.profile = par->profile;
        s.format = par->format;
        s.width = par->width;
        s.height = par->height;
        s.sampleAspect = par->sample_aspect_ratio;
        s.sampleRate = par->sample_rate;
        s.channels = par->ch_layout.nb_channels;
        s.timeBase = st->time_base;
        s.colorSpace = par->color_space;
        s.colorPrimaries = par->color_primaries;
        s.colorTransfer = par->color_trc;
        s.colorRange = par->color_range;
        s.duration = seconds(st->duration, st->time_base);
        probe.streams.push_back(s);
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input.get(), packet) >= 0) {
        // The records were added in libavformat's stream order, so the packet's stream index finds
        // the right one.
        StreamProbe& s = probe.streams[size_t(packet->stream_index)];
        s.pts.push_back(packet->pts);
        s.key.push_back(packet->flags & AV_PKT_FLAG_KEY);
        if (s.type == AVMEDIA_TYPE_SUBTITLE) {
            // Copied with an explicit length, because the payload may contain zero bytes and the
            // packet's data is released below.
            s.payloads.emplace_back(reinterpret_cast<const char*>(packet->data), size_t(packet->size));
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return probe;
}

bool decodeFrames(const QString& path, AVMediaType type, const FrameCallback& callback)
{
    Input input = openInput(path);
    if (!input) {
        return false;
    }
    const AVCodec* decoder = nullptr;
    // Takes the stream that libavformat ranks best for the type and also looks up its decoder.
    const int index = av_find_best_stream(input.get(), type, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) {
        return false;
    }
    const AVStream* st = input->streams[index];
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, st->codecpar);
    codec->pkt_timebase = st->time_base;
    if (avcodec_open2(codec, decoder, nullptr) < 0) {
        avcodec_free_context(&codec);
        return false;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet can yield no frame or several, so this takes frames until the decoder has none
    // ready. The frame is released after each callback, so a callback that needs the data later
    // must copy it.
    auto receive = [&] {
        while (avcodec_receive_frame(codec, frame) >= 0) {
            callback(frame, seconds(frame->best_effort_timestamp, st->time_base));
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(input.get(), packet) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(codec, packet);
            receive();
        }
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended. Without it, frames it still holds
    // back, for example for reordering, would be lost.
    avcodec_send_packet(codec, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    return true;
}

DecodedAudio decodeAudio(const QString& path)
{
    DecodedAudio audio;
    bool first = true;
    // The result is not checked: if the file cannot be decoded, the counts and the rate stay 0.
    decodeFrames(path, AVMEDIA_TYPE_AUDIO, [&](const AVFrame* frame, double time) {
        if (first) {
            audio.firstTime = time;
            first = false;
        }
        audio.sampleRate = frame->sample_rate;
        audio.samples += frame->nb_samples;
        const auto fmt = AVSampleFormat(frame->format);
        const bool planar = av_sample_fmt_is_planar(fmt);
        // In planar formats the first plane holds only the first channel. Packed formats
        // interleave the channels, so in stereo sample 3 of the left channel is at index 6.
        const int step = planar ? 1 : frame->ch_layout.nb_channels;
        for (int i = 0; i < frame->nb_samples; ++i) {
            const int at = i * step;
            float v = 0;
            // Mapping to the packed format lets one case serve both layouts. Other formats add
            // zeros, so the vector still has one entry per sample.
            switch (av_get_packed_sample_fmt(fmt)) {
            case AV_SAMPLE_FMT_FLT:
                v = reinterpret_cast<const float*>(frame->extended_data[0])[at];
                break;
            case AV_SAMPLE_FMT_S16:
                v = reinterpret_cast<const int16_t*>(frame->extended_data[0])[at] / 32768.0f;
                break;
            case AV_SAMPLE_FMT_S32:
                v = float(reinterpret_cast<const int32_t*>(frame->extended_data[0])[at] / 2147483648.0);
                break;
            default:
                break;
            }
            audio.left.push_back(v);
        }
    });
    return audio;
}

int64_t DecodedAudio::samplesBefore(double end) const
{
    if (sampleRate <= 0) {
        return 0;
    }
    // Sample i starts at firstTime + i / sampleRate, so rounding up counts those that start before
    // the end: 0.5 s at 48000 Hz gives 24000. The small subtraction keeps a rounding error just
    // above a whole number from adding a sample.
    const auto within = int64_t(std::ceil((end - firstTime) * sampleRate - 1e-6));
    return std::clamp<int64_t>(within, 0, samples);
}

double meanLuma(const AVFrame* frame)
{
    double sum = 0;
    for (int y = 0; y < frame->height; ++y) {
        // Rows are found by linesize, since they can be padded beyond the visible width.
        const uint8_t* row = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
            sum += row[x];
        }
    }
    return frame->width > 0 && frame->height > 0 ? sum / (double(frame->width) * frame->height) : 0;
}

QColor middleColour(const AVFrame* frame)
{
    double kr = 0, kb = 0;
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
        kr = 0.2126, kb = 0.0722;
        break;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        kr = 0.299, kb = 0.114;
        break;
    default:
        ADD_FAILURE() << "untagged matrix " << frame->colorspace;
        return {};
    }
    const int x = frame->width / 2, y = frame->height / 2;
    const double Y = frame->data[0][y * frame->linesize[0] + x];
    const double U = frame->data[1][(y / 2) * frame->linesize[1] + x / 2];
    const double V = frame->data[2][(y / 2) * frame->linesize[2] + x / 2];
    const bool full = frame->color_range == AVCOL_RANGE_JPEG;
    // Limited range luma runs from 16 to 235, so 235 becomes 219 * 255 / 219 = 255. Chroma spans
    // 224 steps around 128.
    const double luma = full ? Y : (Y - 16) * 255 / 219;
    const double cb = (U - 128) * (full ? 1.0 : 255.0 / 224), cr = (V - 128) * (full ? 1.0 : 255.0 / 224);
    const double r = luma + 2 * (1 - kr) * cr, b = luma + 2 * (1 - kb) * cb;
    // Luma is the weighted sum of red, green and blue with weights that add up to 1, so green
    // follows once the other two are known.
    const double g = (luma - kr * r - kb * b) / (1 - kr - kb);
    auto level = [](double v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
    return QColor(level(r), level(g), level(b));
}

} // namespace outtest
