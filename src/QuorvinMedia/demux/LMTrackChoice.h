#pragma once
// Which of a file's sound tracks a clip plays. Tracks of one language, or of none said,
// are played together (mixed); tracks of different languages, or one marked as a
// commentary or a description for the blind, are alternatives, of which the clip plays its
// main track alone: the one marked default, else the first in the person's language, else
// the first (a commentary or a description only when every track is one).
//
// Threads: any; the answer depends only on the streams and the language given.

#include "QuorvinMedia/core/ff_ptr.h"

#include <QLocale>
#include <set>

// The tracks played of `audios` (indexes of audio streams of `context`), for a person of
// `person`'s language: `audios` itself, or its main track alone.
std::set<int> lm_played_sound_tracks(
    const AVFormatContext* context, const std::set<int>& audios, QLocale::Language person);

// The person's language: the one of the program's locale (the system's).
QLocale::Language lm_person_language();
