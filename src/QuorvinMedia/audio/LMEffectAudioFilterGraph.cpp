/*
 * Builds a mono filter graph once from a text description and then feeds it slices of samples.
 * Each slice is copied into a frame, pushed into the source and drained from the sink into a
 * queue, from which the same number of samples is handed back. The timestamp and the queue carry
 * over between calls, so slices must arrive in stream order. Setup steps share one error code:
 * after a failure the later ones are skipped and the half-built graph is freed.
 */
#include "QuorvinMedia/audio/LMEffectAudioFilterGraph.h"

#include "QuorvinMedia/core/ff_error.h"

#include <QDebug>
#include <algorithm>
#include <cstring>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
}

namespace {

// avfilter_inout_free wants the address of a pointer; the by-value parameter supplies one.
struct InOutDeleter {
    void operator()(AVFilterInOut* io) const { avfilter_inout_free(&io); }
};
using InOut = std::unique_ptr<AVFilterInOut, InOutDeleter>;

InOut makeInOut(const char* name, AVFilterContext* context)
{
    InOut io(avfilter_inout_alloc());
    if (io) {
        // The name must be a heap copy, because avfilter_inout_free frees it along with the entry.
        io->name = av_strdup(name);
        io->filter_ctx = context;
        io->pad_idx = 0;
        io->next = nullptr;
    }
    return io;
}

} // namespace

LMEffectAudioFilterGraph::~LMEffectAudioFilterGraph() = default;

std::unique_ptr<LMEffectAudioFilterGraph> LMEffectAudioFilterGraph::create(const QString& filters, int* error)
{
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<LMEffectAudioFilterGraph> g(new LMEffectAudioFilterGraph());
    int err = 0;
    g->graph_.reset(avfilter_graph_alloc());
    g->input_.reset(av_frame_alloc());
    g->result_.reset(av_frame_alloc());
    if (!g->graph_ || !g->input_ || !g->result_) {
        err = AVERROR(ENOMEM);
    }
    AVFilterGraph* graph = g->graph_.get();
    if (err >= 0) {
        // Dozens of these graphs may run at once (one per band and channel): none gets
        // a thread pool of its own.
        graph->nb_threads = 1;
        // With a time base of 1/44100, one timestamp unit is one sample, which lets process()
        // count pts_ in samples.
        char args[128];
        std::snprintf(args, sizeof args, "time_base=1/%d:sample_rate=%d:sample_fmt=fltp:channel_layout=mono",
            kSampleRate, kSampleRate);
        err = avfilter_graph_create_filter(
            &g->source_, avfilter_get_by_name("abuffer"), "in", args, nullptr, graph);
    }
    // Sits after the chain and turns whatever it produces back into mono planar float at 44100 Hz,
    // the layout process() assumes when it reads data[0].
    AVFilterContext* format = nullptr;
    if (err >= 0) {
        err = avfilter_graph_create_filter(&format, avfilter_get_by_name("aformat"), "format",
            "sample_fmts=fltp:channel_layouts=mono:sample_rates=44100", nullptr, graph);
    }
    if (err >= 0) {
        err = avfilter_graph_create_filter(
            &g->sink_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph);
    }
    if (err >= 0) {
        err = avfilter_link(format, 0, g->sink_, 0);
    }
    if (err >= 0) {
        // A blank description becomes the pass-through filter, so an effect without filters still
        // gets a working graph.
        const QByteArray chain = filters.trimmed().isEmpty() ? QByteArray("anull") : filters.toUtf8();
        // Named from the outer ends: the source's open output feeds the chain's "in", and the
        // chain's "out" runs into `format`, which is already linked to the sink.
        InOut outputs = makeInOut("in", g->source_);
        InOut inputs = makeInOut("out", format);
        if (!outputs || !inputs) {
            err = AVERROR(ENOMEM);
        } else {
            // The parser takes over both lists and leaves in the pointers what remains, so they
            // are released first and freed afterwards whether or not parsing succeeded.
            AVFilterInOut* in = inputs.release();
            AVFilterInOut* out = outputs.release();
            err = avfilter_graph_parse_ptr(graph, chain.constData(), &in, &out, nullptr);
            avfilter_inout_free(&in);
            avfilter_inout_free(&out);
        }
    }
    if (err >= 0) {
        // Needs all links in place, and must succeed before the first frame is pushed.
        err = avfilter_graph_config(graph, nullptr);
    }
    if (error) {
        *error = err < 0 ? err : 0;
    }
    if (err < 0) {
        qWarning().noquote() << "effect graph" << filters << ff::errorText(err);
        return nullptr;
    }
    return g;
}

int LMEffectAudioFilterGraph::process(const float* input, float* output, int n)
{
    if (n <= 0) {
        return 0;
    }
    AVFrame* frame = input_.get();
    // An accepted frame is moved into the source, but a refused one stays here and is dropped
    // before refilling.
    av_frame_unref(frame);
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = kSampleRate;
    frame->nb_samples = n;
    frame->pts = pts_;
    av_channel_layout_default(&frame->ch_layout, 1);
    // Allocates from the format, sample count and layout, so those are set first.
    int err = av_frame_get_buffer(frame, 0);
    if (err < 0) {
        qWarning("error fill data %d frames %d", 0, n);
        return err;
    }
    std::memcpy(frame->data[0], input, static_cast<size_t>(n) * sizeof(float));
    // The frame's buffer goes to the graph (nothing else holds it), so filters that
    // can work in place do. Every frame has the format the source was made with.
    err = av_buffersrc_add_frame_flags(
        source_, frame, AV_BUFFERSRC_FLAG_PUSH | AV_BUFFERSRC_FLAG_NO_CHECK_FORMAT);
    if (err < 0) {
        return err;
    }
    // Advanced only after a successful push: slices of 1024 start at 0, 1024, 2048.
    pts_ += n;
    AVFrame* result = result_.get();
    // Filters that work by activation hand their output over only when the sink asks.
    while (av_buffersink_get_frame(sink_, result) >= 0) {
        const float* samples = reinterpret_cast<const float*>(result->data[0]);
        pending_.insert(pending_.end(), samples, samples + result->nb_samples);
        av_frame_unref(result);
    }
    take(output, n);
    return 0;
}

// Wanting 1024 with 900 queued writes 124 zeros and then the 900 samples.
void LMEffectAudioFilterGraph::take(float* output, int n)
{
    const size_t want = static_cast<size_t>(n);
    const size_t available = std::min(want, pending_.size() - pendingStart_);
    const size_t missing = want - available;
    std::fill(output, output + missing, 0.0f);
    std::copy_n(pending_.data() + pendingStart_, available, output + missing);
    pendingStart_ += available;
    if (pendingStart_ == pending_.size()) {
        pending_.clear();
        pendingStart_ = 0;
    } else if (pendingStart_ > 4096) {
        // Moves the unread tail to the front only once more than 4096 samples are spent, so a
        // lasting surplus does not cost a shift on every call.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingStart_));
        pendingStart_ = 0;
    }
}
