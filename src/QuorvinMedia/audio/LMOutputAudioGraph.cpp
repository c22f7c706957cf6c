/*
 * Plays queued stereo frames through a converter, two time-pitch units and the output. Audio
 * travels from writeSample, through timePitch_ when the speed is not 1, into the ring, with
 * staging_ holding the overflow, and leaves in readSample. Requests travel the other way:
 * readSample wakes the feed thread, which refills the ring from staging_ and then asks the
 * delegate for more. Producer state is guarded by writerMutex_, while the counters behind
 * bufferFrames are atomics, so asking for them takes no lock.
 */
#include "QuorvinMedia/audio/LMOutputAudioGraph.h"

#include <cmath>
#include <cstring>

LMOutputAudioGraph::LMOutputAudioGraph() = default;

LMOutputAudioGraph::~LMOutputAudioGraph()
{
    // Before the ring and the feed state go: no callback may still read them.
    stop();
}

void LMOutputAudioGraph::createNode()
{
    outputConverterNode_ = createAUNode(kLMAudioUnitType_FormatConverter, kLMAudioUnitSubType_AUConverter);
    outputNode_ = createAUNode(kLMAudioUnitType_Output, kLMAudioUnitSubType_DefaultOutput);
    speedNode_ = createAUNode(kLMAudioUnitType_FormatConverter, kLMAudioUnitSubType_TimePitch);
    speedNode2_ = createAUNode(kLMAudioUnitType_FormatConverter, kLMAudioUnitSubType_TimePitch);
    connectNode(outputConverterNode_, speedNode_, 0);
    connectNode(speedNode_, speedNode2_, 0);
    connectNode(speedNode2_, outputNode_, 0);
}

void LMOutputAudioGraph::configNode()
{
    setInputCallbackForNode(outputConverterNode_);
    setConverterNode(outputConverterNode_, kLMAudioUnitScope_Input, kSampleRate);
}

void LMOutputAudioGraph::start()
{
    {
        std::lock_guard lock(feederMutex_);
        // A second start while the feed thread exists keeps that thread and its state.
        if (!feeder_.joinable()) {
            feedState_ = std::make_shared<FeedState>();
            // Published before the base class starts, so even the first read can wake the feed
            // thread.
            feedSignal_.store(feedState_.get());
            feeder_ = std::thread(feedLoop, feedState_, weak_from_this());
        }
    }
    LMAudioGraph::start();
}

void LMOutputAudioGraph::stop()
{
    // The feed thread goes last, so it is still there for reads that happen while playback is
    // being stopped.
    LMAudioGraph::stop();
    stopFeeder();
}

void LMOutputAudioGraph::stopFeeder()
{
    std::lock_guard lock(feederMutex_);
    if (!feeder_.joinable()) {
        return;
    }
    // The flag is set before the semaphore is released, so the woken thread sees it and leaves;
    // without the release, join would wait on a sleeping thread.
    feedState_->stop.store(true);
    feedState_->wake.release();
    if (feeder_.get_id() == std::this_thread::get_id()) {
        // Stopped from inside the delegate call: the thread ends by itself on return.
        feeder_.detach();
    } else {
        feeder_.join();
    }
}

void LMOutputAudioGraph::feedLoop(std::shared_ptr<FeedState> state, std::weak_ptr<LMOutputAudioGraph> graph)
{
    for (;;) {
        state->wake.acquire();
        if (state->stop.load()) {
            return;
        }
        // Cleared before feeding, so a request that arrives during the feed releases the semaphore
        // again instead of being lost.
        state->wanted.store(false);
        // The graph is held only for one round. While the thread sleeps it keeps no owner alive,
        // and a graph that has gone ends the loop.
        std::shared_ptr<LMOutputAudioGraph> g = graph.lock();
        if (!g) {
            return;
        }
        g->feedOnce();
    }
}

void LMOutputAudioGraph::feedOnce()
{
    {
        // The lock ends with this block because the delegate may lead to writeSample, which takes
        // the same mutex.
        std::lock_guard lock(writerMutex_);
        drainStaging();
    }
    decodeMoreAudioDataToAudioOutput();
}

void LMOutputAudioGraph::setRate(float rate)
{
    float r = std::isnan(rate) ? 1.0f : rate;
    if (r < 0.01f) {
        r = 0.01f;
    }
    // Rate 2 gives 2 and 1; rate 9 gives 3 and 3, whose product is 9 again. The second unit is set
    // to 1 explicitly, since an earlier extreme rate may have left it at a square root.
    if (r >= 0.25f && r < 4.5f) {
        setRate(r, speedNode_);
        setRate(1.0f, speedNode2_);
    } else {
        const float s = std::sqrt(r);
        setRate(s, speedNode_);
        setRate(s, speedNode2_);
    }
}

float LMOutputAudioGraph::rate() const
{
    return rateForNode(speedNode_) * rateForNode(speedNode2_);
}

void LMOutputAudioGraph::setRate(float rate, int32_t node)
{
    setParameter(node, kLMTimePitchParam_Rate, rate);
}

float LMOutputAudioGraph::rateForNode(int32_t node) const
{
    return parameter(node, kLMTimePitchParam_Rate);
}

void LMOutputAudioGraph::setVolume(float volume)
{
    // A volume that is not a number leaves the current one in place; negative values become
    // silence.
    if (!std::isnan(volume)) {
        setParameter(outputNode_, kLMOutputParam_Volume, std::max(volume, 0.0f));
    }
}

