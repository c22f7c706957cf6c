#pragma once
// Reads back what the movie writer produced, through libavformat and libavcodec: the
// container, each stream's parameters and packets, and decoded frames with their times.

#include <QColor>
#include <QString>

#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace outtest {

struct StreamProbe {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    std::string codec;
    int profile = 0;
    int format = -1;
    int width = 0;
    int height = 0;
    AVRational sampleAspect {0, 1};
    int sampleRate = 0;
    int channels = 0;
    AVRational timeBase {0, 1};
    // Colour tags, as the container and the stream give them together.
    AVColorSpace colorSpace = AVCOL_SPC_UNSPECIFIED;
    AVColorPrimaries colorPrimaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic colorTransfer = AVCOL_TRC_UNSPECIFIED;
    AVColorRange colorRange = AVCOL_RANGE_UNSPECIFIED;
    // Packets in file order: their pts (stream time base) and whether each is a key packet.
    std::vector<int64_t> pts;
    std::vector<bool> key;
    // Payloads of subtitle packets, for reading their text.
    std::vector<std::string> payloads;
    double duration = 0;
    int64_t packets() const { return int64_t(pts.size()); }
    // The longest run of packets from one key packet to the next.
    int longestGop() const;
};

struct FileProbe {
    bool ok = false;
    std::string muxer;
    double duration = 0;
    std::vector<StreamProbe> streams;
    const StreamProbe* first(AVMediaType type) const;
};

FileProbe probeFile(const QString& path);

// Decodes every frame of the first stream of that type; the callback gets each frame
// and its start time in seconds. False when the file or the decoder cannot be opened.
using FrameCallback = std::function<void(const AVFrame*, double seconds)>;
bool decodeFrames(const QString& path, AVMediaType type, const FrameCallback& callback);

// Decoded audio samples in all (per channel), and the first channel as floats.
struct DecodedAudio {
    int64_t samples = 0;
    int sampleRate = 0;
    double firstTime = 0;
    std::vector<float> left;
    // Samples that start before `end` seconds (the track's own length).
    int64_t samplesBefore(double end) const;
};
DecodedAudio decodeAudio(const QString& path);

// Mean of the first plane (luma for YUV) of a decoded video frame.
double meanLuma(const AVFrame* frame);

// The RGB of the sample in the middle of a decoded 8-bit 4:2:0 frame, by the textbook
// equations of the matrix and range the frame is tagged with (a test failure when the
// matrix is not tagged).
QColor middleColour(const AVFrame* frame);

} // namespace outtest
