#pragma once
// Inputs for the movie writer tests: output formats, generated pictures and tones.

#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace outtest {

// The default output format with the given picture size and frame rate.
inline LMFFMovieFileOutputFormat movieFormat(int width, int height, int framerate, int frameTime = 1)
{
    LMFFMovieFileOutputFormat f = lm_get_default_movie_file_ouput_format();
    f.width = width;
    f.height = height;
    f.framerate = framerate;
    f.frameTime = frameTime;
    f.video_bitrate = 2000000;
    return f;
}

// An output with a video encoder (and an audio one) open and the file started; null,
// with a test failure that says why, when a step fails.
inline std::unique_ptr<LMFFMovieFileOutput> startedOutput(
    const QString& path, const LMFFMovieFileOutputFormat& format, bool withAudio)
{
    auto out = std::make_unique<LMFFMovieFileOutput>(path);
    out->setMovieFormat(format);
    out->openVideo();
    if (withAudio) {
        out->openAudio();
    }
    if (!out->isVideoOpen() || (withAudio && !out->isAudioOpen()) || !out->startOutput()) {
        ADD_FAILURE() << path.toStdString() << " did not start: " << out->lastError().toStdString();
        return nullptr;
    }
    return out;
}

inline QImage solidFrame(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// Interleaved float samples of a sine on every channel, from sample `first` on.
inline std::vector<float> sine(
    int frames, int channels, int rate, double hz, float amplitude, int64_t first = 0)
{
    std::vector<float> out(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i) {
        const float v = amplitude * float(std::sin(2 * std::numbers::pi * hz * double(first + i) / rate));
        for (int c = 0; c < channels; ++c) {
            out[size_t(i) * size_t(channels) + size_t(c)] = v;
        }
    }
    return out;
}

inline bool writeFloats(LMFFMovieFileOutput& out, const std::vector<float>& samples)
{
    return out.writeAudioData(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * sizeof(float)));
}

} // namespace outtest
