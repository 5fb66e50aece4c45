// Where the map renderer puts things: the isometric constants and the map pixel <-> surface and
// block/cell -> anchor arithmetic, in one place. Positions are 32-bit and wrap on overflow like
// the game's own integer maths, so a hostile map can neither overflow nor land elsewhere.
//
//   cell (u, v) anchor, map pixels:  x = 48 (u + v)         y = 24 (v - u) + 312 BlocksY - 24
//   u + 1: 48 right, 24 up;  v + 1: 48 right, 24 down;  a block spans 13 cells each way
#pragma once

#include <cstdint>

namespace pellomir::d2m {

inline constexpr int32_t CellsPerBlock = 13;
inline constexpr int32_t CellStepX = 48;
inline constexpr int32_t CellStepY = 24;
inline constexpr int32_t BlockStepX = CellsPerBlock * CellStepX;  // 624
inline constexpr int32_t BlockStepY = CellsPerBlock * CellStepY;  // 312
inline constexpr int32_t AnchorLift = 24;
// A block is drawn while the view point lies in [originX - 2496, originX + 2496) x
// [originY - 2496, originY + 1248): far larger than the preview, as the game culls.
inline constexpr int32_t CullMarginX = 2496;
inline constexpr int32_t CullMarginUp = 2496;
inline constexpr int32_t CullMarginDown = 1248;

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point&) const = default;
};

// Two's-complement wrap to 32 bits (sums and products taken in 64 bits wrap the same way).
constexpr int32_t Wrap(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// The block's point for the visibility test: its reference point lifted by half its PixelHeight.
constexpr Point BlockOrigin(int32_t x, int32_t y, int32_t blocksY, uint16_t pixelHeight)
{
    return {Wrap(int64_t{BlockStepX} * (int64_t{x} + y)),
            Wrap(int64_t{BlockStepY} * blocksY - int64_t{BlockStepY} * x + int64_t{BlockStepY} * y - (pixelHeight >> 1))};
}

constexpr bool BlockVisible(Point origin, int32_t viewX, int32_t viewY)
{
    return Wrap(int64_t{origin.x} - CullMarginX) <= viewX && viewX < Wrap(int64_t{origin.x} + CullMarginX)
        && Wrap(int64_t{origin.y} - CullMarginUp) <= viewY && viewY < Wrap(int64_t{origin.y} + CullMarginDown);
}

// A map pixel on a surface of width x height whose centre shows the view point.
constexpr Point MapToSurface(Point map, int32_t viewX, int32_t viewY, int32_t width, int32_t height)
{
    return {Wrap(int64_t{map.x} - viewX + width / 2), Wrap(int64_t{map.y} - viewY + height / 2)};
}

constexpr Point SurfaceToMap(Point surface, int32_t viewX, int32_t viewY, int32_t width, int32_t height)
{
    return {Wrap(int64_t{surface.x} + viewX - width / 2), Wrap(int64_t{surface.y} + viewY - height / 2)};
}

// The anchor of cell (c, r) of a block drawn at surface point `plan`. The half PixelHeight that
// BlockOrigin took off comes back here, so PixelHeight moves only the visibility test.
constexpr Point CellAnchor(Point plan, int32_t c, int32_t r, uint16_t pixelHeight)
{
    return {Wrap(int64_t{plan.x} + int64_t{CellStepX} * c + int64_t{CellStepX} * r),
            Wrap(int64_t{plan.y} + (pixelHeight >> 1) - int64_t{CellStepY} * c + int64_t{CellStepY} * r - AnchorLift)};
}

// The same anchor straight from global cell column u and row v, in map pixels.
constexpr Point CellMapAnchor(int64_t u, int64_t v, int32_t blocksY)
{
    return {Wrap(CellStepX * (u + v)), Wrap(CellStepY * (v - u) + int64_t{BlockStepY} * blocksY - AnchorLift)};
}

}  // namespace pellomir::d2m
