#pragma once
// ExportAudioPieces: the audio pieces of an export from the clips of the music track,
// the hidden track of the video clips' sound and the voice-over track. A clip longer on
// the timeline than its trimmed audio loops that audio end to end; a shorter one is cut
// to fit; the last piece of each clip fades out over at least 3 s, the others keep the
// clip's own fades. All pieces come out sorted by start (a stable sort: tracks keep
// their order among pieces that start together).
//
// A clip whose trimmed audio or timeline length is not above 0 gives no piece (it would
// loop for ever), and no piece under 0.09 s is made (the export leaves those out); when
// a clip's last stretch is that short, the piece before it is the last and fades out.
// Nothing is made past the end of the show (a damaged project's clip of 1e9 s looped its
// music into billions of pieces), and no clip makes more than kMostPieces.
//
// Threads: any (plain values).

#include "Fenmoor/Source/Convert/TimelineConverterDelegate.h"

#include <QString>

#include <vector>

class IMusicLineViewController;

namespace fm::exporting {

// One clip of a music-type track, as the export sees it.
struct ExportAudioClip {
    QString path;
    double trimStart = 0.0; // seconds within the file
    double trimEnd = 0.0;
    double start = 0.0; // seconds on the timeline
    double end = 0.0;
    double fadeIn = 0.0;
    double fadeOut = 0.0;
    float volume = 1.0f;
    // The file's name as the person knows it (the file they brought in, where the path is
    // the project folder's copy of it); the path's file name when empty.
    QString name;
};

class ExportAudioPieces {
public:
    static constexpr double kLastFadeOut = 3.0;
    static constexpr double kShortestPiece = 0.09;
    // A day of the shortest loop the audio clip editor lets a person trim (1 s).
    static constexpr int kMostPieces = 86400;

    // The pieces of the clips up to `showEnd` seconds of the timeline.
    static TimelineConverterDelegate::MusicItems build(
        const std::vector<ExportAudioClip>& clips, double showEnd = 24.0 * 60.0 * 60.0);
    // The clips of music-type tracks (music, video sound, voice-over), track by track;
    // a null track gives none.
    static std::vector<ExportAudioClip> clipsOf(const std::vector<const IMusicLineViewController*>& tracks);
};

} // namespace fm::exporting
