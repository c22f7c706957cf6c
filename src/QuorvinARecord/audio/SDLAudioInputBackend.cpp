/*
 * Lists and opens audio inputs through SDL and passes each captured buffer to a sink. One backend
 * is shared by the process, made on first request unless another was set. It starts SDL's audio
 * part when first needed and gives it back when destroyed. The SDL calls that list, open and close
 * devices run under one process-wide lock; the callback runs on SDL's thread without taking it.
 */
#include "QuorvinARecord/audio/SDLAudioInputBackend.h"

#include "QuorvinMedia/audio/LMSDLAudioLock.h"

#include <SDL.h>

#include <mutex>

namespace {

std::mutex& sharedBackendMutex()
{
    static std::mutex m; // guards sharedBackend()
    return m;
}

// The reference is to the shared slot itself, so hold sharedBackendMutex() for as long as it is
// used.
std::shared_ptr<AudioInputBackend>& sharedBackend()
{
    // The SDL lock is made first so that it outlives the backend at exit, whose
    // destructor takes it.
    lm_sdl_audio_mutex();
    static std::shared_ptr<AudioInputBackend> backend;
    return backend;
}

class SDLAudioInputStream : public AudioInputStream {
public:
    explicit SDLAudioInputStream(AudioInputSink* sink)
        : sink_(sink)
    { }

    // The sink may still be called until the close returns, so it must outlive the stream. A
    // stream that failed to open has device 0 and takes no lock.
    ~SDLAudioInputStream() override
    {
        if (device_ != 0) {
            std::lock_guard lock(lm_sdl_audio_mutex());
            // Waits for SDL's audio thread to leave the callback.
            SDL_CloseAudioDevice(device_);
        }
    }

    AudioInputFormat format() const override { return format_; }

    static void callback(void* userdata, Uint8* stream, int len)
    {
        auto* self = static_cast<SDLAudioInputStream*>(userdata);
        const int channels = self->format_.channels;
        if (!stream || len <= 0 || channels <= 0) {
            return;
        }
        // Bytes to frames: 8192 bytes of 4-byte samples in 2 channels are 1024 frames.
        const int frames = len / int(sizeof(float)) / channels;
        self->sink_->audioInputReceived(
            reinterpret_cast<const float*>(stream), frames, channels, self->format_.sampleRate);
    }

    AudioInputSink* sink_;
    SDL_AudioDeviceID device_ = 0;
    AudioInputFormat format_;
};

} // namespace

std::shared_ptr<AudioInputBackend> AudioInputBackend::shared()
{
    std::lock_guard lock(sharedBackendMutex());
    if (!sharedBackend()) {
        sharedBackend() = std::make_shared<SDLAudioInputBackend>();
    }
    return sharedBackend();
}

// Objects that already hold the former backend keep it. After setting null, the next shared()
// makes a new SDL backend.
void AudioInputBackend::setShared(std::shared_ptr<AudioInputBackend> backend)
{
    std::lock_guard lock(sharedBackendMutex());
    sharedBackend() = std::move(backend);
}

SDLAudioInputBackend::SDLAudioInputBackend() = default;

SDLAudioInputBackend::~SDLAudioInputBackend()
{
    std::lock_guard lock(lm_sdl_audio_mutex());
    // SDL counts starts of a subsystem, so the one successful start is matched by exactly one
    // quit.
    if (holdsSubsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// The caller holds lm_sdl_audio_mutex(). A failed start is not remembered, so the next call tries
// again.
bool SDLAudioInputBackend::ensureSubsystemLocked(QString* error)
{
    if (!holdsSubsystem_) {
        holdsSubsystem_ = lm_sdl_audio_init() == 0;
        if (!holdsSubsystem_ && error) {
            *error = QStringLiteral("SDL audio: %1").arg(QString::fromUtf8(SDL_GetError()));
        }
    }
    return holdsSubsystem_;
}

QStringList SDLAudioInputBackend::inputDeviceNames()
{
    QStringList names;
    std::lock_guard lock(lm_sdl_audio_mutex());
    if (!ensureSubsystemLocked(nullptr)) {
        return names;
    }
    // The 1 asks for capture devices. SDL may answer -1 when it cannot tell, and the loop then
    // does not run.
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        if (const char* name = SDL_GetAudioDeviceName(i, 1)) {
            names << QString::fromUtf8(name);
        }
    }
    return names;
}

std::unique_ptr<AudioInputStream> SDLAudioInputBackend::openInput(
    const QString& name, AudioInputSink* sink, QString* error)
{
    if (!sink) {
        return nullptr;
    }
    auto stream = std::make_unique<SDLAudioInputStream>(sink);
    std::lock_guard lock(lm_sdl_audio_mutex());
    if (!ensureSubsystemLocked(error)) {
        return nullptr;
    }
    // The device's own format, looked up by name: SDL's indexes move as devices come
    // and go, names do not.
    SDL_AudioSpec own {};
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        const char* listed = SDL_GetAudioDeviceName(i, 1);
        if (listed && QString::fromUtf8(listed) == name) {
            SDL_GetAudioDeviceSpec(i, 1, &own);
            // With equal names the first one counts. A name that is not listed leaves the format
            // at zero, and the fallback rate and channels are used.
            break;
        }
    }
    SDL_AudioSpec want {};
    want.freq = own.freq > 0 ? own.freq : kFallbackRate;
    want.channels = own.channels > 0 ? own.channels : kFallbackChannels;
    want.format = AUDIO_F32SYS;
    want.samples = kBufferFrames;
    want.callback = &SDLAudioInputStream::callback;
    want.userdata = stream.get();
    // Set before the device is opened, because the callback divides by the channel count and
    // reports this rate.
    stream->format_ = AudioInputFormat {want.freq, want.channels, kBufferFrames};
    SDL_AudioSpec have {};
    // No changes allowed: SDL converts to this format and buffers to these sizes.
    const QByteArray utf8 = name.toUtf8();
    stream->device_ = SDL_OpenAudioDevice(utf8.constData(), 1, &want, &have, 0);
    if (stream->device_ == 0) {
        if (error) {
            *error
                = QStringLiteral("SDL audio input \"%1\": %2").arg(name, QString::fromUtf8(SDL_GetError()));
        }
        return nullptr;
    }
    // SDL opens devices paused; the callback starts to run only from here, when the stream is
    // complete.
    SDL_PauseAudioDevice(stream->device_, 0);
    return stream;
}
