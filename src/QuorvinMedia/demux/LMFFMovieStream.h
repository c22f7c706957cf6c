#pragma once
// LMFFMovieStream: a record of one output stream of the stream-copy writers: the FFmpeg
// output stream (owned by the writer's output context, not by the record), whether it is
// video, and the last decoding time stamp written. Plain value; the writer's thread only.
//
// retimeCopiedPacket is the one rule by which every writer places a copied packet on its
// output: the movie writer (LMFFMovieFileOutput), the packet-copy muxer
// (LMFFMovieStreamOutput).

#include "QuorvinMedia/core/lm_time.h"

#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

struct AVPacket;
struct AVStream;

class LMFFMovieStream {
public:
    bool isVideo() const { return isVideo_; }
    void setIsVideo(bool v) { isVideo_ = v; }
    AVStream* stream() const { return stream_; }
    void setStream(AVStream* s) { stream_ = s; }
    int64_t write_pts() const { return write_pts_; }
    void setWrite_pts(int64_t pts) { write_pts_ = pts; }

    // Moves a copied packet (time stamps in `from`, shifted by `offset` microseconds) onto
    // this stream's clock in `to`: dts never before 0 and always after the last one
    // written; a video packet is always kept, an audio packet whose dts the clock has
    // passed (or that has none) is not (false: drop it), except the one displaced by a
    // start taken to 0. pts stays at or after dts. The
    // first video packet of an output (videoWriteStarted false, set here) starts at 0.
    bool retimeCopiedPacket(
        AVPacket* packet, AVRational from, AVRational to, fftime offset, bool& videoWriteStarted);

private:
    bool isVideo_ = false;
    AVStream* stream_ = nullptr;
    int64_t write_pts_ = 0;
};
