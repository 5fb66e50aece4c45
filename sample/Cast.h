// The people of the sample game: the eight player characters with their archives, data types
// and palettes, and the varied crowds of the NPC archives.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sample/Palette.h"
#include "sample/PortraitArt.h"

namespace pellomir {

struct PlayerCharacter {
    int32_t archiveNumber;   // the file is "%.4d.dtx.zip"
    uint8_t dataType;        // 0 palettised runs, 1 16-bit runs, 2 atlas with alpha
    int32_t width, height;   // portrait size
    int32_t imageCount;
    Person person;
    std::array<uint32_t, 16> colours;  // ramp colours, see PersonRamps
};

const std::vector<PlayerCharacter>& PlayerCharacters();

// NPC archives: one shared palette, 25 people each, with a theme per archive.
struct NpcArchive {
    int32_t archiveNumber;
    int32_t theme;
};
inline constexpr int32_t NpcImagesPerArchive = 25;
inline constexpr int32_t NpcWidth = 180, NpcHeight = 246;
const std::vector<NpcArchive>& NpcArchives();
const std::array<uint32_t, 16>& NpcColours();

// The person and expression of NPC portrait `image` of archive `archive` (fixed seeds).
Person NpcPerson(const NpcArchive& archive, int32_t image, Expression& expression);

}  // namespace pellomir
