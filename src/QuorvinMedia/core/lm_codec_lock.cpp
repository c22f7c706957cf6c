#include "QuorvinMedia/core/lm_codec_lock.h"

std::mutex& lm_codec_lock()
{
    // guards: avcodec_open2 / avcodec_free_context / avformat_find_stream_info calls
    static std::mutex lock;
    return lock;
}
