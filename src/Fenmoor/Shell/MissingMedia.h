#pragma once
// MissingMedia: which of a project's media files are missing or no longer readable, and
// how they are named to the person: by the name of the file they brought in and the
// clip's place ("photo 3 of the photo track", "music clip 1"), never by the project
// folder's own file names.
//
// The opening of a project and the export ask the same question of the same list, so
// the person reads the same names in both alerts.
//
// A file is judged by what can be read of it, not by its header alone: a movie or sound
// file cut right after its header still tells its whole length, and is as unreadable as
// an empty one; one cut further on is readable for what its data holds, and its verdict
// says how long that is (LMReadableLength: an MP4's index entries that lie within the
// file, another file's data read near its claimed end). An MP3's cover picture is no
// video. Only regular files are opened: a named pipe, socket or device is told as a file
// that cannot be read, unopened.
//
// Import (photos, videos and sound), the opening, Share and the export ask this one
// verdict, so that a file is taken, named or refused alike at each.
//
// A movie or sound file is measured through the engine (lm_obtain_measure): a file
// measured before, and unchanged since, is not read again; a long file without an index
// is read through whole, and the check can be told to stop (LMMeasureControl, which
// also hears how far through the file the reading has come, for a person who waits).
//
// Threads: the entries are gathered on the GUI thread (they come from the tracks); the
// checks (mediaVerdict, checkMedia and the rest) read files and run on workers only; the
// texts on any thread.

#include "Fenmoor/Timeline/Common/PictureFileCheck.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "QuorvinMedia/demux/LMMeasureControl.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace fm {

enum class MediaKind {
    Picture, // passes PictureFileCheck::check (a damaged one that decodes is kept)
    Movie, // has a video stream whose data reads
    Sound, // has an audio stream whose data reads
    Plain, // is a readable regular file
};

struct MediaEntry {
    QString place; // "photo 3 of the photo track"
    QString name; // the file's name as the person knows it
    QStringList paths; // the files the clip needs
    MediaKind kind = MediaKind::Plain;
    QString why {}; // set by checkMedia: what is wrong with the first file found wanting
    QString wanting {}; // set by checkMedia: that file
    // How far into its movie or sound file the clip plays, in seconds (0: not asked): a
    // file whose data ends before that, and before its header says, is found wanting
    // (checkMedia), as the export never fills a missing end with silence or black.
    double reach = 0.0;
};

// The places of the tracks' clips, counted from 1.
QString photoTrackPlace(int position, bool video);
QString musicPlace(int position, bool voiceover);
// A title on the text track ("title 2 of the text track"), a text card on the photo track
// ("text card 3 of the photo track").
QString titlePlace(int position);
QString textCardPlace(int position);
// A slideshow block of the photo track, blocks counted from 1 ("block 2 of the photo track").
QString blockPlace(int block);
// The background picture of a slideshow block (blocks counted from 1), and its name: the
// file's, or "the background picture" when the path names the project folder's copy.
QString backgroundPlace(int block);
QString backgroundName(const QString& path);

// What the check makes of one file: readable as its kind or not, a picture that is
// damaged but decodes (kept and used, and named), and why, for the person. A movie or
// sound file's length: how many seconds of its video or sound the data holds, and how
// many its header says (both 0 for other kinds, or when not known).
struct MediaVerdict {
    bool readable = false;
    bool damaged = false;
    QString why;
    double length = 0.0;
    double claimed = 0.0;
    // The check was told to stop before it was done: it says nothing of the file.
    bool stopped = false;
    // A recording's stretches whose data is damaged ("48.0 s to 89.2 s"): its clip keeps
    // their time without their pictures and sound. Empty when none is.
    QString damage {};
    // Its data ends before its header says: it is used for what it holds.
    bool shorter() const { return readable && claimed > 0.0 && length + kShorterSlack < claimed; }
    static constexpr double kShorterSlack = 0.1;
};
inline const QString kNoVideo = QStringLiteral("the file holds no video that can be read");
inline const QString kNoSound = QStringLiteral("the file holds no sound that can be read");
// A DVD's title file (".vob") is refused by its name as a movie and as sound, whatever it
// holds: the engine opens no such file (LMSegmentMovie::isDVDProgramFile).
inline const QString kDVDTitleFile = QStringLiteral(
    "the file is a DVD's title file (.vob), which is not taken: a disc splits its titles over such "
    "files and keeps their order and times in files of its own");
inline const QString kCheckStopped = QStringLiteral("the check was stopped");
// `data`: how a picture's data is judged (PictureFileCheck::Data); `control`: stops the
// measuring of a movie or sound file, and hears how far it has come.
MediaVerdict mediaVerdict(MediaKind kind, const QString& path,
    PictureFileCheck::Data data = PictureFileCheck::Data::Decoded, const LMMeasureControl& control = {});
// Whether the file is there and reads as its kind.
bool mediaReadable(MediaKind kind, const QString& path);
// Called with each file's path on the checking thread before the check looks at it;
// none when empty. Tests hold a check's reads there, as a disk that stops answering
// holds them.
void setMediaReadHook(std::function<void(const QString&)> hook);

// The entries as checked, each with the reason of its first file found wanting, and the
// indexes of those one of whose files is missing or unreadable (or holds less than the
// clip plays of it: "the file is 6 s long, and the clip plays 12 s of it"), and of those
// readable with a damaged picture, in order. Told to stop (`control`), the check ends
// at the file it was reading: `stopped`, and the findings say nothing of the entries from
// that one on.
struct MediaFindings {
    std::vector<MediaEntry> entries;
    std::vector<size_t> unreadable;
    std::vector<size_t> damaged;
    bool stopped = false;
};
MediaFindings checkMedia(std::vector<MediaEntry> entries,
    PictureFileCheck::Data data = PictureFileCheck::Data::Decoded, const LMMeasureControl& control = {});
std::vector<size_t> unreadableEntries(const std::vector<MediaEntry>& entries);

// One line a clip: "“beach.jpg” (photo 3 of the photo track)", then ": " and the reason
// when the entry has one.
QString missingMediaLine(const MediaEntry& entry);
// The lines, each a sentence of its own ending in a full stop, one under the other.
QString missingMediaList(const std::vector<MediaEntry>& entries);

// Whether the file found wanting is the project's own copy, kept in `projectFolder`
// (where a save puts every clip's file). Putting the imported file back where it came
// from does not bring such a copy back; a file linked from outside can be put back.
bool isOwnCopy(const MediaEntry& entry, const QString& projectFolder);

// The opening's alert: the missing files, and the damaged photos that are kept. Those
// whose project's own copy is wanting are told apart from those linked from outside,
// each with what mends them.
inline const QString kMissingMediaTitle = QStringLiteral("Some media of this project cannot be found");
inline const QString kDamagedPhotosTitle = QStringLiteral("Some photos of this project are damaged");
QString missingMediaInformative(const std::vector<MediaEntry>& missing,
    const std::vector<MediaEntry>& damaged = {}, const QString& projectFolder = {});
// The mark's tooltip on a track.
QString missingMediaToolTip(const MediaEntry& entry);

} // namespace fm
