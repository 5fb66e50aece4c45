// Procedural map art for the sample game: ground tiles (diamonds 96 x 48 around the cell's
// anchor) and tall props (trees, houses, rocks, walls) standing on a cell, all painted in the
// one map palette.
#pragma once

#include <cstdint>
#include <vector>

#include "sample/Canvas.h"
#include "sample/Palette.h"

namespace pellomir {

// The cell's anchor is the centre of its diamond; the diamond covers x -48..47, y -24..23.
inline constexpr int32_t TileWidth = 96, TileHeight = 48;

// A picture placed relative to a cell's anchor: picture pixel (x, y) lies at (left + x, top + y).
// `shade` (same size as the picture, may be empty) marks where the prop darkens the ground below.
struct PlacedPicture {
    IndexCanvas picture;
    int32_t left = 0, top = 0;
    std::vector<uint8_t> shade;
};

enum class Ground : uint8_t { Grass, Dirt, Water, Stone, Sand, Cobble };
inline constexpr int GroundVariants = 3;

enum class Prop : uint8_t { Oak, Pine, Bush, Rock, Boulder, House, Cottage, WallU, WallV, WallCorner, Fountain, Lamp };
inline constexpr int PropCount = 12;

// Map palette ramps.
namespace ramp {
inline constexpr int Grass = 0, Foliage = 1, Dirt = 2, Sand = 3, Water = 4, Stone = 5, Wood = 6, RoofRed = 7, RoofSlate = 8,
                     Plaster = 9, Yellow = 10, Pink = 11, White = 12, Dark = 13, Cobble = 14, Deep = 15;
}

const RampPalette& MapPalette();

// True when the pixel at (x, y) of a 96 x 48 box belongs to the diamond: tiles of neighbouring
// cells then meet without a gap or an overlap.
bool InDiamond(int32_t x, int32_t y);

PlacedPicture GroundTile(Ground ground, int variant);
PlacedPicture PropSprite(Prop prop);

// Paints `top` over `base` (both placed against the same anchor) into a picture covering both.
PlacedPicture Compose(const PlacedPicture& base, const PlacedPicture& top);

// The part of `top` that falls on the diamond of the cell whose anchor lies at (dx, dy) from
// `top`'s anchor, over that cell's own ground.
PlacedPicture ComposeOnNeighbour(const PlacedPicture& ground, const PlacedPicture& top, int32_t dx, int32_t dy);

}  // namespace pellomir
