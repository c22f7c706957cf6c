#include "QuorvinMedia/audio/LMSDLAudioLock.h"

#include <SDL.h>

std::mutex& lm_sdl_audio_mutex()
{
    static std::mutex m; // guards SDL audio init, quit, device open and close, device lists
    return m;
}

int lm_sdl_audio_init()
{
    // Before any of SDL's subsystems is up: the hint is read as the events begin. Over
    // the environment's SDL_NO_SIGNAL_HANDLERS too.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    return SDL_InitSubSystem(SDL_INIT_AUDIO);
}
