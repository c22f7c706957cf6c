#pragma once
// MusicConverter: writes one audio file from a stretch of an engine movie, trimmed and
// faded, in the container the target's extension names ("m4a": AAC in MPEG-4). The
// timeline export keeps one and runs it once per audio piece and once per merge. The
// sound is read in 1024-frame chunks with the video converter's fade rule
// (vc::readMovie), so a file holds whole chunks: up to 1023 sample frames past the trim.
//
// Threads: startConverterMusic runs to the end on the calling thread; cancel, progress
// and the queries may come from any thread. One conversion at a time per object.
// Ownership: the caller keeps the movie; the converter owns its output while it writes.
// Failure: startConverterMusic returns false, with the reason in lastError(), when the
// output cannot be opened or started, a write fails (a full disk) or the source check
// finds the movie's sound ran out before its end; no partial file is left then. A
// missing movie (a file that did not open) is not a failure: the file holds silence of
// the trimmed length. A cancel deletes the partial file and returns false with an empty
// lastError(). A cancel also interrupts the movie's reads (its
// sources' interrupt flag, which FFmpeg looks at before each read): a read the kernel
// holds (a disk that does not answer) still ends only when it returns, and then no
// further read is made (nor the movie sought back to its start). The cancel of the work
// the converter serves (setCancelCheck) is asked too, before the first read and after
// every chunk: a conversion begun after that work was cancelled reads nothing.

#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/movie/LMFFMovie.h"
#include "platform/foundation/Guarded.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

class MusicConverter {
public:
    MusicConverter();

    // 44100 Hz stereo, 192 kbit/s, no video, the container's own audio codec.
    static LMFFMovieFileOutputFormat defaultFormat();

    LMFFMovieFileOutputFormat movieFormat() const { return movieFormat_.get(); }
    void setMovieFormat(const LMFFMovieFileOutputFormat& format) { movieFormat_.set(format); }

    // Times in seconds of the movie's own time line, as single floats.
    bool startConverterMusic(const LMFFMovie::Ptr& movie, float leftTrimTime, float rightTrimTime,
        float fadeInTime, float fadeOutTime, const QString& exportPath);

    // Asked after every chunk read, with the movie read: words saying why its sound ran
    // out before its end, or empty. Words end the conversion, failed, with them. Unset,
    // sound that ends early is read as silence. Set between conversions.
    using SourceCheck = std::function<QString(const LMFFMovie& movie)>;
    void setSourceCheck(SourceCheck check) { sourceCheck_.set(std::move(check)); }

    // Whether the work this converter serves has been cancelled (an export's pieces, one
    // conversion after another): true ends the conversion as cancel() does, also when
    // the work was cancelled before the conversion began, which a cancel() of the
    // converter alone does not outlast. Set between conversions.
    using CancelCheck = std::function<bool()>;
    void setCancelCheck(CancelCheck check) { cancelCheck_.set(std::move(check)); }

    double progress() const { return progress_.load(); }
    // Sample frames written into the file by the last conversion (whole chunks; 0 when
    // it failed).
    int64_t framesWritten() const { return framesWritten_.load(); }
    void cancel();
    bool isCanceled() const { return cancel_.load(); }
    QString lastError() const { return lastError_.get(); }

private:
    // Whether the running conversion is cancelled, by cancel() or by the check; a
    // cancel the check tells of is kept as one (isCanceled).
    bool isStopped(const CancelCheck& check);

    fm::Guarded<LMFFMovieFileOutputFormat> movieFormat_;
    fm::Guarded<SourceCheck> sourceCheck_;
    fm::Guarded<CancelCheck> cancelCheck_;
    std::atomic<double> progress_ {0.0};
    std::atomic<int64_t> framesWritten_ {0};
    std::atomic<bool> cancel_ {false};
    // The movie being read, so that a cancel reaches its reads.
    fm::Guarded<LMFFMovie::Ptr> reading_;
    fm::Guarded<QString> lastError_;
};
