#pragma once
// LMFFAudioResample: converts audio frames of any FFmpeg sample format, layout and rate
// into one output format (interleaved float, stereo, 44100 Hz unless told otherwise) and
// keeps the converted samples in a FIFO until they are read.
//
// Threads: every public method takes the object's own lock, so one thread may write
// decoded audio while another asks how much is buffered or reads it.
// Ownership: the object owns its libswresample context and its FIFO; frames passed in
// stay the caller's.
// Failure: a format the resampler cannot open leaves it closed; writes are then dropped
// and reads return 0 frames. Nothing throws.

#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/core/lm_format.h"

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

class LMFFAudioResample {
public:
    LMFFAudioResample();
    ~LMFFAudioResample();
    LMFFAudioResample(const LMFFAudioResample&) = delete;
    LMFFAudioResample& operator=(const LMFFAudioResample&) = delete;

    LMFFAudioFormat outputFormat() const;
    LMFFAudioFormat inFormat() const;
    LMFFAudioFormat outFormat() const;
    bool isOpen() const;

    // Opens a context from inFormat to outFormat, replacing the previous one (and its
    // buffered samples). A front-left-only or front-right-only input counts as mono.
    bool open();
    // Drop the context and every buffered sample; the next input reopens.
    void close();
    void clear();

    // Stores both formats and opens, unless a context already converts between them.
    void convertFormat(const LMFFAudioFormat& in, const LMFFAudioFormat& out);

    // Converts `in` (or nothing) and, with `out`, reads up to out->nb_samples converted
    // frames into out's buffers (which must be allocated in the output format); out's
    // nb_samples becomes the number of frames written. A frame whose format differs
    // from the current input format closes and reopens first, dropping the buffer.
    void convertFrame(const AVFrame* in, AVFrame* out);
    // Queues the converted samples of one frame.
    void writeFrame(const AVFrame* frame);
    // Queues n frames of raw samples laid out in the input format; false when the bytes
    // do not hold n frames or no input format is set.
    bool writeSample(std::span<const uint8_t> bytes, int n);
    // Pushes the samples still held inside the converter's filter into the buffer (at
    // the end of a stream, so its last milliseconds are not lost).
    void drain();

    // Reads up to `frames` converted frames into `buffer`, which must hold
    // frames × channels floats of an interleaved float output; returns the frames read
    // (0 when the buffer is too small or the output is not interleaved float).
    int readSample(std::span<float> buffer, int frames);
    // Converted frames waiting to be read; 0 without a context.
    int outputSamples() const;
    // How far, in output frames, the converter's filter holds the input back: the frames
    // waiting to be read end this much before the input given so far does. 0 when the
    // rates are the same or without a context.
    int heldSamples() const;
    // Drops up to n converted frames from the front of the buffer.
    void dropSamples(int n);

    // An audio format description of a decoded frame (its layout as a native mask, or
    // the default layout for its channel count).
    static LMFFAudioFormat formatOfFrame(const AVFrame* frame);

private:
    bool openLocked();
    void closeLocked();
    bool convertLocked(const uint8_t* const* data, int nbSamples);

    mutable std::mutex mutex_; // guards context_, fifo_, inFormat_, outFormat_, scratch_
    ff::Swr context_;
    ff::AudioFifo fifo_;
    LMFFAudioFormat inFormat_ {};
    LMFFAudioFormat outFormat_ {};
    std::vector<uint8_t> scratch_;
};
