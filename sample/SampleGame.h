// The procedural sample game: a complete small game folder (data file, maps, portrait and
// frame archives, a scenario script) that a newcomer opens first and that the benchmarks load.
#pragma once

#include <string>

namespace pellomir {

// Writes `folder` with Orlavane.dat, Map/, TEX/ and script.txt, creating the folders as needed.
// The same call always writes the same bytes. Raises Error when something cannot be written.
void WriteSampleGame(const std::string& folder);

}  // namespace pellomir
