#pragma once
// LMReadableLength: how long a stream of an opened file is by what its data holds, not by
// what its header says. A file cut short (a download or a copy that stopped) keeps the
// header it began with: an MP3's frame count, an MP4's index, a WAV's data size still
// tell the whole length, and the sound or pictures past the cut are not there.
//
// - MP4, MOV and their kin index every sample: the stream reads up to its first sample
//   that lies past the end of the file (none lying within it: nothing reads).
// - Other files whose length comes from their header: a read near the claimed end (the
//   second before it); when the data does not reach it there, the end is searched back
//   by halves, each look reading only the second before the time it asks about. Found by
//   time, never by counting packets: a look reads past other streams' packets until one
//   lies well past the time it asks about.
// - A length the demuxer took from the time stamps at the end of the file stands.
// - A length the demuxer guessed from the file's size and its first frames' bit rate (an
//   ADTS AAC, an MP3 without a frame count) is measured: the packets are read through,
//   not decoded, to the end of the file (up to 256 MB; past them the guess stands), and
//   that is both the length claimed and the readable one.
//
// An attached picture (an MP3's cover) is no video: it is never the stream chosen.
//
// Threads: the caller's; one reader of the context at a time (its owner's).
// Failure: a stream whose data cannot be read at all has a readable length of 0. The
// demuxer is left at the start of the file.

#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/core/lm_time.h"

#include <cstdint>
#include <functional>

struct LMStreamLength {
    int stream = -1; // its index in the context; -1 when the file has no such stream
    fftime claimed = 0; // from the stream's first time stamp, as the header says; 0 when unknown
    fftime readable = 0; // how much of it the file's data holds
    bool cut() const { return stream >= 0 && claimed > 0 && readable + kSlack < claimed; }
    // The last packets of a compressed stream may end a little before its stated length.
    static constexpr fftime kSlack = 100000;
};

// The best stream of the type (audio or video; never an attached picture), or -1.
int lm_best_stream(AVFormatContext* context, AVMediaType type);

// How far the stream's data reads. `fileSize`: the file's bytes (avio_size when < 0).
// `verifyStart`: a stream whose length is not looked at near its end (one the demuxer
// measured) is still looked at near its start, so that a file holding only its header
// has no readable length. `reader`: when given, the looks read there (lm_look_aside)
// and `context` is left where it stands; otherwise `context` is sought back to its start
// after them.
LMStreamLength lm_readable_length(AVFormatContext* context, int stream, int64_t fileSize = -1,
    bool verifyStart = true, AVFormatContext* reader = nullptr);

// A second demuxer of the context's file (its header read, nothing more) for the looks of
// lm_readable_length, so that a context about to be read from its start is not moved: a
// seek back to the start lands on a key picture and may drop the packets of other
// streams before it (a Matroska file's sound that starts before its first picture). Null
// where it is not needed (MP4 and MOV are judged by their index, with no read), or cannot
// stand for the context (a file whose streams are found only by reading it, one not
// opened from a path).
ff::FormatInput lm_look_aside(const AVFormatContext* context);

// How far the stream's packets reach towards `t` (microseconds from the context's start
// time): read, not decoded, from a second before t until one reaches t; t when one does,
// else where the last one read ends (0 when none is). Packets of other streams are read
// past until one lies 10 s beyond t. The demuxer is left wherever the read stopped; *error
// gets the demuxer's words when a read failed rather than the file ended.
fftime lm_stream_reaches_to(AVFormatContext* context, int stream, fftime t, int* error = nullptr);

// Where data that does not reach `notReached` ends, searched back by halves: each step
// asks `reachesTo(t)` how far the data reaches towards t (as lm_stream_reaches_to answers:
// t when it does, else where its last packet ends, 0 when none is near). The answer is
// within a look (a second) of the end.
fftime lm_search_back(fftime notReached, const std::function<fftime(fftime)>& reachesTo);
