#pragma once
// AudioInputBackend: the audio input devices of the machine as the recorder sees them:
// a list of names, each device's own format, and a running input that hands each buffer
// to a sink on the platform's audio thread. SDLAudioInputBackend is the real one; tests
// put a fake in its place.
//
// Threads: the list, the format and opening are called on the recorder's caller thread.
// A sink is called on the input's audio thread, one buffer at a time, from the moment
// openInput returns a stream until that stream is destroyed; destroying it waits for a
// call in progress to return, so no call comes afterwards.
// Ownership: the caller owns the stream; the sink stays the caller's and must outlive
// the stream.
// Failure: a device that cannot be opened gives no stream and says why in *error.

#include <QString>
#include <QStringList>

#include <memory>

// A running input's format: interleaved 32-bit float samples.
struct AudioInputFormat {
    int sampleRate = 0;
    int channels = 0;
    // Frames per buffer handed to the sink.
    int frames = 0;
};

class AudioInputSink {
public:
    virtual ~AudioInputSink() = default;
    // Audio thread: `frames` frames of `channels` interleaved floats taken at
    // `sampleRate`. Must not block, allocate or take a lock.
    virtual void audioInputReceived(const float* samples, int frames, int channels, int sampleRate) = 0;
};

class AudioInputStream {
public:
    // Stops and closes the input; returns once no sink call is running.
    virtual ~AudioInputStream() = default;
    virtual AudioInputFormat format() const = 0;
};

class AudioInputBackend {
public:
    virtual ~AudioInputBackend() = default;

    // Names of the input devices, in the platform's order (a name may repeat).
    virtual QStringList inputDeviceNames() = 0;
    // Opens the first device of that name, in float32 at its own rate and channel count,
    // and starts it; null (and the reason in *error) when it cannot.
    virtual std::unique_ptr<AudioInputStream> openInput(
        const QString& name, AudioInputSink* sink, QString* error)
        = 0;

    // The process's backend: SDL's unless a test replaced it. Set it before recorders are
    // made; the recorders keep the backend they were made with.
    static std::shared_ptr<AudioInputBackend> shared();
    static void setShared(std::shared_ptr<AudioInputBackend> backend);
};
