#pragma once
// LMFFMovieStream: a record of one output stream of the stream-copy writer: the FFmpeg
// output stream (owned by the writer's output context, not by the record), whether it is
// video, and the next time stamp to write. Plain value; the writer's thread only.

#include <cstdint>

struct AVStream;

class LMFFMovieStream {
public:
    bool isVideo() const { return isVideo_; }
    void setIsVideo(bool v) { isVideo_ = v; }
    AVStream* stream() const { return stream_; }
    void setStream(AVStream* s) { stream_ = s; }
    int64_t write_pts() const { return write_pts_; }
    void setWrite_pts(int64_t pts) { write_pts_ = pts; }

private:
    bool isVideo_ = false;
    AVStream* stream_ = nullptr;
    int64_t write_pts_ = 0;
};
