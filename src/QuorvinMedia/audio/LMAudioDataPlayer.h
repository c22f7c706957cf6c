#pragma once
// LMAudioDataPlayer: one audio output for the whole process (share()) that any number of
// sources feed. While it plays, its output graph asks for sound on the graph's feed
// thread; the player then mixes 2048 frames of interleaved float stereo from every
// attached source (a plain sum, no limiting) and queues them, as long as fewer than
// 2048 frames wait.
//
// Threads: attach, remove, play and pause from any thread. The source list is replaced
// as a whole (a new immutable list on every change), so a mix always reads one
// consistent list. Sources are asked on the graph's feed thread (never the audio
// callback), or on the thread that calls readSample.
// Ownership: the shared player lives until the process ends; it holds its sources
// (shared) until they are removed.
// Failure: without an audio device the graph does not start (isPlay() false).

#include "QuorvinMedia/audio/LMOutputAudioGraph.h"
#include "platform/foundation/Guarded.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class LMAudioDataPlayer;

// Something that gives the shared player sound.
class LMAudioDataSource {
public:
    virtual ~LMAudioDataSource() = default;
    // Adds (or writes) `frames` frames of interleaved float stereo 44100 Hz into buffer.
    virtual void audioPlayerReadSample(LMAudioDataPlayer& player, float* buffer, int32_t frames) = 0;
};

class LMAudioDataPlayer : public LMOutputAudioGraphDelegate {
public:
    using SourcePtr = std::shared_ptr<LMAudioDataSource>;
    using SourceList = std::shared_ptr<const std::vector<SourcePtr>>;

    static constexpr int32_t kBlockFrames = 2048;

    static LMAudioDataPlayer& share();
    ~LMAudioDataPlayer() override;
    LMAudioDataPlayer(const LMAudioDataPlayer&) = delete;
    LMAudioDataPlayer& operator=(const LMAudioDataPlayer&) = delete;

    // Ignored for null or a source already attached.
    void attachAudioSource(const SourcePtr& source);
    void removeAudioSource(const SourcePtr& source);
    SourceList audioSources() const { return audioSources_.get(); }

    void play();
    void pause();
    bool isPlay() const;
    // Pauses when no source is attached and the graph runs.
    void pauseIfFree();

    void decodeMoreAudioDataToAudioOutput() override;
    // The mix of every source into buffer (zeroed first): frames × 2 floats. True.
    bool readSample(float* buffer, int32_t frames);

    std::shared_ptr<LMOutputAudioGraph> audioOutputGraph() const { return audioOutputGraph_; }
    // Frames handed to the graph so far.
    int64_t frames_played() const { return frames_played_.load(); }

private:
    LMAudioDataPlayer();

    const std::shared_ptr<LMOutputAudioGraph> audioOutputGraph_;
    fm::Guarded<SourceList> audioSources_;
    std::atomic<int64_t> frames_played_ {0};
    std::recursive_mutex mixMutex_; // guards block_ and temp_ (the mixing scratch buffers)
    std::vector<float> block_;
    std::vector<float> temp_;
};
