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
// A sound clip's value brought back within range ("VolumeValue: 7.5 → 2" as it was noted)
// is named with the clip, in the units the audio editor shows:
//
//   The volume of music clip 1 “Sommer_Musik.mp3”: 750 % → 200 %
//
// Threads: any.

#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"

#include <QString>

namespace fm {

QString shorterFileLine(const MediaEntry& entry, const fm::bounds::ShorterFile& found);
// The line of a value noted as "KEY: was → now" while the sound clip was read; a line of
// another form is given as it is.
QString soundValueLine(const MediaEntry& entry, const QString& noted);

} // namespace fm
