#include "QuorvinMedia/core/lm_codec_lock.h"

std::mutex& lm_codec_lock()
{
    // guards: avcodec_open2 / avcodec_free_context calls (never a read of a file)
    static std::mutex lock;
    return lock;
}
