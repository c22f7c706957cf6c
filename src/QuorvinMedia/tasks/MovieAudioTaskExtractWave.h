#pragma once
// MovieAudioTaskExtractWave: the peak levels of a media file's sound (as
// LMSamplePointTask makes them) computed by the helper program Wendrill:
//
//     Wendrill <media> <result file> [<stream>-<stream>-...]
//
// The result file is made exclusively (QTemporaryFile, "MovieAudioExtract-Wendrill-"
// and a random part) in the private temporary root before the helper starts; the
// helper writes a property list there whose key "sample" holds the points. While it
// works it reports on its stdout, one line at a time, "progress <fraction>"; those
// lines move progress(). The file is removed whatever happens.
//
// Threads: samplePointsFromPath blocks its caller; cancel(), progress() and isFinished()
// may be called from any thread meanwhile. A new request cancels one still running.
// Failure: null (std::nullopt) when the helper is missing, fails, crashes, is cancelled
// or leaves no "sample"; logged, never thrown.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

class MovieAudioTaskExtractWave {
public:
    static constexpr const char* kProgramName = "Wendrill";
    static constexpr const char* kTempPrefix = "MovieAudioExtract-Wendrill";

    std::optional<QByteArray> samplePointsFromPath(const QString& path);
    std::optional<QByteArray> samplePointsFromPath(
        const QString& path, const std::optional<std::vector<int>>& medias);

    // Kills the running helper; its request answers null.
    void cancel();
    bool isFinished() const { return running_.load() == 0; }
    double progress() const { return progress_.load(); }
    void setProgress(double p) { progress_.store(p); }

private:
    std::atomic<double> progress_ {0.0};
    std::atomic<int> running_ {0};
    std::mutex requestMutex_; // guards cancel_ (the flag of the request running now)
    std::shared_ptr<std::atomic<bool>> cancel_;
};
