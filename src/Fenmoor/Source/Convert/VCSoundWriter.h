#pragma once
// VCSoundWriter: the sound of one source of the video converter, read in chunks, faded
// at the source's ends and written (encoded) into the movie on a thread of its own,
// while the converter's loop writes the pictures. Encoding the sound of a show takes
// about a tenth of its export; on the loop's thread it held every picture back by as
// much.
//
// The sound goes only as far as the loop allows (allowUntil): the pictures written so
// far and a little more, so that both streams reach the muxer close together, as when
// one thread wrote them by turns. The loop asks how far it has come (written) to keep
// the pictures from running more than its own lead ahead of the sound.
//
// Threads: made, steered and ended by the loop's thread; the source's sound is read and
// the output's sound written on the writer's own thread. The output serialises its
// muxer, so sound and pictures may be written at once; nothing else reads the source's
// sound while the writer lives.
// Ownership: the writer borrows the output and the source; both outlive it (its
// destructor stops the thread and joins it).
// Failure: a write that fails ends the thread and is reported once through `failed`
// with an empty reason (the output holds it); a source whose sound ran out before its
// end (soundShortfall), or anything else that stops the thread (no memory for its
// buffer), is reported the same way with its reason. A read that finds no sound (a
// source without sound there) writes silence.

#include "Fenmoor/Source/Convert/VCMovieSource.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

class LMFFMovieFileOutput;

class VCSoundWriter {
public:
    // The source's length and fades, in sample frames, and its channels.
    struct Span {
        int64_t total = 0;
        int64_t fadeIn = 0;
        int64_t fadeOut = 0;
        int channels = 2;
    };
    // True once the run is to end (a cancel or a failure elsewhere).
    using Stop = std::function<bool()>;
    // Called on the writer's thread after every chunk written, with its sample frames.
    using Wrote = std::function<void(int64_t frames)>;
    // Called once on the writer's thread when writing the sound failed: an empty reason
    // for a write the output refused, else what stopped the writer (the source's words
    // when its sound ran out early).
    using Failed = std::function<void(const QString& reason)>;

    static constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max();

    VCSoundWriter(LMFFMovieFileOutput& output, VCMovieSource::Decoding& source, Span span, Stop stop,
        Wrote wrote, Failed failed);
    ~VCSoundWriter();
    VCSoundWriter(const VCSoundWriter&) = delete;
    VCSoundWriter& operator=(const VCSoundWriter&) = delete;

    // Starts the thread; the sound goes no further than `samples` (sample frames) until
    // allowed more.
    void start(int64_t samples);
    void allowUntil(int64_t samples);
    // Sample frames written so far.
    int64_t written() const { return written_.load(); }
    // True once every chunk of the source is written, or the writer gave up.
    bool finished() const { return finished_.load(); }
    // Lets the sound run to its end and waits for it (or for a stop).
    void finish();

private:
    void run();
    void wake();

    LMFFMovieFileOutput& output_;
    VCMovieSource::Decoding& source_;
    const Span span_;
    const Stop stop_;
    const Wrote wrote_;
    const Failed failed_;

    std::atomic<int64_t> allowed_ {0};
    std::atomic<int64_t> written_ {0};
    std::atomic<bool> finished_ {false};
    std::atomic<bool> ending_ {false};
    // Wakes the writer waiting for more room; guards wakeGeneration_.
    std::mutex wakeMutex_;
    std::condition_variable wakeUp_;
    uint64_t wakeGeneration_ = 0;
    std::thread thread_;
};
