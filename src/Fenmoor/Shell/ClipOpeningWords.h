#pragma once
// ClipOpeningWords: what the opening's alert says of a clip changed as it was read, named
// as the missing media are named (by the file the person brought in and the clip's place).
//
// A clip that reached past the end of its file and was fitted to it
// (fm::bounds::ShorterFile) gets a line of its own. It
// says what is known: the file's length now, and what the clip played or lasted before
// and now. A project keeps no length of a sound file, so a sound clip's line never says
// the file was longer once: only that the clip reached past its end.
//
//   “song.m4a” (music clip 1): the file is 10 s long, and the clip played 40 s of it; it
//   now plays 10 s, and lasts 10 s on the track, no longer 40 s.
//   “song.m4a” (music clip 1): the file is 4 s long, and the clip played 1 min 40 s to
//   3 min 20 s of it, past its end; it now plays the whole file, 4 s, and lasts 4 s on
//   the track, no longer 1 min 40 s.
//   “boat.mov” (video clip 2 of the photo track): the file is 1 s long, and the clip
//   lasted 3 s; it now lasts 1 s.
//
// A clip's value brought back within range ("VolumeValue: 7.5 → 2" as it was noted) is
// named with the clip (its place, and the file the person brought in where it has one),
// in the words and units of the editor that makes it; a value no editor shows is named
// as a stored one, never by its key:
//
//   The volume of music clip 1 “Sommer_Musik.mp3”: 750 % → 200 %
//   The left edge of the mask of photo 1 of the photo track “beach.jpg”: -100 % → 0 %
//   The font size of title 2 of the text track: 0 → 8
//   The stored length of the video of video clip 4 of the photo track “boat.mov”: -1 s → 0 s
//   The project's output size: 20000 × 20000 → 3000 × 3000
//
// Threads: any.

#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"

#include <QString>

namespace fm {

QString shorterFileLine(const MediaEntry& entry, const fm::bounds::ShorterFile& found);

// A file added whose data ends before its header says, in the same words (a file is as
// long as what it holds), named by its file: "“song.mp3”: the file is 6 s long, though
// its header says 12 s; its clip plays the 6 s it holds."
QString shorterThanSaidLine(const QString& name, double length, double claimed);
// A recording added whose data is damaged in stretches, named by its file: "“rec.ts”:
// 48.0 s to 89.2 s of the file did not decode (its data is damaged there); its clip keeps
// that time without its pictures and sound."
QString damagedRecordingLine(const QString& name, const QString& stretches);
// The import's alert of such files (either kind).
QString shorterThanSaidTitle(int files);

// What a value brought back belongs to: the same key may be another editor's value in
// another kind of clip (a transition's length, a title template's).
enum class ValueOwner {
    Sound, // a music or voice-over clip
    PhotoTrackClip, // a photo, a video clip or a text card
    Block, // a slideshow block, its transition and background
    Title, // a title of the text track
    Project, // the project's record
};
// The line of a value noted as "KEY: was → now" while the clip `entry` names was read; a
// line of another form is given as it is.
QString valueLine(ValueOwner owner, const MediaEntry& entry, const QString& noted);
QString soundValueLine(const MediaEntry& entry, const QString& noted);
// The line of a value of the project's record ("The project's output size: ...").
QString projectValueLine(const QString& noted);

} // namespace fm
