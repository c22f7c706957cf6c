#pragma once
// The engine-wide lock around opening and closing FFmpeg codec contexts: those calls
// touch process-wide codec state in some FFmpeg builds, so every engine class takes this
// one lock for them. Any thread; never held across packet decoding, nor across anything
// that reads a file (probing a container reads it, so it runs without the lock): the
// window opens and closes the preview's sound under it, and a read on a disk that stops
// answering must not hold the window.

#include <mutex>

// The lock itself, made on first use (thread-safe initialisation).
std::mutex& lm_codec_lock();
