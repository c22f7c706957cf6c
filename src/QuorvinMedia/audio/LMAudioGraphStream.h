#pragma once
// The sample slices an audio graph hands to the object that fills or takes them, and the
// interface of that object. One frame of the graph's format is interleaved 32-bit float
// stereo (8 bytes), so a slice of n frames is one buffer of n × 8 bytes.

#include <array>
#include <cstdint>

struct LMAudioBuffer {
    uint32_t mNumberChannels = 0;
    uint32_t mDataByteSize = 0;
    void* mData = nullptr;
};

struct LMAudioBufferList {
    uint32_t mNumberBuffers = 0;
    std::array<LMAudioBuffer, 2> mBuffers {};
};

// The object a graph asks for each slice of samples. streamReadSample runs on the audio
// thread: an implementation must return at once, never allocate, never wait on a lock.
// Answering false leaves the graph to play silence for the whole slice.
class LMAudioGraphStream {
public:
    virtual ~LMAudioGraphStream() = default;
    virtual bool streamReadSample(int32_t /*bus*/, LMAudioBufferList& /*buffers*/, uint32_t /*numberFrames*/)
    {
        return false;
    }
    virtual bool streamWriteSample(int32_t /*bus*/, LMAudioBufferList& /*buffers*/, uint32_t /*numberFrames*/)
    {
        return false;
    }
};
