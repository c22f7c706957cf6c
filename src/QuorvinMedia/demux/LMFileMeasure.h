#pragma once
// LMFileMeasure: what a media file's data holds, measured once and kept for the file as
// it stands on disk.
//
// A header may say a length its data does not hold (a file cut short), or none at all (a
// recording written to a pipe, a browser's recording, a stream cut off before its end was
// written); an MPEG transport or program stream (a camcorder's .mts, a recorder's .ts, a
// .mpg) has no index and a clock that may wrap or start again (files joined one after
// another). One measurement of each file answers for all of it:
// - each audio and video stream's length as its header says it and as its data reads
//   (LMReadableLength tells how each kind of file is read for that);
// - for a stream without an index, where each key picture lies (the byte where reading
//   must start so that every stream's data from the picture's time on follows) and the
//   steps of its clock: from a byte on, the time added to the demuxer's time stamps so
//   that they run on continuously over a jump of the clock, as the packets came before it.
//   The file has one clock: a step is decided once for all its streams, where the clock
//   goes back (parts joined one after another, whatever their length) or jumps ahead of
//   every stream; a stream that pauses while the others go on keeps its pause, and its
//   length holds it.
// - a transport stream carrying several services (a broadcast multiplex) is measured for
//   one: the program holding its largest picture (else its best sound), as its clip plays
//   it (lm_largest_picture_service).
// - its streams are those its opening found: one that appears later is either a successor
//   (its service's stream of its kind on a new PID, carrying it on: LMStreamSuccession),
//   whose packets are measured as the stream's it carries on, or a stream of its own (a
//   sound track added for a while), not measured.
//
// The measurement is kept for the file's identity (LMMeasureCache).
//
// Threads: a measurement is immutable once made and shared (std::shared_ptr<const>);
// measuring runs on workers and decode queues, never the GUI thread.

#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/core/lm_time.h"
#include "QuorvinMedia/demux/LMFileClock.h"
#include "QuorvinMedia/demux/LMMeasureControl.h"
#include "QuorvinMedia/demux/LMReadableLength.h"
#include "QuorvinMedia/demux/LMStreamSuccession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct LMStreamFacts {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    bool measured = false; // an audio or video stream (no cover picture) that was looked at
    fftime claimed = 0; // as its header says, from its first time stamp; 0 when unknown
    fftime readable = 0; // how much of it the data holds
};

struct LMKeyPicture {
    int64_t pos = 0; // where reading starts for it (at or before the picture's packet)
    // Where the packet (a program stream: the PES) holding the picture's start begins:
    // video before it does not decode.
    int64_t picturePos = 0;
    fftime time = 0; // its presentation time, continuous, in microseconds
};

// The version of the rules a measurement is made by: raised with every change to what a
// file measures, so that a measurement kept by an older program is made again.
constexpr uint32_t kLMMeasureRules = 3;

struct LMFileMeasure {
    std::vector<LMStreamFacts> streams;
    int bestVideo = -1;
    int bestAudio = -1;
    // Streams without an index: the key pictures of `keyStream` (its video, else its sound,
    // a point every half second), in time order, and the steps of the clock, in byte order
    // (LMFileClock places a packet by them).
    int keyStream = -1;
    std::vector<LMKeyPicture> keys;
    std::vector<LMClockStep> steps;
    // The streams that carry on others (a service's streams replaced partway), in the
    // order they came; their own entries in `streams` are not measured.
    std::vector<LMStreamSuccessor> successors;
    // Streams without an index: the stretches of the file's time whose data was damaged
    // (bytes the demuxer could not read as packets, or found broken), in time order, from
    // the file's start (clockStart()); a stretch lost whole keeps its time.
    std::vector<LMClockSpan> damaged;
    // A read that failed before the file's end (a failing disk, a dropped share): the
    // measurement holds what was read up to `readErrorAt` (microseconds of the file's
    // clock, from its start), not the file's whole, and is never kept. 0: read whole.
    int readError = 0;
    fftime readErrorAt = 0;

    LMStreamLength length(int stream) const;
    LMStreamLength best(AVMediaType type) const
    {
        return length(type == AVMEDIA_TYPE_VIDEO ? bestVideo : bestAudio);
    }
    // The last key picture at or before `t`, else (t precedes them all) the first; null
    // when there are none.
    const LMKeyPicture* keyAtOrBeforeElseFirst(fftime t) const;
    // Where the file's time starts, for the times said from it (`damaged`,
    // `readErrorAt`): the first time stamp of its key stream, else of its best picture or
    // sound, in `context` (the file measured, or another demuxer of it).
    fftime clockStart(const AVFormatContext* context) const;
};

// Measures the file of `info` (opened, its streams found), reading `reader` (the same
// file's streams in the same order, at its first packet; `info` itself will do, and is
// then left wherever the reads stopped). `fileSize` < 0: avio_size. A file without an
// index is read through whole, however long (its key pictures and clock steps make its
// seeks exact), and tells `control` how far it has come. Null when `control` was
// interrupted before it was done.
std::shared_ptr<const LMFileMeasure> lm_measure_file(AVFormatContext* info, AVFormatContext* reader,
    int64_t fileSize = -1, const LMMeasureControl& control = {});
