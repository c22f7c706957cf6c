#pragma once
// EngineFrameWriter: what the two frame writers share: the engine's movie writer, made
// and started from a format record, frames written with a tick count, the finish, the
// preset and the last error.
//
// Threads and failure: see MovieGeneratorWriter. A failed start logs the engine's
// reason, drops the writer and removes a file the attempt created or emptied; a file
// it never touched stays.

#include "QuorvinARecord/movie/MovieGeneratorWriter.h"
#include "platform/foundation/Guarded.h"

#include <cstdint>
#include <memory>

class LMFFMovieFileOutput;
struct LMFFMovieFileOutputFormat;

class EngineFrameWriter : public MovieGeneratorWriter {
public:
    EngineFrameWriter();
    ~EngineFrameWriter() override;

    QImage createImageBuffer() override;
    bool stopMovieGenerator() override;
    QString lastError() const override { return error_; }
    void setVideoPreset(const QString& preset) override { preset_ = preset; }

protected:
    bool startMovie(const QString& path, const LMFFMovieFileOutputFormat& format);
    // The engine writer's time base; 0 before a start.
    int timeBase() const;
    // One frame lasting `ticks` of the time base (clamped to what the engine takes).
    bool writeFrame(const QImage& buffer, int64_t ticks);

private:
    std::unique_ptr<LMFFMovieFileOutput> movie_;
    // Read by the capture thread for new buffers while the encoding queue writes.
    fm::Guarded<QSize> frameSize_;
    QString preset_;
    QString error_;
};
