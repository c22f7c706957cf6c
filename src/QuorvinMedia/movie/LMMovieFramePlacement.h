#pragma once
// LMMovieFramePlacement: the frame hook a movie uses while no effect pipeline is
// installed. It crops the picture, stretches it to its display size, mirrors and rotates
// it about its centre, places it in the output frame by zoom type, applies the colour
// controls, lays the bitmap subtitle over it and fills the rest with black. Named
// effects, watermarks and text subtitles are left to the effects layer.
//
// Threads: stateless; any thread. Failure: a null picture gives a null image, an empty
// output size an empty picture, an unknown zoom type a black frame.

#include "QuorvinMedia/movie/LMMovieFrameEffects.h"

class LMMovieFramePlacement : public LMMovieFrameEffects {
public:
    fm::EffectImage applyEffectOnImage(
        const fm::EffectImage& picture, const LMMovieFrameSettings& settings) const override;

    // The picture centred and scaled into the zoom type's rectangle of `rect`.
    static fm::EffectImage image(const fm::EffectImage& picture, int32_t zoomType, const QRectF& rect);
    // a's size fitted inside r (aspect kept, centred); panscan fits r's width.
    static QRectF scaleRect(const QRectF& a, const QRectF& r);
    static QRectF scaleRectPanscan(const QRectF& a, const QRectF& r);
    // Colour controls, hue and sharpness, each only when away from its neutral value.
    static fm::EffectImage applyColorFilters(const fm::EffectImage& picture, const LMMovieFrameSettings& s);
};
