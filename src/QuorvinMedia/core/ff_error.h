#pragma once
// FFmpeg error texts for log lines and user-visible messages.

#include <QString>

extern "C" {
#include <libavutil/error.h>
}

namespace ff {

inline QString errorText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

// EAGAIN and EOF steer the send/receive loops; they are never errors.
inline bool isFlowControl(int code)
{
    return code == AVERROR(EAGAIN) || code == AVERROR_EOF;
}

} // namespace ff
