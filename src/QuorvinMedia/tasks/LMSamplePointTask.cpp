/*
 * Measures the loudness outline of a movie's sound by reading it block by block and keeping the
 * largest sample of each time slot. The path version opens a movie and the others end in the one
 * that takes a start and duration, where the work is done. Progress and cancel pass through
 * atomics. No method clears the cancel flag, so a cancelled object gives null from then on.
 */
#include "QuorvinMedia/tasks/LMSamplePointTask.h"

#include "QuorvinMedia/movie/LMFFMovie.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kBlockFrames = 1024;

} // namespace

std::optional<QByteArray> LMSamplePointTask::samplePointsFromPath(
    const QString& path, const std::optional<std::vector<int>>& medias)
{
    auto source = LMMediaSource::mediaWithPath(path);
    if (!source) {
        return std::nullopt;
    }
    std::optional<std::set<int>> streams;
    if (medias) {
        streams = std::set<int>(medias->begin(), medias->end());
    }
    auto movie = LMFFMovie::create();
    movie->openMedias(source->createMediasWithStreams(streams));
    return samplePointsFromMovie(movie);
}

std::optional<QByteArray> LMSamplePointTask::samplePointsFromMovie(const std::shared_ptr<LMFFMovie>& movie)
{
    if (!movie) {
        return std::nullopt;
    }
    return samplePointsFromMovie(movie, 0, movie->duration());
}

std::optional<QByteArray> LMSamplePointTask::samplePointsFromMovie(
    const std::shared_ptr<LMFFMovie>& movie, fftime start, fftime duration)
{
    if (!movie || !movie->hasAudio() || duration > kMaxDuration) {
        return std::nullopt;
    }
    const int rate = LMFFMovie::defaultOutputFormat().sample_rate;
    const auto total = static_cast<int64_t>(static_cast<double>(rate) * lm_ff_time_to_double(duration));

    // These settings and the new position stay on the movie after the call, so it should not be
    // playing elsewhere meanwhile.
    movie->setDisableVideo(true);
    movie->setExportMovie(true);
    movie->setCurrentTime(start);
    movie->flushOperation();

    std::vector<float> block(static_cast<size_t>(kBlockFrames) * 2);
    std::vector<float> points;
    float peak = 0.0f;
    if (total < 1) {
        return is_cancelled.load() ? std::nullopt : std::optional<QByteArray>(QByteArray(""));
    }
    // Kept as a fraction so that rounding does not add up: at 44100 Hz, 1000 points a second give
    // 44.1 frames, and points fall at 44, 88 and 132.
    const double slot = static_cast<double>(rate) / std::max(1, sample_point_per_second_.load());
    // Room for the whole last block: 2 s at 44100 Hz are 87 blocks or 89088 frames, which give 202
    // points at 441 frames each.
    points.reserve(static_cast<size_t>(static_cast<double>(total) / slot) + 2);
    int64_t done = 0;
    // The frame index at which the next point is appended.
    auto nextPointAt = [&] { return static_cast<int64_t>(std::floor((points.size() + 1) * slot)); };
    int64_t next = nextPointAt();
    while (!is_cancelled.load()) {
        // When the movie gives no more samples, the points gathered so far are still returned;
        // only a cancel discards them.
        if (!movie->readSample(block, 0, kBlockFrames)) {
            break;
        }
        for (int i = 0; i < kBlockFrames; ++i) {
            peak = std::max({peak, std::fabs(block[2 * static_cast<size_t>(i)]),
                std::fabs(block[2 * static_cast<size_t>(i) + 1])});
            if (done + i == next) {
                points.push_back(peak);
                peak = 0.0f;
                next = nextPointAt();
            }
        }
        done += kBlockFrames;
        task_progress.store(static_cast<double>(done) / static_cast<double>(std::max<int64_t>(total, rate)));
        if (done >= total) {
            break;
        }
    }
    if (is_cancelled.load()) {
        return std::nullopt;
    }
    QByteArray result(
        reinterpret_cast<const char*>(points.data()), static_cast<qsizetype>(points.size() * sizeof(float)));
    return result;
}

std::vector<float> LMSamplePointTask::pointsOf(const QByteArray& result)
{
    // Copied because the bytes need not be aligned for float; bytes after the last whole float are
    // ignored.
    std::vector<float> points(static_cast<size_t>(result.size()) / sizeof(float));
    std::memcpy(points.data(), result.constData(), points.size() * sizeof(float));
    return points;
}
