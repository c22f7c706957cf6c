#pragma once
// Y4mWriter: raw YUV 4:2:0 frames into a YUV4MPEG2 file, unencoded, so a movie's pictures
// can be measured by outside tools exactly as they were made (FFmpeg 5.1's own muxer for
// it takes only wrapped frames, not picture bytes).
//
// Threads: one thread at a time. Failure: open() and write() answer false (the file is
// left as far as it got); a frame of another size or format is refused.

#include <QFile>
#include <QString>

extern "C" {
#include <libavutil/frame.h>
}

class Y4mWriter {
public:
    // Starts the file with its header: width x height at `fps` frames a second, 4:2:0
    // with centred chroma (the scaler's siting), video range.
    bool open(const QString& path, int width, int height, int fps);
    // One YUV420P frame of the file's size.
    bool write(const AVFrame& frame);
    bool close();
    int framesWritten() const { return frames_; }

private:
    bool writePlane(const uint8_t* data, int stride, int width, int height);

    QFile file_;
    int width_ = 0;
    int height_ = 0;
    int frames_ = 0;
};
