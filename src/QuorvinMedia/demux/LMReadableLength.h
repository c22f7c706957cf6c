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
// - A length the demuxer took from the time stamps at the end of the file stands, once
//   a look near the start finds its data.
// - A header whose length the data reaches well past (one written before its end) is read
//   on from there to the end of the file, which gives the length.
// - A length the demuxer guessed from the file's size and its first frames' bit rate (an
//   ADTS AAC, an MP3 without a frame count, a Matroska written to a pipe), and any MPEG
//   transport or program stream, is measured by reading every packet once, not decoded,
//   over all the streams together (LMFileMeasure; a guessed length up to 256 MB of file,
//   past which the guess stands), and that is both the length claimed and the readable one.
//
// An attached picture (an MP3's cover) is no video: it is never the stream chosen.
//
// Threads: the caller's; one reader of the context at a time (its owner's).
// Failure: a stream whose data cannot be read at all has a readable length of 0.

#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/core/lm_time.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

struct LMStreamLength {
    int stream = -1; // its index in the context; -1 when the file has no such stream
    fftime claimed = 0; // from the stream's first time stamp, as the header says; 0 when unknown
    fftime readable = 0; // how much of it the file's data holds
    // (Compared without a sum that could pass the top of the range.)
    bool cut() const { return stream >= 0 && claimed > 0 && readable < claimed - kSlack; }
    // The last packets of a compressed stream may end a little before its stated length.
    static constexpr fftime kSlack = 100000;
};

// The best stream of the type (audio or video; never an attached picture), or -1. With
// `related` (a stream's index), one of the program holding that stream. As FFmpeg finds
// it (av_find_best_stream's related stream), but that of video streams marked alike
// (default, for the visually impaired) the one with the largest picture is taken.
int lm_best_stream(AVFormatContext* context, AVMediaType type, int related = -1);

// A file carrying several programs (a broadcast multiplex of services, each on a clock of
// its own) is read as one: the streams of the program holding its best video stream (the
// largest picture, lm_best_stream), else its best sound, in index order. None when the
// file has one program or none (every stream is read).
std::optional<std::set<int>> lm_largest_picture_service(AVFormatContext* context);

// How far the stream's data reads: the stream's part of the file's measurement
// (LMFileMeasure), its looks made on `context` itself, which is sought back to its start
// after them. `fileSize`: the file's bytes (avio_size when < 0).
LMStreamLength lm_readable_length(AVFormatContext* context, int stream, int64_t fileSize = -1);

// A read of a file that failed before its end (a failing disk, a dropped share): the
// demuxer's error (0: none), and the time from which the data could not be read,
// microseconds from the stream's start.
struct LMReadError {
    int code = 0;
    fftime at = 0;
};

// The stream's length by its header, its index and looks at its data, for a file whose
// length is not measured by reading it through: its times those of `info`, its reads
// made on `reader` (the same file's streams in the same order; may be `info`), which is
// left wherever its reads stopped. `error`: the first read that failed, where one did
// (the length then says what the reads before it found).
LMStreamLength lm_stream_length_by_looks(const AVFormatContext* info, AVFormatContext* reader, int stream,
    int64_t fileSize, LMReadError* error = nullptr);

// What the stream's header says it lasts, from its first time stamp (0: not known), and
// that first time stamp, in microseconds.
fftime lm_claimed_length(const AVFormatContext* context, const AVStream* st);
fftime lm_stream_start(const AVFormatContext* context, const AVStream* st);
// MP4, MOV and their kin: every sample is in the index.
bool lm_indexes_every_sample(const AVFormatContext* context);
// MPEG transport and program streams: no index, a clock that may wrap or start again.
bool lm_is_unindexed_stream(const AVFormatContext* context);

// A second demuxer of the context's file (its header read and its streams found, once),
// for the reads of a measurement, so that a context about to be read from its start is
// not moved: a seek back to the start lands on a key picture and may drop the packets of
// other streams before it (a Matroska file's sound that starts before its first picture).
// Null where it is not needed (MP4 and MOV are judged by their index, with no read), or
// cannot stand for the context (a file whose streams differ, one not opened from a path).
// `interrupt`: its blocking reads give up when it says so.
ff::FormatInput lm_look_aside(const AVFormatContext* context, const AVIOInterruptCB& interrupt = {});

// A stream without an index whose pictures lie far apart (a radio service's still every
// few seconds) comes out of probing without its pictures' size: the demuxer hands a
// picture out only once the next begins, past what probing reads. Its streams are found
// again on another demuxer of the file, reading as far as a few of those pictures, and
// what that found is taken for the pictures whose size was missing.
void lm_find_missing_picture_sizes(AVFormatContext* context, const AVIOInterruptCB& interrupt = {});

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

// The next packet of the context (av_read_frame), reading on over a damaged stretch in the
// middle of the file: a read that fails after the demuxer moved past bytes it could not
// take (zeros over part of a transport stream, where it finds no packet to go on from) is
// no end, and the packets after it follow. The error at the end of the file (AVERROR_EOF),
// when interrupted, or where reading does not move on; a read of the file itself that
// failed (a failing disk, a dropped share) is told by its own error, never as the end,
// whatever the demuxer made of it. `passedOver`: counts the stretches.
int lm_read_packet(AVFormatContext* context, AVPacket* packet, int* passedOver = nullptr);

// a + b, held at the ends of the range rather than wrapping.
inline int64_t lm_add_sat(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) {
        return b > 0 ? INT64_MAX : INT64_MIN;
    }
    return r;
}
