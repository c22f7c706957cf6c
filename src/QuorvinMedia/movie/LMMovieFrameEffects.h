#pragma once
// LMMovieFrameEffects: the hook through which a movie's frames become finished output
// pictures. The movie hands the hook the current frame as an effect-layer image and the
// frame's settings; the hook returns the picture of the output frame (y-up, extent
// (0, 0, outputSize)).
//
// The frame effect pipeline of the effects layer implements this interface in full
// (named effects, watermark, rendered text subtitles) and installs itself with
// LMMovieFrameImage::setFrameEffects(). Until it does, LMMovieFramePlacement is used:
// crop, display size, mirroring and rotation, zoom placement, colour controls, bitmap
// subtitles, on black.
//
// Threads: implementations are called from any decode queue or exporter thread at once
// and must not keep state between calls.

#include "QuorvinMedia/movie/LMMovieFrameSettings.h"
#include "platform/image/EffectImage.h"

class LMMovieFrameEffects {
public:
    virtual ~LMMovieFrameEffects() = default;
    // The finished output picture for `picture` (a null picture gives a null image).
    virtual fm::EffectImage applyEffectOnImage(
        const fm::EffectImage& picture, const LMMovieFrameSettings& settings) const = 0;
};
