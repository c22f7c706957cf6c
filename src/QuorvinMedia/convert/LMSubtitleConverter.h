#pragma once
// LMSubtitleConverter: the text subtitles of a segment into a subtitle file: ".srt"
// SubRip, ".ass" and ".ssa" with the source's style header, anything else a movie text
// track (".mp4", ".mov", ".m4v"). Cues keep their times; those before the segment's
// start are skipped and the first one after its stop ends the file. Only the first
// segment is converted.
//
// Threads: the conversion runs on the caller's thread; cancel(), progress() and
// convertingTime() may be called from any other.
// Ownership: the converter reads the subtitles through its own reader of the segment's
// file, so the segment's movie keeps its place.
// Failure: convertSubtitles returns false, with lastError(), when the segment has no
// subtitle stream, the output is one of the inputs (refused before anything is deleted),
// cannot be opened, started or written, and when cancelled; then no file is left.

#include "QuorvinMedia/movie/LMSegmentMovie.h"
#include "platform/foundation/Guarded.h"

#include <QString>

#include <atomic>
#include <vector>

class LMSubtitleConverter {
public:
    // The subtitle codec for the output's extension (case-insensitive).
    static int codecForPath(const QString& path);

    bool convertSubtitles(const std::vector<LMSegmentMovie::Ptr>& segments, const QString& path);

    double progress() const;
    double convertingTime() const { return lm_ff_time_to_double(converting_time.load()); }
    void cancel() { is_cancelled.store(true); }
    QString lastError() const { return lastError_.get(); }

private:
    std::atomic<fftime> total_time {0};
    std::atomic<fftime> converting_time {0};
    std::atomic<bool> is_cancelled {false};
    fm::Guarded<QString> lastError_;
};
