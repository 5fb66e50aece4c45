// Writes a TD2m back into the D2M byte stream the loader reads (the sample game, tests and
// benchmarks build maps in memory and store them with this).
#pragma once

#include <cstdint>
#include <vector>

#include "formats/D2m.h"

namespace pellomir {

// Header, shared images, the block grid (block rows outer) and the trailer. Counts are written
// from the arrays held, Width and Height as they stand; the grid written is BlocksX x BlocksY
// blocks of Plans (SetSize keeps the three in step). Each image is written in the layout of its
// Type; an image of any other type is written as its type byte alone, which no loader gets past.
std::vector<uint8_t> WriteD2m(const TD2m& map);

}  // namespace pellomir
