#pragma once
// LMOutputAudioGraph: the preview playback chain of a movie. Format converter, two
// time-pitch units and the default output, fed from a lock-free ring (dataBuffer) that
// the movie's decode queue fills with interleaved float stereo 44100 Hz frames.
//
// The audio thread only copies from the ring (padding a short read with silence) and
// raises a flag; a feed thread of the graph, running while the graph plays, answers
// the flag by asking the delegate for more (decodeMoreAudioDataToAudioOutput), so the
// delegate may take locks and allocate. Speed changes are applied with atempo when
// frames are written, not on the audio thread; bufferFrames() still counts frames of
// the movie's own rate, because the movie clock subtracts it from what it decoded.
//
// Threads: writeSample, clearBuffer from the producer (the movie's decode queue; other
// threads may call them too, they are serialised); rate, volume, start and stop from
// any thread; bufferFrames from any thread.
// Ownership: shared; the delegate is not owned and must be cleared (setDelegate(nullptr))
// or the graph stopped before the delegate goes away: stop() waits for the feed thread.
// Failure: see LMAudioGraph::start. A write that does not fit the ring waits in a
// side buffer until the ring drains; nothing is dropped.

#include "QuorvinMedia/audio/LMAudioGraph.h"
#include "QuorvinMedia/audio/LMFIFODataBuffer.h"
#include "QuorvinMedia/audio/LMTimePitch.h"

#include <semaphore>
#include <thread>

class LMOutputAudioGraphDelegate {
public:
    virtual ~LMOutputAudioGraphDelegate() = default;
    // Asked on the graph's feed thread; must hand the decoding to its own queue.
    virtual void decodeMoreAudioDataToAudioOutput() = 0;
    virtual void audioOutputForwordSample(double /*sample*/) { }
};

class LMOutputAudioGraph : public LMAudioGraph, public std::enable_shared_from_this<LMOutputAudioGraph> {
public:
    static constexpr int32_t kSampleRate = 44100;
    static constexpr int32_t kBytesPerFrame = 8;

    static std::shared_ptr<LMOutputAudioGraph> create() { return make<LMOutputAudioGraph>(); }
    ~LMOutputAudioGraph() override;

    void start() override;
    void stop() override;

    // Playback speed: 0.25 <= r < 4.5 on the first unit alone, otherwise sqrt(r) on both;
    // raised to 0.01 when lower. A rate that is not a number counts as 1.
    void setRate(float rate);
    float rate() const;
    void setRate(float rate, int32_t node);
    float rateForNode(int32_t node) const;
    void setVolume(float volume);
    float volume() const;

    // Audio thread: asks for more, copies frames × 8 bytes, pads what is missing with
    // silence; true only when every frame came.
    bool readSample(void* buffer, int32_t frames);
    // Producer: queues frames × 8 bytes (through the time-pitch units at a rate other
    // than 1); always true.
    bool writeSample(const void* buffer, int32_t frames);
    bool streamReadSample(int32_t bus, LMAudioBufferList& buffers, uint32_t numberFrames) override;
    bool streamWriteSample(int32_t bus, LMAudioBufferList& buffers, uint32_t numberFrames) override;

    // Frames written but not yet played, in the frames of the writer's rate.
    uint64_t bufferFrames() const;
    // Frames the audio thread has taken from the queue since the graph was made.
    uint64_t consumedFrames() const { return consumedFrames_.load(); }
    void clearBuffer();

    void decodeMoreAudioDataToAudioOutput();
    void audioOutputForwordSample(double sample);
    LMOutputAudioGraphDelegate* delegate() const { return delegate_.load(); }
    void setDelegate(LMOutputAudioGraphDelegate* delegate) { delegate_.store(delegate); }

    LMFIFODataBuffer& dataBuffer() { return dataBuffer_; }

    int32_t outputConverterNode() const { return outputConverterNode_; }
    int32_t outputNode() const { return outputNode_; }
    int32_t speedNode() const { return speedNode_; }
    int32_t speedNode2() const { return speedNode2_; }

protected:
    LMOutputAudioGraph();
    void createNode() override;
    void configNode() override;

private:
    friend class LMAudioGraph;
    // What the feed thread shares with the graph. The thread keeps it alive on its own,
    // so that a graph released on the feed thread itself (its last owner let go inside
    // the delegate call) never leaves the thread reading freed memory.
    struct FeedState {
        std::counting_semaphore<> wake {0};
        std::atomic<bool> stop {false};
        std::atomic<bool> wanted {false};
    };
    static void feedLoop(std::shared_ptr<FeedState> state, std::weak_ptr<LMOutputAudioGraph> graph);
    void feedOnce();
    // Moves frames waiting in staging_ into the ring as far as it has room; writerMutex_ held.
    void drainStaging();
    void stopFeeder();

    int32_t outputConverterNode_ = 0;
    int32_t outputNode_ = 0;
    int32_t speedNode_ = 0;
    int32_t speedNode2_ = 0;

    std::atomic<LMOutputAudioGraphDelegate*> delegate_ {nullptr};
    LMFIFODataBuffer dataBuffer_;

    std::mutex writerMutex_; // guards timePitch_, staging_, scratch_ (the ring's producer side)
    LMTimePitch timePitch_;
    std::vector<float> staging_; // output frames that did not fit the ring yet
    std::vector<float> scratch_;
    std::atomic<uint64_t> stagedFrames_ {0};
    std::atomic<int64_t> pitchHeldFrames_ {0};
    std::atomic<double> queuedRate_ {1.0}; // rate of the frames in the ring and staging
    std::atomic<uint64_t> consumedFrames_ {0};

    std::mutex feederMutex_; // guards feeder_ and feedState_ (starting and joining the feed thread)
    std::thread feeder_;
    std::shared_ptr<FeedState> feedState_;
    // The audio thread's view of feedState_: set before the device opens, kept until
    // the next start (the device is closed by then).
    std::atomic<FeedState*> feedSignal_ {nullptr};
};
