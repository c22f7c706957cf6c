#pragma once
// SDLAudioInputBackend: SDL2's capture devices. Devices are opened by name in float32 at
// the rate and channel count SDL reports for them (44.1 kHz and 2 channels when it
// reports none, as its disk driver does), with buffers of 1024 frames; SDL converts from
// whatever the device gives. SDL reads its driver (SDL_AUDIODRIVER) when the audio
// subsystem first starts in the process.
//
// Threads: as AudioInputBackend. Every SDL audio call that SDL does not make thread-safe
// (subsystem start and stop, device lists, open, close) runs under the engine's one SDL
// audio lock, shared with the preview output.
// Failure: without an audio subsystem the list is empty and opening fails with SDL's
// reason.

#include "QuorvinARecord/audio/AudioInputBackend.h"

class SDLAudioInputBackend : public AudioInputBackend {
public:
    SDLAudioInputBackend();
    ~SDLAudioInputBackend() override;
    SDLAudioInputBackend(const SDLAudioInputBackend&) = delete;
    SDLAudioInputBackend& operator=(const SDLAudioInputBackend&) = delete;

    static constexpr int kBufferFrames = 1024;
    static constexpr int kFallbackRate = 44100;
    static constexpr int kFallbackChannels = 2;

    QStringList inputDeviceNames() override;
    std::unique_ptr<AudioInputStream> openInput(
        const QString& name, AudioInputSink* sink, QString* error) override;

private:
    // Starts SDL's audio subsystem once; false (with SDL's reason) when it cannot.
    bool ensureSubsystemLocked(QString* error);

    bool holdsSubsystem_ = false; // under the SDL audio lock
};
