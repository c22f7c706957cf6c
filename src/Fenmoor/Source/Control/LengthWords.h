#pragma once
// LengthWords: a length of the show, or of a clip, as every message and list tells it, so
// that a person who reads "11 s" in an alert reads 00:00:11 for the same show in the
// project list. One counting everywhere: whole seconds, the part of a second left off
// (11.52 s is 11 s), as the project list, the ruler and a clip's title count them; a
// negative length, or one that is no number, counts as 0.
//
// Threads: any.

#include <QString>

#include <cstdint>

namespace fm {

// The whole seconds of a length.
int64_t lengthInWholeSeconds(double seconds);
// "hh:mm:ss" of whole seconds, as the project list shows a show's length ("00:00:11"; a
// show of 100 hours or more takes more digits for the hours).
QString lengthOnClock(int64_t wholeSeconds);
// A length in words: "72 h 49 min", "12 min 5 s", "11 s", and "less than 1 s" for a
// length that is not nothing but no whole second.
QString lengthInWords(double seconds);

} // namespace fm
