#pragma once
// ExportSpace: whether the disks hold what a timeline export will write, told before it
// writes anything. A show of some hours makes tens of gigabytes of sound pieces and a
// movie of its bit rate; finding out when the disk is full, hours in, loses the work.
//
// The estimate follows the export's own steps, from the show's length, the output's bit
// rates and the sound pieces, and counts what lies on each disk at its fullest:
//   - the sound pieces, all written before the first mix: float PCM (44100 Hz stereo,
//     352.8 kB a second) for a piece up to TimelineConverter's longest PCM piece, AAC at
//     the music converter's rate beyond; then, as TimelineConverter mixes them down when
//     more than it mixes at once wait, each mix written beside the pieces and the mix it
//     takes in, which go once it is written. What is left (the last mix and the pieces
//     after it) waits in the temporary folder until the movie is written;
//   - the movie, at its video and audio bit rates and what is written beyond them (the
//     H.264 encoder's first seconds and its swing over its average rate, a DVD's program
//     stream), in the temporary folder while it is written, and once more on the target's
//     disk when that is another one (a copy, not a rename);
//   - a DVD's build, after its title: the menus made beside the title, the DVD folder
//     (the title and the menus again), and with an image or a disc the image too (the
//     title's folder once more); the DVD lands on the target's disk when another one;
//   - a fiftieth more of each and 1 MB on each disk, for what the estimate cannot know
//     (the encoder's swings, the file system's blocks). Measured peaks of shows of photos
//     in motion lie 3 to 11 % under the estimate (bench/space_bench); a show the encoder
//     writes in less than its bit rate takes less.
//
// Threads: any; no state of its own.

#include "Fenmoor/Source/Convert/TimelineConverterDelegate.h"
#include "QuorvinMedia/core/lm_format.h"

#include <QString>

#include <algorithm>
#include <functional>

class ExportSpace {
public:
    // The bytes free for this process on the disk of a folder (or of its nearest
    // existing parent); -1 when it cannot be told. Tests put a fake in its place.
    using FreeSpaceProbe = std::function<qint64(const QString& folder)>;
    static FreeSpaceProbe diskProbe();

    // What a DVD export does with its title once it is written: its menus (their total
    // length), a DVD folder and, for an image or a disc, an image made in the temporary
    // folder; the folder or image then put in `target` (empty: a disc, nothing there).
    struct DiscBuild {
        bool made = false;
        bool image = false;
        double menuSeconds = 0.0;
        QString target;
    };

    // Room kept beyond the estimate on each disk: the containers' headers and the file
    // system's last blocks of every file.
    static constexpr qint64 kSlackBytes = 1LL << 20;

    struct Need {
        qint64 sound = 0; // the sound pieces and their mixes at their fullest
        qint64 movie = 0; // the movie (a DVD's title), in the temporary folder while it is written
        qint64 menus = 0; // a DVD's menus, beside its title
        qint64 build = 0; // a DVD's folder and image, beside its title and menus
        qint64 image = 0; // the part of `build` an image (for itself or a disc) takes: what a
                          // DVD saved as a folder does without
        qint64 target = 0; // what goes on the target's disk when that is another disk (with the
                           // slack); 0 when none
        // The temporary folder's disk at its fullest: the sound pieces wait there while the
        // movie is written, and they are gone before a DVD's build begins.
        qint64 temporary() const { return movie + menus + std::max(sound, build) + kSlackBytes; }
    };
    static Need estimate(double showSeconds, const TimelineConverterDelegate::MusicItems& pieces,
        const LMFFMovieFileOutputFormat& format, bool targetOnAnotherDisk, const DiscBuild& disc);
    // A movie's, with no DVD build after it.
    static Need estimate(double showSeconds, const TimelineConverterDelegate::MusicItems& pieces,
        const LMFFMovieFileOutputFormat& format, bool targetOnAnotherDisk);

    // Why the export cannot be made there, in words that give the show's length, the
    // room it needs and the room there is on each disk that is short (the temporary
    // folder's, the target's, or both), and whether a movie or a DVD is made; empty when
    // the disks hold it (or their room cannot be told). What it advises is what the window
    // that started the export offers: a movie's bit rate, a DVD made as a folder rather
    // than an image or a disc (a DVD has no bit rate to choose), another folder.
    static QString shortage(double showSeconds, const Need& need, const QString& temporaryFolder,
        const QString& targetFolder, const FreeSpaceProbe& probe);

    // Whether two folders (or their nearest existing parents) lie on different disks.
    static bool onDifferentDisks(const QString& a, const QString& b);

    // A size in words: "12.3 GB".
    static QString sizeText(qint64 bytes);
};
