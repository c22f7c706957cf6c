#pragma once
// VCMovieSource: what the video converter asks of every movie it converts (the
// timeline movie, DVD menu movies, the application's movies). The interface has two
// halves: the source half (its stretch, fades and what it contributes) is asked of
// each source in the converter's list; the decoding half (seeking, frames, sound) is
// asked of the object that movie() answers, which may be the source itself.
//
// Threads: the converter calls both halves from its own thread; a source answers
// decodeImageAtTime's action on whatever thread it decodes on, in request order.
// Ownership: the converter keeps its sources (shared) for the run; a decoding half is
// kept at least as long as its source.
// Failure: a frame that cannot be made is handed back as a failed frame
// (VCMovieImage::failure); a decoding half must call every action it accepted, or the
// converter's watchdog ends the export. Sound that ran out before its end is told by
// soundShortfall, and fails the run.

#include "Fenmoor/Source/Convert/VCMovieImage.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/core/lm_time.h"

#include <QString>

#include <functional>
#include <memory>
#include <span>

class VCMovieSource {
public:
    class Decoding {
    public:
        using ImageAction = std::function<void(const VCMovieImage::Ptr& image)>;

        virtual ~Decoding() = default;
        // The format readSample must deliver (interleaved 32-bit float).
        virtual void configOutputFormat(const LMFFAudioFormat& format) = 0;
        virtual void setDisableVideo(bool disable) = 0;
        virtual void setExportMovie(bool exportMovie) = 0;
        virtual void setCurrentTime(fftime t) = 0;
        // Returns when the work queued so far (a seek, frame requests) has run.
        virtual void flushOperation() = 0;
        // The last time at which a video frame can still be decoded.
        virtual fftime currentVideoMediaMaxTime() const = 0;
        // Makes the frame at t and calls the action with it, on any thread; actions run
        // in request order. The converter never waits (waitUntilDone false).
        virtual void decodeImageAtTime(fftime t, const ImageAction& action, bool waitUntilDone) = 0;
        // Fills buffer with `frames` interleaved sample frames; false when nothing could
        // be read (the buffer is then left as it was).
        virtual bool readSample(std::span<float> buffer, int nb_stream, int frames) = 0;
        // Why the sound read so far is not the source's whole sound (a file it mixes ran
        // out before its end: cut short or unreadable), in words that name that file;
        // empty while it is whole, or when the source cannot tell. Asked after each read.
        virtual QString soundShortfall() const { return {}; }
        // The frame asked for longest ago that has not come back yet, in words that name
        // what it shows ("the frame at 2 s, of video 1 of the photo track, “two.mkv”"), for
        // what a failed export says of a frame that never came; empty when none waits or
        // the source cannot tell.
        virtual QString awaitedFrameWords() const { return {}; }
    };

    virtual ~VCMovieSource() = default;

    virtual std::shared_ptr<Decoding> movie() = 0;
    virtual fftime trimStart() const = 0;
    // Added to the time of every frame request.
    virtual fftime start() const = 0;
    virtual fftime trimDuration() const = 0;
    virtual fftime fadeIn() const = 0;
    virtual fftime fadeOut() const = 0;
    virtual bool hasAudio() const = 0;
    virtual bool hasVideo() const = 0;
    // Called once before the source is converted.
    virtual void updateMovieWatermarkImageIfNeeded() { }
    // The source in the person's words, for what a failed export says of it ("the show");
    // empty where it has none (the converter then names its place among the sources).
    virtual QString sourceWords() const { return {}; }
};
