#pragma once
// One owner type for every FFmpeg object. Each alias frees its object with the
// matching FFmpeg function; no code in the engine closes an FFmpeg object by hand.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace ff {

struct FormatInputDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// An output context owns its AVIOContext when the caller opened one with avio_open;
// the deleter closes it, then frees the context.
struct FormatOutputDeleter {
    void operator()(AVFormatContext* c) const
    {
        if (c && c->pb && !(c->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&c->pb);
        }
        avformat_free_context(c);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct FilterGraphDeleter {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct DictDeleter {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};
struct AudioFifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct BufferRefDeleter {
    void operator()(AVBufferRef* b) const { av_buffer_unref(&b); }
};
struct BufferPoolDeleter {
    void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
};
struct AvFreeDeleter {
    void operator()(void* p) const { av_free(p); }
};
// A custom I/O context owns its buffer; FFmpeg may have replaced the buffer it was made
// with, so the one it holds now is freed.
struct CustomIODeleter {
    void operator()(AVIOContext* c) const
    {
        if (c) {
            av_freep(&c->buffer);
            avio_context_free(&c);
        }
    }
};

using FormatInput = std::unique_ptr<AVFormatContext, FormatInputDeleter>;
using FormatOutput = std::unique_ptr<AVFormatContext, FormatOutputDeleter>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Swr = std::unique_ptr<SwrContext, SwrDeleter>;
using Sws = std::unique_ptr<SwsContext, SwsDeleter>;
using FilterGraph = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;
using Dict = std::unique_ptr<AVDictionary, DictDeleter>;
using AudioFifo = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;
using BufferRef = std::unique_ptr<AVBufferRef, BufferRefDeleter>;
// Uninitialising a pool frees it once the last buffer taken from it is released.
using BufferPool = std::unique_ptr<AVBufferPool, BufferPoolDeleter>;
template <class T> using AvMem = std::unique_ptr<T, AvFreeDeleter>;
using CustomIO = std::unique_ptr<AVIOContext, CustomIODeleter>;

// A read-only I/O context over a new buffer of `size` bytes, with the callbacks and
// opaque value given; its largest packet is the buffer size. Null (nothing left
// allocated) when either allocation fails.
inline CustomIO makeCustomIO(
    int size, void* opaque, int (*read)(void*, uint8_t*, int), int64_t (*seek)(void*, int64_t, int))
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(static_cast<size_t>(size)));
    if (!buffer) {
        return {};
    }
    AVIOContext* io = avio_alloc_context(buffer, size, 0, opaque, read, nullptr, seek);
    if (!io) {
        av_free(buffer);
        return {};
    }
    io->max_packet_size = size;
    return CustomIO(io);
}

// Frames shared between threads are immutable: holders keep a reference, writers
// clone (av_frame_clone) before changing anything.
using SharedFrame = std::shared_ptr<const AVFrame>;

inline Frame allocFrame()
{
    return Frame(av_frame_alloc());
}
inline Packet allocPacket()
{
    return Packet(av_packet_alloc());
}

// A new reference to the same buffers, as a shared immutable frame.
inline SharedFrame shareFrame(const AVFrame* src)
{
    if (!src) {
        return {};
    }
    AVFrame* f = av_frame_clone(src);
    if (!f) {
        return {};
    }
    return SharedFrame(f, [](const AVFrame* p) {
        AVFrame* q = const_cast<AVFrame*>(p);
        av_frame_free(&q);
    });
}

} // namespace ff
