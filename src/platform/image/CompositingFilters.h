#pragma once
// The filters of the registry that place, cut and combine pictures; each is a named
// form of an EffectImage operation, so filter chains and direct calls agree.
//
// "CIConstantColorGenerator": inputColor K (opaque black)
//     everywhere K; infinite extent
// "CISourceOverCompositing": inputImage F, inputBackgroundImage G (premultiplied)
//     F + G (1 - αF);  extent F ∪ G
// "CISourceInCompositing": inputImage F, inputBackgroundImage G
//     F αG;  extent F ∩ G
// "AlphaMultiply": inputImage F, inputAlpha a (1), clamped to 0..1
//     F a  (all four premultiplied channels)
// "CICrop": inputRectangle R (infinite)
//     F inside R, transparent outside;  extent F ∩ R
// "CIAffineTransform": inputTransform T (identity)
//     F(p) moved to p T;  extent the bounding box of T applied to F's extent
//
// Threads: the filter functions are pure; registration happens once, from the registry.

namespace fm {

class FilterRegistry;

void registerCompositingFilters(FilterRegistry& registry);

} // namespace fm
