/*
 * Interpolates a gain linearly between two volumes across a span of movie time.
 */
#include "QuorvinMedia/movie/LMSegmentMovieFade.h"

LMSegmentMovieFade::LMSegmentMovieFade(
    fftime fadeStart, fftime fadeStop, double volumeStart, double volumeStop)
    : fadeStart_(fadeStart)
    , fadeStop_(fadeStop)
    , volumeStart_(volumeStart)
    , volumeStop_(volumeStop)
{ }

float LMSegmentMovieFade::audioVolumeAtTime(fftime t) const
{
    const fftime start = fadeStart();
    const fftime stop = fadeStop();
    // When stop is not after start, every t returns here, so the division below never meets a zero
    // span.
    if (t < start || t >= stop) {
        return 1.0f;
    }
    const float p = static_cast<float>(static_cast<double>(t - start) / static_cast<double>(stop - start));
    const double v0 = volumeStart();
    return static_cast<float>(v0 + p * (volumeStop() - v0));
}
