#pragma once
// The filters of the registry that look at neighbouring pixels.
//
// "CIGaussianBlur": inputRadius r (10), the standard deviation in pixels
//     C'(p) = Σ_q C(q) g(p - q),  g the normalised Gaussian of σ = r (three box passes,
//     see GaussianBlurKernel); transparent outside the input, so the extent grows by
//     about 3r on each side and edges fade out. r <= 0 gives the input unchanged.
// "CISharpenLuminance": inputSharpness s (0.4)
//     C' = C + s (Y - B),  Y the pixel's luma, B its 3 x 3 smoothed luma (see
//     SharpenLuminanceKernel); alpha and extent unchanged. s = 0 gives the input.
//
// Threads: the filter functions are pure; registration happens once, from the registry.

namespace fm {

class FilterRegistry;

void registerSpatialFilters(FilterRegistry& registry);

} // namespace fm
