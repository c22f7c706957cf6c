#pragma once
// The one lock around SDL's audio subsystem calls that SDL itself does not make
// thread-safe: SDL_InitSubSystem / SDL_QuitSubSystem of the audio subsystem, opening and
// closing devices, and walking the device lists. Every user of SDL audio in the process
// (the preview output graph, the recording library's input) takes it around those calls
// and never while waiting for anything else.

#include <mutex>

std::mutex& lm_sdl_audio_mutex();
