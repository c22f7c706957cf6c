#pragma once
// The filters that named video effects need beyond the colour, spatial and compositing
// filters: lighting, halftone, pixellate, glow and the alpha filter, each family in its
// own file with its formulas. One call registers them all, from the registry.
//
// Threads: registration happens once, from the registry's constructor.

namespace fm {

class FilterRegistry;

void registerNamedEffectFilters(FilterRegistry& registry);

} // namespace fm
