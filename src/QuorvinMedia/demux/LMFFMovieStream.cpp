#include "QuorvinMedia/demux/LMFFMovieStream.h"

#include <algorithm>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

bool LMFFMovieStream::retimeCopiedPacket(
    AVPacket* packet, AVRational from, AVRational to, fftime offset, bool& videoWriteStarted)
{
    const int64_t shift = av_rescale_q(offset, AV_TIME_BASE_Q, to);
    if (packet->dts != AV_NOPTS_VALUE) {
        packet->dts = std::max<int64_t>(0, av_rescale_q(packet->dts, from, to) + shift);
    }
    // Audio the clock has passed would overlap what is written. The clock runs one tick
    // ahead of a packet it had to move on (a start before 0 is taken to 0); the packet
    // that was really at that tick is the next one in line, not an overlap.
    if (!isVideo_ && (packet->dts == AV_NOPTS_VALUE || packet->dts < write_pts_ - 1)) {
        return false;
    }
    write_pts_ = std::max(write_pts_ + 1, packet->dts);
    packet->dts = write_pts_;
    if (packet->pts != AV_NOPTS_VALUE) {
        packet->pts = std::max(std::max<int64_t>(0, av_rescale_q(packet->pts, from, to) + shift), write_pts_);
    }
    packet->duration = av_rescale_q(packet->duration, from, to);
    if (isVideo_ && !videoWriteStarted) {
        packet->pts = 0;
        packet->dts = 0;
        videoWriteStarted = true;
    }
    return true;
}
