// LMFFMovie: mixed audio, audio packets, the audio effect and preview playback.
#include "QuorvinMedia/movie/LMFFMovie.h"

#include "QuorvinMedia/demux/LMSubtitleSource.h"
#include "QuorvinMedia/movie/LMMovieEffectAudioUnits.h"

#include <QDebug>
#include <algorithm>

namespace {

std::mutex& factoryMutex()
{
    static std::mutex m; // guards audioEffectFactory()
    return m;
}

LMMovieAudioEffectFactory& audioEffectFactory()
{
    // Built on first use with the default factory, so there is a factory to copy even if
    // setAudioEffectFactory was never called. The reference is to shared state, so hold
    // factoryMutex() while using it.
    static LMMovieAudioEffectFactory factory = lmEffectAudioUnitFactory();
    return factory;
}

} // namespace

// Both callers hold mediaMutex_ and have run updateCurrentMedias first; this method relies on
// that, because scratch_ and effect_audio are shared and the medias must already be synced to the
// clock. It neither locks nor moves the clock itself.
bool LMFFMovie::mixAudio(std::span<float> buffer, int nb_stream, int frames)
{
    // Two floats per frame and stream, with stream 0 counted as one stereo pair: 1024 frames need
    // 2048 floats for nb_stream 0 or 1, and 6144 for 3. Negative frames make this product
    // meaningless, but the test below returns before it is used.
    const size_t samples = static_cast<size_t>(std::max(nb_stream, 1)) * static_cast<size_t>(frames) * 2;
    if (frames < 0 || buffer.size() < samples) {
        return false;
    }
    std::fill_n(buffer.begin(), samples, 0.0f);
    // The scratch block grows but is not shrunk here, so it may be longer than this request; the
    // span below limits the work to the samples asked for.
    if (scratch_.size() < samples) {
        scratch_.resize(samples);
    }
    const std::span<float> scratch(scratch_.data(), samples);
    const float gain = static_cast<float>(volume());
    for (const MediaPtr& m : medias()) {
        if (!m->isCurrentSynced() || !m->hasAudio()) {
            continue;
        }
        // Cleared for each media, so one that fills less than the block adds silence instead of
        // the previous media's sound.
        std::fill(scratch.begin(), scratch.end(), 0.0f);
        m->readSample(scratch, nb_stream, frames);
        for (size_t i = 0; i < samples; ++i) {
            // Sums are not clamped: two medias at 0.75 with gain 1 give 1.5.
            buffer[i] += scratch[i] * gain;
        }
    }
    // The effect works in place on one stereo pair, so it runs on the plain mix (stream 0) and not
    // on multi-stream reads.
    if (nb_stream == 0 && effect_audio) {
        effect_audio->process(buffer.data(), frames);
    }
    return true;
}

// The size is checked here as well as in mixAudio, so that a refused call returns before the clock
// has moved.
bool LMFFMovie::readSample(std::span<float> buffer, int nb_stream, int frames)
{
    std::lock_guard lock(mediaMutex_);
    const size_t samples
        = static_cast<size_t>(std::max(nb_stream, 1)) * static_cast<size_t>(std::max(frames, 0)) * 2;
    if (frames < 0 || buffer.size() < samples) {
        return false;
    }
    updateCurrentMedias(false);
    clock_.update([frames](Clock& c) { c.decode_samples_ += frames; });
    return mixAudio(buffer, nb_stream, frames);
}

LMFFMovie::MediaPtr LMFFMovie::mediaWhoseAudioRanOut() const
{
    for (const MediaPtr& m : medias()) {
        if (m->audioRanOutAt() != AV_NOPTS_VALUE) {
            return m;
        }
    }
    return nullptr;
}

// Merges the spans of all medias into a sorted list without overlaps: 0-10, 5-20 and 30-40 become
// 0-20 and 30-40. Spans that merely touch are joined too.
std::vector<LMFFMedia::Span> LMFFMovie::undecodedSpans() const
{
    std::vector<LMFFMedia::Span> all;
    for (const MediaPtr& m : medias()) {
        const std::vector<LMFFMedia::Span> spans = m->undecodedSpans();
        all.insert(all.end(), spans.begin(), spans.end());
    }
    // Sorting by start is what lets the loop compare a span with the last joined one alone.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.from < b.from; });
    std::vector<LMFFMedia::Span> joined;
    for (const LMFFMedia::Span& span : all) {
        if (!joined.empty() && span.from <= joined.back().to) {
            // The larger end is kept because a span can lie inside the previous one: 10-20 after
            // 0-50 must not shorten it.
            joined.back().to = std::max(joined.back().to, span.to);
        } else {
            joined.push_back(span);
        }
    }
    return joined;
}

// The packet is read under the lock, the clock is moved after it. A null packet also goes to
// updateAudioPacketTime, so the clock advances even when nothing was read.
LMFFImage::Ptr LMFFMovie::readNextAudioPacket()
{
    LMFFImage::Ptr packet;
    {
        std::lock_guard lock(mediaMutex_);
        updateCurrentMedias(false);
        if (const MediaPtr media = currentAudioMedia()) {
            packet = media->readNextAudioPacket();
        }
    }
    updateAudioPacketTime(packet);
    return packet;
}

