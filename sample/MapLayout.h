// The layout of the sample maps as plain data: which panel image each cell shows, each block's
// PixelHeight and, for a few blocks, a panel image list of their own. SampleGame turns it into
// map files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sample/MapArt.h"

namespace pellomir {

inline constexpr int32_t CellsPerBlock = 13;

// One panel image: type 3 for a ground diamond, type 4 for a tall prop over its ground.
struct PanelArt {
    uint8_t type = 3;
    uint16_t id = 0;
    PlacedPicture art;
};

struct SampleMap {
    int32_t width = 0, height = 0;
    int32_t blocksX = 0, blocksY = 0;
    std::vector<uint32_t> panelIds;        // [v * width + u], 0 for an empty cell
    std::vector<uint16_t> pixelHeights;    // [by * blocksX + bx]
    std::vector<int32_t> ownList;          // [by * blocksX + bx]: -1 for the shared list, else an index into ownLists
    std::vector<std::vector<PanelArt>> ownLists;
};

// What a map looks like: its size, seed and the features it gets.
struct MapStyle {
    int32_t width, height;
    uint64_t seed;
    double water = 0.28;      // noise level below which lakes form
    double forest = 0.6;      // noise level above which woods grow
    bool river = false;
    int roads = 1;
    int plazas = 0;           // blocks with their own panel list
    int32_t firstPlazaX = -1; // block of the first plaza, -1 for a random one
    int32_t firstPlazaY = -1;
    int walls = 0;            // walled yards
    int pits = 0;             // patches of empty cells
    bool paved = false;       // a town: cobbled ground instead of meadows
};

// The panel images every map carries in its shared list (ids are stable across maps).
const std::vector<PanelArt>& SharedPanels();

SampleMap LayOutMap(const MapStyle& style);

}  // namespace pellomir
