#pragma once
// The pixellating filters of the registry, in the picture's own y-up coordinates.
//
// "CIHexagonalPixellate": inputCenter c (150, 150), inputScale s (8)
//     The plane is tiled by regular hexagons whose centres form the triangular lattice
//     c + i (s, 0) + j (s/2, s √3/2) (neighbouring centres s apart, so a cell is s wide
//     across its flat sides and covers s² √3/2 pixels). Every pixel takes the colour of
//     the input pixel under the centre of its cell (the nearest lattice point); a centre
//     outside the picture takes the nearest pixel inside it, so the border cells are not
//     cut out. Alpha comes with the colour; the extent is kept. s below 1 gives the input
//     unchanged.
//
// Threads: the filter functions are pure; registration happens once, from the registry.

namespace fm {

class FilterRegistry;

void registerPixellateFilters(FilterRegistry& registry);

} // namespace fm
