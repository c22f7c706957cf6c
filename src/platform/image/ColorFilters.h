#pragma once
// The colour filters of the registry. Each works on straight colour C = (R, G, B) in
// 0..1 of every pixel, leaves alpha alone, and clamps its result to 0..1. Luma is
// L = 0.2125 R + 0.7154 G + 0.0721 B. Parameters at their neutral values give back the
// input image itself (no work at render time). The linear ones run as one colour matrix
// (ColorMatrixKernel), monochrome as a tone table over luma (LumaToneKernel).
//
// "CIColorControls": inputSaturation s (1), inputBrightness b (0), inputContrast c (1)
//     C1 = L + s (C - L);  C2 = C1 + b;  C' = (C2 - 0.5) c + 0.5
// "CIHueAdjust": inputAngle θ in radians (0); a rotation about the grey axis
//     k = (1, 1, 1) / √3:  C' = C cos θ + (k × C) sin θ + k (k · C)(1 - cos θ)
//     (θ = 2π/3 turns red into green; greys stay.)
// "CIExposureAdjust": inputEV (0.5)
//     C' = C · 2^EV
// "CIColorInvert":
//     C' = 1 - C
// "CIColorMonochrome": inputColor M (0.6, 0.45, 0.3), inputIntensity i (1)
//     T = 2 L M where L < 0.5, else 1 - 2 (1 - L)(1 - M)  (per channel: black stays
//     black, white stays white, mid grey becomes M);  C' = C + i (T - C)
// "CISepiaTone": inputIntensity i (1)
//     S = (0.393 R + 0.769 G + 0.189 B,  0.349 R + 0.686 G + 0.168 B,
//          0.272 R + 0.534 G + 0.131 B);  C' = C + i (S - C)
//
// Threads: the filter functions are pure; registration happens once, from the registry.

namespace fm {

class FilterRegistry;

void registerColorFilters(FilterRegistry& registry);

} // namespace fm
