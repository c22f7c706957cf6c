#pragma once
// VideoThumbnail: a video's first picture for a media page's tile, and what its decode
// holds in memory, so that it takes its share of the thumbnails' decode budget
// (DecodeBudget) as a picture's decode does.
//
// The cost is read from the container's header (a file too large to show costs little
// more than its header; one whose header does not say its picture's sides, an MPEG
// transport or program stream, from its first few megabytes of packets): the picture's
// sides, its samples' depth
// and chroma (from the pixel format where the container says it, else from the codec's
// set-up record: HEVC's and AV1's say them, H.264's profile), and the threads it is
// decoded on: one (LMFFMediaStream::DecodeThreadsOnThisThread), as each thread holds
// pictures of its own beside those they refer to (the engine's four for a picture above
// 720p held some 65 MB more at 3840 x 2160). The engine converts the picture it hands out
// to 32-bit pixels at full size before scaling it down. So a 3840 x 2160 video (8 or 10
// bits) fits the budget, alone; a 7680 x 4320 one is too large to show.
//
// The picture comes through the engine (as the movie's own frames do: its rotation, its
// colours), which opens the file for its first picture alone
// (LMMediaSource::FirstPictureOnThisThread: a recording without an index is not read
// through to measure it); the engine's movie lives only while it is made: it is closed,
// its decode queue emptied and dropped before the picture is handed back, and the heaps'
// free memory is given back to the system (the decoder's pictures are freed blocks of
// them).
//
// Threads: any thread; no state.

#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

namespace VideoThumbnail {

// What a video's header says of its pictures.
struct Header {
    bool opened = false; // the container opened (a file of no kind FFmpeg reads: false)
    QSize size; // invalid when the header does not say it (some containers say it only
                // once packets have been read)
    int codec = 0; // AVCodecID
    double bytesPerPixel = 0.0; // of the decoded picture, its chroma counted
};

// The header of the video at `path` (packets are read only where the header does not say
// the picture's sides, a few megabytes at most); an invalid size when it has no video,
// does not open, or says its sides in none of those packets.
Header header(const QString& path);

// The memory the decode of the first picture of a video of this header holds at its
// peak; 0 when the header does not say its sides.
qint64 cost(const Header& header);

enum class Failure {
    None,
    NoVideo, // the engine does not open it, or it has no video
    NoPicture, // it opened, but no picture decoded
    TooLarge, // opened, its picture's decode would hold more than it may
};

// The first picture of the video at `path`, fitted into `box`; null, with *failure saying
// why, when none came. `most` (when above 0) is the memory its decode may hold: a video
// whose header did not say its sides is measured once the engine has opened it, and one
// that would hold more is not decoded (its sides in *size).
QImage firstPicture(
    const QString& path, QSize box, Failure* failure = nullptr, qint64 most = 0, QSize* size = nullptr);

} // namespace VideoThumbnail
