#pragma once
// AFMovieGenerator: writes an H.264 QuickTime movie (codec "avc1") through the engine's
// movie writer. It keeps `lastTime`, the sum of every duration appended so far, in
// 64-bit nanoseconds; each frame starts where the one before it ended, the first at 0,
// and lasts until `lastTime`, both taken in ticks of the movie's time base, so the
// movie's length follows the sum of the durations exactly. Every frame is written:
// the encoder takes each one before the append returns.
//
// Threads and failure: see MovieGeneratorWriter.

#include "QuorvinARecord/movie/EngineFrameWriter.h"

#include <atomic>
#include <cstdint>

class AFMovieGenerator : public EngineFrameWriter {
public:
    static constexpr int kTimeBase = 6000;

    // `type` is ignored: the movie is always H.264. A file at the path is removed first.
    bool startImageMovieGenerator(QSize size, const QString& path, const QString& type) override;
    bool appendImageBuffer(const QImage& buffer, MediaTime duration) override;

    int64_t lastTime() const { return lastTime_.load(); }
    // "%c%c%c%c" of a four-character code, most significant byte first.
    static QString stringFromVideoCodec(uint32_t code);

private:
    std::atomic<int64_t> lastTime_ {0}; // nanoseconds
};
