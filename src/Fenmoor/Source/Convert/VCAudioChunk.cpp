#include "Fenmoor/Source/Convert/VCAudioChunk.h"

#include <algorithm>
#include <cmath>

namespace vc {

float chunkFadeGain(int64_t hasRead, int64_t total, int64_t fadeIn, int64_t fadeOut)
{
    double g = 1.0;
    if (hasRead + fadeOut > total) {
        g = double(total - hasRead) / double(std::max<int64_t>(1, fadeOut));
    }
    if (fadeIn > hasRead) {
        g = double(hasRead) / double(std::max<int64_t>(1, fadeIn));
    }
    if (std::isnan(g)) {
        return 0.0f;
    }
    return float(std::max(g, 0.0));
}

void applyChunkGain(std::span<float> samples, float gain)
{
    if (gain >= 0.99f) {
        return;
    }
    for (float& s : samples) {
        s *= gain;
    }
}

bool readMovie(VCMovieSource::Decoding* m, std::span<float> sample, int frame, int64_t hasRead, int64_t total,
    int64_t fadeIn, int64_t fadeOut)
{
    if (!m || !m->readSample(sample, 0, frame)) {
        std::fill(sample.begin(), sample.end(), 0.0f);
        return false;
    }
    applyChunkGain(sample, chunkFadeGain(hasRead, total, fadeIn, fadeOut));
    return true;
}

} // namespace vc
