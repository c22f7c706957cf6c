#pragma once
// LMSamplePointTask: the peak levels of a movie's sound, computed in this process: one
// 32-bit float per time slot of 1 / sample_point_per_second seconds (100 a second by
// default), each the largest absolute sample of both channels in its slot. The movie
// is read from its start in blocks of 1024 frames at 44100 Hz, and the last block is
// read whole: at 100 points a second the slot is 441 frames, and a point is appended at
// each frame index ⌊k × 441⌋ (k = 1, 2, ...), so the first one covers frames 0 to 441.
//
// Threads: a computation runs on the caller's thread; progress() and cancel() may be
// called from any thread while it runs (atomics).
// Ownership: the result is the caller's.
// Failure: null (std::nullopt) for a missing or unreadable file, a movie without sound,
// one longer than 10 hours, or a computation cancelled; an empty result for a duration
// of 0.

#include "QuorvinMedia/core/lm_time.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class LMFFMovie;

class LMSamplePointTask {
public:
    // The longest movie measured: 10 hours.
    static constexpr fftime kMaxDuration = 36000LL * 1000000LL;

    LMSamplePointTask() = default;

    // Opens the file as a movie (only the given streams when a list is given).
    std::optional<QByteArray> samplePointsFromPath(
        const QString& path, const std::optional<std::vector<int>>& medias = std::nullopt);
    std::optional<QByteArray> samplePointsFromMovie(const std::shared_ptr<LMFFMovie>& movie);
    // The movie is set up for reading (video off, export mode) and moved to `start`.
    std::optional<QByteArray> samplePointsFromMovie(
        const std::shared_ptr<LMFFMovie>& movie, fftime start, fftime duration);

    double progress() const { return task_progress.load(); }
    void cancel() { is_cancelled.store(true); }
    bool isCancelled() const { return is_cancelled.load(); }
    int32_t sample_point_per_second() const { return sample_point_per_second_.load(); }
    // Values below 1 count as 1.
    void setSample_point_per_second(int32_t n) { sample_point_per_second_.store(n); }

    // The points of a result.
    static std::vector<float> pointsOf(const QByteArray& result);

private:
    std::atomic<double> task_progress {0.0};
    std::atomic<bool> is_cancelled {false};
    std::atomic<int32_t> sample_point_per_second_ {100};
};
