#pragma once
// AFMovieGenerator: writes an H.264 QuickTime movie (codec "avc1") through the engine's
// movie writer. It keeps `lastTime`, the sum of every duration appended so far, in
// 64-bit nanoseconds; each frame starts where the one before it ended, the first at 0,
// and lasts until `lastTime`, both taken in ticks of the movie's time base, so the
// movie's length follows the sum of the durations exactly. Every frame is written:
// the encoder takes each one before the append returns.
//
// Threads and failure: see MovieGeneratorWriter.

#include "QuorvinARecord/movie/MovieGeneratorWriter.h"

#include <atomic>
#include <cstdint>
#include <memory>

class LMFFMovieFileOutput;

class AFMovieGenerator : public MovieGeneratorWriter {
public:
    static constexpr int kTimeBase = 6000;

    AFMovieGenerator();
    ~AFMovieGenerator() override;

    // `type` is ignored: the movie is always H.264.
    bool startImageMovieGenerator(QSize size, const QString& path, const QString& type) override;
    QImage createImageBuffer() override;
    bool appendImageBuffer(const QImage& buffer, MediaTime duration) override;
    bool stopMovieGenerator() override;
    QString lastError() const override { return error_; }
    void setVideoPreset(const QString& preset) override { preset_ = preset; }

    int64_t lastTime() const { return lastTime_.load(); }
    // "%c%c%c%c" of a four-character code, most significant byte first.
    static QString stringFromVideoCodec(uint32_t code);

private:
    std::unique_ptr<LMFFMovieFileOutput> _writer;
    std::atomic<int64_t> lastTime_ {0}; // nanoseconds
    QString preset_;
    QString error_;
};