// Moves the clock to the packet's time in microseconds, but not back: with the clock at 900000, a
// pts of 44100 in a 1/44100 time base gives 1000000, while a clock already at 1200000 stays there.
// Without a usable packet it steps on by 20000, that is 20 ms.
void LMFFMovie::updateAudioPacketTime(const LMFFImage::Ptr& image)
{
    const fftime t0 = currentTime();
    fftime next = t0 + 20000;
    if (image && image->isPacket() && image->getPacket()) {
        const AVPacket* packet = image->getPacket();
        int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (ts == AV_NOPTS_VALUE) {
            qWarning("error pkt time");
            ts = 0;
        }
        const fftime t = av_rescale_q(ts, image->time_base(), AV_TIME_BASE_Q) + image->pkt_time_offset();
        next = std::max(t, t0);
    }
    resetClock(next);
}

// The old subtitle is dropped first, so a failed open leaves the movie with none. The new one is
// published after it has opened and proved to hold a subtitle.
bool LMFFMovie::openSubtitle(const QString& path)
{
    subtitle_.set(nullptr);
    auto source = LMSubtitleSource::subtitleWithPath(path);
    if (!source) {
        return false;
    }
    auto media = std::make_shared<LMFFMedia>(source);
    if (!media->open() || !media->hasSubtitle()) {
        return false;
    }
    subtitle_.set(media);
    return true;
}

// An empty factory restores the default. This replaces the factory alone; an effect a movie
// already holds stays until updateEffectAudioWithInfo builds another.
void LMFFMovie::setAudioEffectFactory(LMMovieAudioEffectFactory factory)
{
    std::lock_guard lock(factoryMutex());
    audioEffectFactory() = factory ? std::move(factory) : lmEffectAudioUnitFactory();
}

// The factory is copied under its own lock and the effect is built with no lock held, so slow
// construction does not stall audio reads. The dictionary and the effect are then swapped together
// under mediaMutex_, which mixAudio's callers hold. Empty info leaves a null effect, which
// mixAudio skips.
void LMFFMovie::updateEffectAudioWithInfo(const QVariantMap& info)
{
    LMMovieAudioEffectFactory factory;
    {
        std::lock_guard lock(factoryMutex());
        factory = audioEffectFactory();
    }
    std::unique_ptr<LMStereoAudioEffect> effect;
    if (!info.isEmpty()) {
        effect = LMStereoAudioEffect::create(factory, info);
    }
    std::lock_guard lock(mediaMutex_);
    effect_audio_dict.set(info);
    effect_audio = std::move(effect);
}

// --- preview playback -------------------------------------------------------------------

void LMFFMovie::play()
{
    // Without an output graph the playback controls do nothing, and the getters answer false or
    // zero.
    if (auto graph = audioOutputGraph_.get()) {
        graph->start();
    }
}

void LMFFMovie::pause()
{
    if (auto graph = audioOutputGraph_.get()) {
        graph->stop();
    }
}

bool LMFFMovie::isPlay() const
{
    const auto graph = audioOutputGraph_.get();
    return graph && graph->isStart();
}

void LMFFMovie::setPlayVolume(double volume)
{
    if (auto graph = audioOutputGraph_.get()) {
        graph->setVolume(static_cast<float>(volume));
    }
}

double LMFFMovie::playVolume() const
{
    const auto graph = audioOutputGraph_.get();
    return graph ? graph->volume() : 0.0;
}

void LMFFMovie::setRate(float rate)
{
    if (auto graph = audioOutputGraph_.get()) {
        graph->setRate(rate);
    }
}

float LMFFMovie::rate() const
{
    const auto graph = audioOutputGraph_.get();
    return graph ? graph->rate() : 0.0f;
}

void LMFFMovie::decodeMoreAudioDataToAudioOutput()
{
    // Asked from the graph's feed thread; a movie already on its way out answers nothing.
    auto self = weak_from_this().lock();
    // The exchange lets one request wait in the queue at a time; further ones return at once. The
    // test of self comes first, so the flag is not set when no operation will follow to clear it.
    if (!self || audioDecodeQueued_.exchange(true)) {
        return;
    }
    decodeQueue.addOperation([self] {
        // Cleared before decoding, so a request that arrives during the decode can queue the next
        // block instead of being lost.
        self->audioDecodeQueued_.store(false);
        const auto graph = self->audioOutputGraph_.get();
        if (graph && graph->bufferFrames() < static_cast<uint64_t>(kPlayBlockFrames)) {
            self->decodeAudioToAudioOutput();
        }
    });
}

// Mixes and queues one block of kPlayBlockFrames. An export movie or a missing graph counts as
// success with nothing done.
bool LMFFMovie::decodeAudioToAudioOutput()
{
    const auto graph = audioOutputGraph_.get();
    if (isExportMovie() || !graph) {
        return true;
    }
    std::lock_guard lock(mediaMutex_);
    // Two floats per frame is the size mixAudio demands for stream 0; a smaller block would be
    // refused.
    playBlock_.resize(static_cast<size_t>(kPlayBlockFrames) * 2);
    updateCurrentMedias(false);
    mixAudio(playBlock_, 0, kPlayBlockFrames);
    // One buffer with two channels means interleaved stereo. It points straight into playBlock_,
    // so mediaMutex_ stays held through the write to keep another decode from overwriting the
    // block.
    LMAudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0].mNumberChannels = 2;
    list.mBuffers[0].mDataByteSize = static_cast<uint32_t>(playBlock_.size() * sizeof(float));
    list.mBuffers[0].mData = playBlock_.data();
    graph->streamWriteSample(0, list, kPlayBlockFrames);
    // Counted once queued: between the two steps the clock lags for a moment rather than
    // running ahead of the sound.
    clock_.update([](Clock& c) { c.decode_samples_ += kPlayBlockFrames; });
    return true;
}
