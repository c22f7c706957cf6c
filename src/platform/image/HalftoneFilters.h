#pragma once
// The halftone filters of the registry: a picture redrawn as a printer's screen of
// black and white, in the picture's own y-up coordinates.
//
// "CILineScreen": inputCenter c (150, 150), inputAngle θ (0, radians), inputWidth w (6),
//     inputSharpness s (0.7)
//     Lines run along the direction (cos θ, sin θ) through c, w pixels apart. For the
//     pixel centre p:  d = ((p - c) · (-sin θ, cos θ)) / w  (lines crossed from c),
//     threshold g = 0.5 + 0.5 cos(2π d)  (1 on a line's axis, 0 half-way between),
//     L = 0.2125 R + 0.7154 G + 0.0721 B  (straight colour),
//     V = clamp((L - g) / max(1 - s, 1/255) + 0.5, 0, 1),  C' = (V, V, V); alpha kept.
//     s = 1 gives hard black and white stripes whose thickness follows the luma; lower
//     sharpness softens them into grey ramps. A width below one pixel is taken as one.
//
// Threads: the filter functions are pure; registration happens once, from the registry.

namespace fm {

class FilterRegistry;

void registerHalftoneFilters(FilterRegistry& registry);

} // namespace fm
