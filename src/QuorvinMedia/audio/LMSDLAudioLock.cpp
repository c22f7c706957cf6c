#include "QuorvinMedia/audio/LMSDLAudioLock.h"

std::mutex& lm_sdl_audio_mutex()
{
    static std::mutex m; // guards SDL audio init, quit, device open and close, device lists
    return m;
}
