#pragma once
// ExportSpace: whether the disks hold what a timeline export will write, told before it
// writes anything. A show of some hours makes tens of gigabytes of sound pieces and a
// movie of its bit rate; finding out when the disk is full, hours in, loses the work.
//
// The estimate, from the show's length, the output's bit rates and the sound pieces'
// format:
//   - the sound pieces, each kept whole until the movie is written: float PCM (44100 Hz
//     stereo, 352.8 kB a second) for a piece up to TimelineConverter's longest PCM piece,
//     AAC at the music converter's rate beyond; and, when the pieces are mixed down on
//     the way (more than the converter mixes at once), the mix of the whole show twice
//     (the last mix and the one being made);
//   - the movie, at its video and audio bit rates, in the temporary folder while it is
//     written, and once more on the target's disk when that is another one (a copy, not
//     a rename);
//   - a twentieth more of each, and 64 MB, for what the estimate cannot know (the
//     encoder's own swings, the containers, the file system).
//
// Threads: any; no state of its own.

#include "Fenmoor/Source/Convert/TimelineConverterDelegate.h"
#include "QuorvinMedia/core/lm_format.h"

#include <QString>

#include <functional>

class ExportSpace {
public:
    // The bytes free for this process on the disk of a folder (or of its nearest
    // existing parent); -1 when it cannot be told. Tests put a fake in its place.
    using FreeSpaceProbe = std::function<qint64(const QString& folder)>;
    static FreeSpaceProbe diskProbe();

    struct Need {
        qint64 sound = 0; // the sound pieces and their mixes, in the temporary folder
        qint64 movie = 0; // the movie, in the temporary folder while it is written
        bool copiedToTarget = false; // the target is on another disk: the movie again there
    };
    static Need estimate(double showSeconds, const TimelineConverterDelegate::MusicItems& pieces,
        const LMFFMovieFileOutputFormat& format, bool targetOnAnotherDisk);

    // Why the export cannot be made there, in words that give the show's length, the
    // room it needs and the room there is; empty when the disks hold it (or their room
    // cannot be told).
    static QString shortage(double showSeconds, const Need& need, const QString& temporaryFolder,
        const QString& targetFolder, const FreeSpaceProbe& probe);

    // Whether two folders (or their nearest existing parents) lie on different disks.
    static bool onDifferentDisks(const QString& a, const QString& b);

    // A length in words: "72 h 49 min", "12 min 5 s", "45 s".
    static QString lengthText(double seconds);
    // A size in words: "12.3 GB".
    static QString sizeText(qint64 bytes);
};
