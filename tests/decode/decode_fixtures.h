#pragma once
// Media made for the decoding tests. Every video frame n carries n as a row of nine
// black/white blocks (bit b in block b, lowest bit on the left), so a test can read back
// which frame it was given.

#include "QuorvinMedia/core/ff_ptr.h"

#include <QString>

#include <memory>

class LMFFMedia;
class LMMediaSource;

namespace decodetest {

constexpr int kClipFrames = 360; // 12 s at 30 fps

// 12 s of 1280x720 30 fps H.264 with B-frames, coded frames; AAC 48 kHz 1 kHz sine
// that starts 2 s after the picture and runs to the end.
QString avClip();
// 2 s of 320x240 coded frames, no sound.
QString silentClip();
// 1 s of 1920x1080 30 fps H.264.
QString hdClip();
// 4 s of 640x360 30 fps coded frames, H.264 with B-frames, and AAC, in an MPEG transport
// stream as a camcorder writes it (.mts: no index, seeks by any packet's time), with a
// key picture every `keyEvery` frames (120 or more: the first picture only).
QString transportClip(int keyEvery);

// Long streams without an index, 25 fps with MP2 sound (a 440 Hz sine), each frame n
// carrying n in kLongBits blocks: an MPEG transport stream of H.264 ("mpegts", as a
// camcorder or a TV recorder writes it) or a program stream of MPEG-2 with B-pictures
// ("mpeg", as a DVD recorder does; "vob", as a DVD holds it), with a key picture every
// `keyEvery` frames.
constexpr int kLongBits = 16;
struct UnindexedClip {
    QString format;
    int keyEvery = 250;
    int seconds = 60;
    int width = 640;
    int height = 360;
};
QString unindexedClip(const UnindexedClip& clip);

// A file opened as a clip opens it: its source and its medias, the one with the picture
// and the one with the sound (null when the file has none, or does not open).
struct OpenedFile {
    std::shared_ptr<LMMediaSource> source;
    std::shared_ptr<LMFFMedia> video;
    std::shared_ptr<LMFFMedia> audio;
};
OpenedFile openFile(const QString& path);

// The frame number a coded picture carries in `bits` blocks; -1 when the picture is not
// a coded frame.
int frameCode(const AVFrame* frame, int bits = 9);

} // namespace decodetest
