/*
 * Changes the speed of audio by pushing it through a libavfilter graph that is built on first
 * need. setRates turns the unit rates into a list of factors; process feeds a block in at one end
 * and drains what is ready at the other. Two counters, frames in and frames out, tell how much
 * input the filters still hold. A change of factors drops the graph and the counters together, and
 * the next process call builds from the new list.
 */
#include "QuorvinMedia/audio/LMTimePitch.h"

#include "QuorvinMedia/core/ff_error.h"

#include <QDebug>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int kSampleRate = 44100;
constexpr double kMinTempo = 0.5;
constexpr double kMaxTempo = 100.0;

} // namespace

LMTimePitch::~LMTimePitch() = default;

// Takes the k-th root of the rate for growing k until it lies in range, so that k equal factors
// multiply back to the rate. For 0.1 the roots are 0.316, 0.464 and, at k = 4, 0.562, hence four
// factors; 200 gives two of about 14.14. Zero, negative and non-finite rates yield no factors, as
// 1 does.
std::vector<double> LMTimePitch::tempoFactors(double rate)
{
    if (!std::isfinite(rate) || rate <= 0.0 || rate == 1.0) {
        return {};
    }
    int k = 1;
    double f = rate;
    while (f < kMinTempo || f > kMaxTempo) {
        ++k;
        f = std::pow(rate, 1.0 / k);
    }
    return std::vector<double>(static_cast<size_t>(k), f);
}

void LMTimePitch::setRates(const std::vector<double>& unitRates)
{
    std::vector<double> factors;
    double rate = 1.0;
    for (double r : unitRates) {
        const std::vector<double> f = tempoFactors(r);
        factors.insert(factors.end(), f.begin(), f.end());
        // A rate without factors stays out of the product too, so rate_ matches what the filters
        // apply.
        if (!f.empty()) {
            rate *= r;
        }
    }
    // Setting the same speed again keeps the graph and the samples inside it.
    if (factors == factors_) {
        return;
    }
    factors_ = std::move(factors);
    rate_ = rate;
    reset();
}

void LMTimePitch::reset()
{
    graph_.reset();
    source_ = nullptr;
    sink_ = nullptr;
    fedFrames_ = 0;
    producedFrames_ = 0;
}

int64_t LMTimePitch::heldInputFrames() const
{
    if (isPassThrough()) {
        return 0;
    }
    // At rate 2, with 4096 frames fed and 1500 produced, 4096 - 3000 = 1096 are held; a negative
    // result counts as none.
    const double held = static_cast<double>(fedFrames_) - static_cast<double>(producedFrames_) * rate_;
    return held > 0.0 ? static_cast<int64_t>(std::llround(held)) : 0;
}

bool LMTimePitch::build()
{
    // The graph stays local until it is configured: a failure frees it and leaves the members
    // empty, so the next process call tries again. Once err is negative, the remaining steps are
    // skipped.
    ff::FilterGraph graph(avfilter_graph_alloc());
    if (!graph) {
        return false;
    }
    char args[160];
    std::snprintf(args, sizeof args, "time_base=1/%d:sample_rate=%d:sample_fmt=flt:channel_layout=stereo",
        kSampleRate, kSampleRate);
    AVFilterContext* source = nullptr;
    int err = avfilter_graph_create_filter(
        &source, avfilter_get_by_name("abuffer"), "in", args, nullptr, graph.get());
    AVFilterContext* last = source;
    for (size_t i = 0; err >= 0 && i < factors_.size(); ++i) {
        AVFilterContext* tempo = nullptr;
        std::snprintf(args, sizeof args, "tempo=%.9f", factors_[i]);
        const QByteArray name = QByteArray("tempo") + QByteArray::number(static_cast<int>(i));
        err = avfilter_graph_create_filter(
            &tempo, avfilter_get_by_name("atempo"), name.constData(), args, nullptr, graph.get());
        if (err >= 0) {
            err = avfilter_link(last, 0, tempo, 0);
            last = tempo;
        }
    }
    // Fixes the output to interleaved float stereo, which process relies on when it copies two
    // floats per frame.
    AVFilterContext* format = nullptr;
    if (err >= 0) {
        err = avfilter_graph_create_filter(&format, avfilter_get_by_name("aformat"), "format",
            "sample_fmts=flt:channel_layouts=stereo", nullptr, graph.get());
    }
    if (err >= 0) {
        err = avfilter_link(last, 0, format, 0);
    }
    AVFilterContext* sink = nullptr;
    if (err >= 0) {
        err = avfilter_graph_create_filter(
            &sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph.get());
    }
    if (err >= 0) {
        err = avfilter_link(format, 0, sink, 0);
    }
    if (err >= 0) {
        err = avfilter_graph_config(graph.get(), nullptr);
    }
    if (err < 0) {
        qWarning().noquote() << "atempo" << ff::errorText(err);
        return false;
    }
    graph_ = std::move(graph);
    source_ = source;
    sink_ = sink;
    return true;
}

void LMTimePitch::process(const float* in, int frames, std::vector<float>& out)
{
    if (frames <= 0 || !in) {
        return;
    }
    if (isPassThrough() || (!graph_ && !build())) {
        out.insert(out.end(), in, in + static_cast<size_t>(frames) * 2);
        return;
    }
    ff::Frame frame = ff::allocFrame();
    if (!frame) {
        return;
    }
    frame->format = AV_SAMPLE_FMT_FLT;
    frame->sample_rate = kSampleRate;
    frame->nb_samples = frames;
    // The time base is 1/44100 s, so the running frame count is the timestamp.
    frame->pts = fedFrames_;
    av_channel_layout_default(&frame->ch_layout, 2);
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        return;
    }
    std::memcpy(frame->data[0], in, static_cast<size_t>(frames) * 2 * sizeof(float));
    const int err = av_buffersrc_add_frame(source_, frame.get());
    if (err < 0) {
        qWarning().noquote() << "atempo feed" << ff::errorText(err);
        return;
    }
    // Counted only once the source has accepted the block, which keeps heldInputFrames true to the
    // graph.
    fedFrames_ += frames;
    ff::Frame result = ff::allocFrame();
    while (result && av_buffersink_get_frame(sink_, result.get()) >= 0) {
        const float* samples = reinterpret_cast<const float*>(result->data[0]);
        out.insert(out.end(), samples, samples + static_cast<size_t>(result->nb_samples) * 2);
        producedFrames_ += result->nb_samples;
        av_frame_unref(result.get());
    }
}
