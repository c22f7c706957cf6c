#pragma once
// What the engine's converters share: the stepped fade of 1024-frame audio chunks, the
// refusal of an output that would overwrite one of the inputs, and the removal of a
// partial output.
//
// Threads: pure functions and file-system calls on the caller's thread.

#include "QuorvinMedia/movie/LMSegmentMovie.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>
#include <vector>

namespace lmconvert {

inline constexpr int kAudioChunkFrames = 1024;

// The gain of one audio chunk: in the fade-out (hasRead + fadeOut > total) it is
// (total − hasRead) / fadeOut; in the fade-in (fadeIn > hasRead) hasRead / fadeIn, which
// wins over the fade-out; below 0 or not a number it is 0. All counts are sample frames.
float chunkFadeGain(int64_t hasRead, int64_t total, int64_t fadeIn, int64_t fadeOut);
// Multiplies every sample by the gain, unless the gain is 0.99 or more.
void applyChunkGain(std::span<float> samples, float gain);

// The files the segments read (the sources of their movies' medias and subtitle files).
QStringList inputPathsOf(const std::vector<LMSegmentMovie::Ptr>& segments);
// Why writing to `output` would destroy an input (the same file: device and inode,
// whatever the path's spelling), or an empty string when it would not.
QString outputOverwritesInput(const QString& output, const QStringList& inputs);

} // namespace lmconvert
