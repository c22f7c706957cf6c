#pragma once
// The position rule shared by the engine's custom inputs (LMCustomSource, the DVD title
// source): FFmpeg's seek callback moves a byte offset within a virtual file of a known
// size, and answers that size for AVSEEK_SIZE without moving.
//
// Threads: pure functions on the caller's values.

#include <cstdint>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <cerrno>
#include <cstdio>

// The new offset for a seek callback's (offset, whence): SEEK_SET, SEEK_CUR, SEEK_END or
// AVSEEK_SIZE (the size, position kept); AVSEEK_FORCE is ignored. Any other whence
// answers AVERROR(ENOSYS), a position before the start AVERROR(EINVAL); both leave the
// position where it was.
inline int64_t lm_custom_io_seek(int64_t& position, int64_t size, int64_t offset, int whence)
{
    whence &= ~AVSEEK_FORCE;
    int64_t to = 0;
    switch (whence) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        to = offset;
        break;
    case SEEK_CUR:
        to = position + offset;
        break;
    case SEEK_END:
        to = size + offset;
        break;
    default:
        return AVERROR(ENOSYS);
    }
    if (to < 0) {
        return AVERROR(EINVAL);
    }
    position = to;
    return to;
}
