#pragma once
// GeneralMovieGeneratorInternal: writes frames through the engine's movie writer with
// any video codec the engine knows by name, at 200 000 000 bit/s and a time base of
// 6000 ticks per second. A frame's duration is cut to whole ticks and the fraction left
// over is carried to the next frame, so the error never grows past one tick.
//
// Threads and failure: see MovieGeneratorWriter.

#include "QuorvinARecord/movie/EngineFrameWriter.h"

class GeneralMovieGeneratorInternal : public EngineFrameWriter {
public:
    static constexpr int kTimeBase = 6000;
    static constexpr int kBitRate = 200000000;

    // `type` is the engine's codec name ("mpeg4", "h264", ...); an unknown name gives
    // codec 0, which a QuickTime or Matroska container takes as H.264.
    bool startImageMovieGenerator(QSize size, const QString& path, const QString& type) override;
    bool appendImageBuffer(const QImage& buffer, MediaTime duration) override;

    // The whole ticks of time base `timeBase` that a frame of `duration` lasts, with
    // `durationUnused` (seconds not yet written) carried in and out.
    static int64_t nextFrameTicks(double& durationUnused, MediaTime duration, int timeBase);

private:
    double _durationUnused = 0;
};
