#pragma once
// The lighting filters of the registry: a picture lit as a flat, matte surface lying in
// the plane z = 0 under a light placed above it, in the picture's own y-up coordinates.
//
// "CISpotLight": inputLightPosition P (400, 600, 150), inputLightPointsAt A (200, 200, 0),
//     inputBrightness b (3), inputConcentration k (0.1), inputColor K (white)
//     For the pixel centre p = (x, y, 0):  L = (P - p) / |P - p|  (towards the light),
//     S = (A - P) / |A - P|  (the spot's axis),
//     spot = max(0, -L · S)^k   (cone fall-off: the larger k, the narrower the cone),
//     lambert = max(0, L_z)     (a surface facing straight up),
//     C' = C K b spot lambert   per channel, clamped to 0..1; alpha is kept.
//     So the pixel under the spot's axis is brightest and the light fades away from it.
//     A light at the point it aims at has no direction and lights nothing.
//
// Threads: the filter functions are pure; registration happens once, from the registry.

namespace fm {

class FilterRegistry;

void registerLightingFilters(FilterRegistry& registry);

} // namespace fm
