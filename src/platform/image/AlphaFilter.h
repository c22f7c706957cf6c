#pragma once
// "VEAlphaFilter": every premultiplied channel of every pixel times a constant.
//
//     inputImage F, alpha a (1):  (r, g, b, α)' = a (r, g, b, α)
//
// For 0 <= a <= 1 this fades the picture to a times its opacity. Above 1 the result is
// clamped per channel, alpha to 1 and each colour channel to the new alpha, so it stays
// a valid premultiplied pixel; below 0 the picture is transparent. The extent is kept.
// Registered with the display name "VEAlphaFilter" and the categories colour
// adjustment, video, still image, interlaced and non-square pixels (FilterAttributes).
//
// Threads: the filter function is pure; registration happens once, from the registry.

namespace fm {

class FilterRegistry;

void registerAlphaFilter(FilterRegistry& registry);

} // namespace fm