float LMOutputAudioGraph::volume() const
{
    return parameter(outputNode_, kLMOutputParam_Volume);
}

bool LMOutputAudioGraph::readSample(void* buffer, int32_t frames)
{
    if (FeedState* feed = feedSignal_.load(std::memory_order_acquire)) {
        // Only the first read since the feed thread cleared the flag releases the semaphore, so
        // frequent callbacks do not pile up wake-ups.
        if (!feed->wanted.exchange(true)) {
            feed->wake.release();
        }
    }
    if (!buffer || frames <= 0) {
        return false;
    }
    const size_t wanted = static_cast<size_t>(frames) * kBytesPerFrame;
    const size_t got = dataBuffer_.readBytes(buffer, wanted);
    consumedFrames_.fetch_add(got / kBytesPerFrame, std::memory_order_relaxed);
    // A short read plays what came; only the missing tail is silent.
    std::memset(static_cast<uint8_t*>(buffer) + got, 0, wanted - got);
    return got == wanted;
}

bool LMOutputAudioGraph::writeSample(const void* buffer, int32_t frames)
{
    if (!buffer || frames <= 0) {
        return true;
    }
    const size_t bytes = static_cast<size_t>(frames) * kBytesPerFrame;
    std::lock_guard lock(writerMutex_);
    // Rates are picked up once per write, so a speed change applies from the next block; frames
    // already queued keep the speed they were processed at.
    timePitch_.setRates({rateForNode(speedNode_), rateForNode(speedNode2_)});
    const float* in = static_cast<const float*>(buffer);
    if (timePitch_.isPassThrough()) {
        // While older frames wait in staging_, new ones must queue behind them; going straight to
        // the ring would play them out of order.
        if (!staging_.empty() || !dataBuffer_.appendBytes(buffer, bytes)) {
            staging_.insert(staging_.end(), in, in + static_cast<size_t>(frames) * 2);
        }
    } else {
        timePitch_.process(in, frames, staging_);
    }
    queuedRate_.store(timePitch_.rate());
    pitchHeldFrames_.store(timePitch_.heldInputFrames());
    drainStaging();
    return true;
}

void LMOutputAudioGraph::drainStaging()
{
    if (!staging_.empty()) {
        const size_t fit = std::min(staging_.size() * sizeof(float), dataBuffer_.freeSpace());
        // Rounded down to whole 8-byte frames: 20 free bytes take 16, so left and right never get
        // split or swapped.
        const size_t bytes = fit - fit % kBytesPerFrame;
        if (bytes > 0 && dataBuffer_.appendBytes(staging_.data(), bytes)) {
            staging_.erase(
                staging_.begin(), staging_.begin() + static_cast<ptrdiff_t>(bytes / sizeof(float)));
        }
    }
    // Two floats make one stereo frame.
    stagedFrames_.store(staging_.size() / 2);
}

bool LMOutputAudioGraph::streamReadSample(int32_t, LMAudioBufferList& buffers, uint32_t numberFrames)
{
    if (buffers.mNumberBuffers < 1) {
        return false;
    }
    readSample(buffers.mBuffers[0].mData, static_cast<int32_t>(numberFrames));
    // The slice is filled either way: padded with silence where the queue ran dry.
    return buffers.mBuffers[0].mData != nullptr;
}

bool LMOutputAudioGraph::streamWriteSample(int32_t, LMAudioBufferList& buffers, uint32_t numberFrames)
{
    if (buffers.mNumberBuffers < 1) {
        return false;
    }
    return writeSample(buffers.mBuffers[0].mData, static_cast<int32_t>(numberFrames));
}

uint64_t LMOutputAudioGraph::bufferFrames() const
{
    // Frames in the ring and in staging_ are both already at playing speed. At rate 2, 1000 of
    // them stand for 2000 written frames, and the input still held by the time-pitch stage is
    // added unscaled.
    const double queued = static_cast<double>(dataBuffer_.length() / kBytesPerFrame + stagedFrames_.load());
    const double rate = queuedRate_.load();
    if (rate == 1.0) {
        return static_cast<uint64_t>(queued) + static_cast<uint64_t>(pitchHeldFrames_.load());
    }
    // The ring holds frames at the playing speed; each stands for `rate` frames written.
    return static_cast<uint64_t>(std::llround(queued * rate))
        + static_cast<uint64_t>(pitchHeldFrames_.load());
}

void LMOutputAudioGraph::clearBuffer()
{
    // All three places that hold audio are emptied under one lock, so no write can land between
    // them and no remnant from before the clear is mixed into what follows. consumedFrames_ keeps
    // counting.
    std::lock_guard lock(writerMutex_);
    dataBuffer_.clear();
    staging_.clear();
    stagedFrames_.store(0);
    timePitch_.reset();
    pitchHeldFrames_.store(0);
}

void LMOutputAudioGraph::decodeMoreAudioDataToAudioOutput()
{
    // Loaded once, so the null test and the call use the same pointer even if setDelegate runs in
    // between.
    if (LMOutputAudioGraphDelegate* d = delegate_.load()) {
        d->decodeMoreAudioDataToAudioOutput();
    }
}

void LMOutputAudioGraph::audioOutputForwordSample(double sample)
{
    if (LMOutputAudioGraphDelegate* d = delegate_.load()) {
        d->audioOutputForwordSample(sample);
    }
}
