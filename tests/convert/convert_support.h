#pragma once
// Inputs for the converter tests, made with the ffmpeg program once per build machine,
// and ways to look at what the converters wrote.

#include "QuorvinMedia/convert/LMVideoConverter.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace convtest {

// 320×240 H.264 at 25 fps with a key frame every second, AAC 44100 Hz stereo; 4 s, ".mov".
QString h264AacMovie();
// The same picture with two AAC streams; 2 s.
QString twoAudioMovie();
// 2 s of H.264 pictures without sound.
QString silentVideo();
// 10 s of a small picture and a tone: long enough to watch progress and to cancel.
QString longMovie();
// `seconds` of a 440 Hz stereo tone at 0.5, 44100 Hz float.
QString tone(int seconds);

// One packet of a file as read back: its stream's kind, a hash of its bytes, whether it
// is a key packet, its pts and dts in seconds (NaN when unset).
struct Packet {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    std::size_t hash = 0;
    bool key = false;
    double pts = 0;
    double dts = 0;
};
std::vector<Packet> packetsOf(const QString& path);
std::vector<Packet> packetsOf(const std::vector<Packet>& all, AVMediaType type);

// Starts the converter and turns the event loop until it has finished (false after
// `seconds`), as the GUI thread would.
bool runToFinish(const std::shared_ptr<LMVideoConverter>& converter, double seconds = 120);

// A folder that cannot be written to: read-only for a user, a path on /proc for root.
QString unwritableFolder(const QString& inside);

// The bytes of a file.
QByteArray contentsOf(const QString& path);

} // namespace convtest
