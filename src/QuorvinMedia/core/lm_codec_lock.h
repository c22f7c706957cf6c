#pragma once
// The engine-wide lock around opening and closing FFmpeg codec contexts and probing
// containers. Those calls touch process-wide codec state in some FFmpeg builds and
// decoders that probe run them from inside avformat_find_stream_info, so every engine
// class takes this one lock for them. Any thread; never held across packet decoding.

#include <mutex>

// The lock itself, made on first use (thread-safe initialisation).
std::mutex& lm_codec_lock();
