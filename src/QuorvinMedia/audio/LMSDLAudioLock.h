#pragma once
// The one lock around SDL's audio subsystem calls that SDL itself does not make
// thread-safe: SDL_InitSubSystem / SDL_QuitSubSystem of the audio subsystem, opening and
// closing devices, and walking the device lists. Every user of SDL audio in the process
// (the preview output graph, the recording library's input) takes it around those calls
// and never while waiting for anything else.
//
// The audio subsystem is taken up only through lm_sdl_audio_init (under the lock): SDL's
// audio brings its event subsystem up with it, which would otherwise put handlers of its
// own on SIGINT and SIGTERM that turn them into a quit event nobody here reads, so that
// the process no longer ends on them. The process keeps those signals to itself.

#include <mutex>

std::mutex& lm_sdl_audio_mutex();
// SDL_InitSubSystem(SDL_INIT_AUDIO) with SDL's signal handlers off; SDL's answer (0 when
// up). Called with lm_sdl_audio_mutex held.
int lm_sdl_audio_init();
