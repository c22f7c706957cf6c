#pragma once
// LMMusicConverter: the sound of segment movies, one after another, into one audio file
// (the extension picks the container; AAC 192 kb/s, 44100 Hz stereo by default). Each
// segment is read from its start in 1024-frame chunks through its own audio processing
// (fades and ramps); its last chunk may reach up to 1023 frames past its end.
//
// Threads: the conversion runs on the caller's thread; cancel(), progress() and
// convertingTime() may be called from any other.
// Ownership: the segments are shared for the call.
// Failure: convertAudios returns false, with lastError(), when the output is one of the
// inputs (refused before anything is deleted), cannot be opened or started, or cannot
// be written (a full disk), and when cancelled; then no file is left at the path.

#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/movie/LMSegmentMovie.h"
#include "platform/foundation/Guarded.h"

#include <QString>

#include <atomic>
#include <vector>

class LMMusicConverter {
public:
    LMMusicConverter();

    static LMFFMovieFileOutputFormat defaultFormat();
    LMFFMovieFileOutputFormat movieFormat() const { return movieFormat_.get(); }
    void setMovieFormat(const LMFFMovieFileOutputFormat& format) { movieFormat_.set(format); }

    // The segment of the movie between the two trims (seconds, single precision as the
    // callers hold them) with its fades.
    static LMSegmentMovie::Ptr segmentFor(
        const LMFFMovie::Ptr& movie, float leftTrim, float rightTrim, float fadeIn, float fadeOut);
    bool startConverterMusic(const LMFFMovie::Ptr& movie, float leftTrim, float rightTrim, float fadeIn,
        float fadeOut, const QString& exportPath);
    bool convertAudios(const std::vector<LMSegmentMovie::Ptr>& segments, const QString& path);

    double progress() const;
    double convertingTime() const { return lm_ff_time_to_double(converting_time.load()); }
    fftime total_time() const { return total_time_.load(); }
    void cancel() { is_cancelled.store(true); }
    QString lastError() const { return lastError_.get(); }

private:
    fm::Guarded<LMFFMovieFileOutputFormat> movieFormat_;
    std::atomic<fftime> total_time_ {0};
    std::atomic<fftime> converting_time {0};
    std::atomic<bool> is_cancelled {false};
    fm::Guarded<QString> lastError_;
};
