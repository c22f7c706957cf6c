/*
 * Reads one chunk of sound and either scales it by a single fade gain or silences it; the gain
 * arithmetic itself is lmconvert's.
 */
#include "Fenmoor/Source/Convert/VCAudioChunk.h"

#include "QuorvinMedia/convert/LMConvertSupport.h"

#include <algorithm>

namespace vc {

float chunkFadeGain(int64_t hasRead, int64_t total, int64_t fadeIn, int64_t fadeOut)
{
    return lmconvert::chunkFadeGain(hasRead, total, fadeIn, fadeOut);
}

void applyChunkGain(std::span<float> samples, float gain)
{
    lmconvert::applyChunkGain(samples, gain);
}

bool readMovie(VCMovieSource::Decoding* m, std::span<float> sample, int frame, int64_t hasRead, int64_t total,
    int64_t fadeIn, int64_t fadeOut)
{
    if (!m || !m->readSample(sample, 0, frame)) {
        std::fill(sample.begin(), sample.end(), 0.0f);
        return false;
    }
    // hasRead comes by value and is not advanced here: the caller must count the frames.
    applyChunkGain(sample, chunkFadeGain(hasRead, total, fadeIn, fadeOut));
    return true;
}

} // namespace vc
