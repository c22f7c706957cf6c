#pragma once
// ShorterFileWords: the line the opening's alert gives a clip that reached past the end of
// its file and was fitted to it as it was read (fm::bounds::ShorterFile), named as the
// missing media are named (by the file the person brought in and the clip's place). It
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
// Threads: any.

#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"

#include <QString>

namespace fm {

QString shorterFileLine(const MediaEntry& entry, const fm::bounds::ShorterFile& found);

} // namespace fm
