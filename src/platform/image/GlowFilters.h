#pragma once
// The glow filters of the registry: the picture blended with a blurred copy of itself.
// Both keep the input's extent and alpha.
//
// B is the picture blurred as "CIGaussianBlur" of σ = r does (GaussianBlurKernel), then
// divided by its own blurred alpha, so that the transparent surroundings do not darken
// the border: B is the average straight colour of the neighbourhood.
//
// "CIBloom": inputRadius r (10), inputIntensity i (0.5)
//     C' = 1 - (1 - C)(1 - i B)   (a screen blend: everything brightens, most where the
//     surroundings are bright, and highlights spread into their neighbourhood)
// "CIGloom": inputRadius r (10), inputIntensity i (0.5)
//     C' = C (1 - i + i B)        (a multiply blend: everything darkens, most where the
//     surroundings are dark, which dulls highlights; a flat grey g becomes
//     g (1 - i + i g))
// Intensity is clamped to 0..1; r <= 0 or i = 0 gives the input unchanged.
//
// Threads: the filter functions are pure; registration happens once, from the registry.

namespace fm {

class FilterRegistry;

void registerGlowFilters(FilterRegistry& registry);

} // namespace fm
