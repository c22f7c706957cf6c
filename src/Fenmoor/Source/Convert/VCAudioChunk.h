#pragma once
// The audio chunk of the export: 1024 sample frames read from a movie's decoding half
// with the source's fade-in and fade-out applied. The video converter and the music
// converter both read their sound through readMovie, so the two fade the same way.
//
// The gain is one value per chunk, so fades move in steps of 1024 sample frames: the
// fade-out gain is (total − read) / fadeOut once the chunk reaches into the fade-out,
// then the fade-in gain read / fadeIn wins where the chunk still lies in the fade-in;
// below 0 or not a number counts as 0, and gains of 0.99 and above leave the samples
// as they are. All counts are sample frames.
//
// Threads: pure functions; the caller's thread.

#include "Fenmoor/Source/Convert/VCMovieSource.h"

#include <cstdint>
#include <span>

namespace vc {

inline constexpr int kAudioChunkFrames = 1024;

float chunkFadeGain(int64_t hasRead, int64_t total, int64_t fadeIn, int64_t fadeOut);

// Multiplies every sample by the gain unless it is 0.99 or more.
void applyChunkGain(std::span<float> samples, float gain);

// Reads `frame` sample frames of stream 0 into `sample` and fades them. False when the
// movie is missing or reads nothing; the buffer is then silenced, because the caller
// writes it anyway and one buffer serves every chunk: left alone it would repeat the
// previous source's last chunk for as long as a silent source lasts.
bool readMovie(VCMovieSource::Decoding* m, std::span<float> sample, int frame, int64_t hasRead, int64_t total,
    int64_t fadeIn, int64_t fadeOut);

} // namespace vc
