// Where the map renderer puts things: the isometric constants and the map pixel <-> surface and
// block/cell -> anchor arithmetic, in one place. Positions are 32-bit and wrap on overflow like
// the game's own integer maths, so a hostile map can neither overflow nor land elsewhere.
//
//   cell (u, v) anchor, map pixels:  x = 48 (u + v)         y = 24 (v - u) + 312 BlocksY - 24
//   u + 1: 48 right, 24 up;  v + 1: 48 right, 24 down;  a block spans 13 cells each way
//
// The overview (the whole map drawn small) works in exact 64-bit positions instead, since it
// must place every cell of any grid the header claims; its scale is at the end of this file.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/Int32.h"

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

// A cell is 96 map pixels wide and 48 high (twice its anchor step). The view point ranges over
// 0 to width x 96 across and 0 to height x 48 down on a map of width x height cells: the range
// the view scroll bars take, in 32-bit arithmetic that wraps as the game's integers do (a hostile
// header's range may end below 0).
inline constexpr int32_t CellWidth = 2 * CellStepX;
inline constexpr int32_t CellHeight = 2 * CellStepY;

constexpr Point ViewRange(int32_t width, int32_t height)
{
    return {Wrap32(int64_t{width} * CellWidth), Wrap32(int64_t{height} * CellHeight)};
}

// The block's point for the visibility test: its reference point lifted by half its PixelHeight.
constexpr Point BlockOrigin(int32_t x, int32_t y, int32_t blocksY, uint16_t pixelHeight)
{
    return {Wrap32(int64_t{BlockStepX} * (int64_t{x} + y)),
            Wrap32(int64_t{BlockStepY} * blocksY - int64_t{BlockStepY} * x + int64_t{BlockStepY} * y - (pixelHeight >> 1))};
}

constexpr bool BlockVisible(Point origin, int32_t viewX, int32_t viewY)
{
    return Wrap32(int64_t{origin.x} - CullMarginX) <= viewX && viewX < Wrap32(int64_t{origin.x} + CullMarginX)
        && Wrap32(int64_t{origin.y} - CullMarginUp) <= viewY && viewY < Wrap32(int64_t{origin.y} + CullMarginDown);
}

// A map pixel on a surface of width x height whose centre shows the view point.
constexpr Point MapToSurface(Point map, int32_t viewX, int32_t viewY, int32_t width, int32_t height)
{
    return {Wrap32(int64_t{map.x} - viewX + width / 2), Wrap32(int64_t{map.y} - viewY + height / 2)};
}

constexpr Point SurfaceToMap(Point surface, int32_t viewX, int32_t viewY, int32_t width, int32_t height)
{
    return {Wrap32(int64_t{surface.x} + viewX - width / 2), Wrap32(int64_t{surface.y} + viewY - height / 2)};
}

// The anchor of cell (c, r) of a block drawn at surface point `plan`. The half PixelHeight that
// BlockOrigin took off comes back here, so PixelHeight moves only the visibility test.
constexpr Point CellAnchor(Point plan, int32_t c, int32_t r, uint16_t pixelHeight)
{
    return {Wrap32(int64_t{plan.x} + int64_t{CellStepX} * c + int64_t{CellStepX} * r),
            Wrap32(int64_t{plan.y} + (pixelHeight >> 1) - int64_t{CellStepY} * c + int64_t{CellStepY} * r - AnchorLift)};
}

// The same anchor straight from global cell column u and row v, in map pixels.
constexpr Point CellMapAnchor(int64_t u, int64_t v, int32_t blocksY)
{
    return {Wrap32(CellStepX * (u + v)), Wrap32(CellStepY * (v - u) + int64_t{BlockStepY} * blocksY - AnchorLift)};
}

struct Point64 {
    int64_t x = 0;
    int64_t y = 0;
    bool operator==(const Point64&) const = default;
};

// CellMapAnchor without the wrap, for |u|, |v| below 2^50.
constexpr Point64 CellMapAnchor64(int64_t u, int64_t v, int32_t blocksY)
{
    return {CellStepX * (u + v), CellStepY * (v - u) + int64_t{BlockStepY} * blocksY - AnchorLift};
}

// Floor division for a positive divisor (C++ division truncates toward zero).
constexpr __int128 FloorDiv(__int128 a, __int128 b)
{
    const __int128 q = a / b;
    return q * b > a ? q - 1 : q;
}

constexpr int32_t Saturate32(__int128 value)
{
    return static_cast<int32_t>(std::clamp<__int128>(value, INT32_MIN, INT32_MAX));
}

constexpr int64_t Saturate64(__int128 value)
{
    return static_cast<int64_t>(std::clamp<__int128>(value, INT64_MIN, INT64_MAX));
}

// A cell's diamond: the 96 x 48 rhombus around its anchor, (x, y) relative to the anchor inside
// when |2x + 1| + 2 |2y + 1| < 96, i.e. when the pixel's centre lies inside. No pixel centre falls
// on an edge, so the diamonds of all cells tile the plane without gap or overlap, and a ground tile
// drawn as that diamond meets its neighbours exactly. For |x|, |y| below 2^60.
constexpr bool InDiamond(int64_t x, int64_t y)
{
    const int64_t dx = 2 * x + 1, dy = 2 * y + 1;
    return (dx < 0 ? -dx : dx) + 2 * (dy < 0 ? -dy : dy) < 2 * CellStepX;
}

struct Cell64 {
    int64_t u = 0;
    int64_t v = 0;
    bool operator==(const Cell64&) const = default;
};

constexpr int64_t FloorDiv64(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return q * b > a ? q - 1 : q;
}

// The global cell (column u, row v) whose diamond holds map pixel (x, y). In cell axes the
// diamonds are unit squares around whole (u, v), so rounding finds the cell: with y0 the anchor
// row of cell (0, 0), v = round((x + 1/2 + 2 (y - y0 + 1/2)) / 96) and u the same with y - y0
// negated. In 64 bits (a constant divisor stays cheap), for |x|, |y| below 2^60: every position
// in a ground box is far below that.
constexpr Cell64 CellUnder(int64_t x, int64_t y, int32_t blocksY)
{
    const int64_t dy = 2 * (y - (int64_t{BlockStepY} * blocksY - AnchorLift));
    return {FloorDiv64(x - dy + 47, 4 * CellStepY), FloorDiv64(x + dy + 49, 4 * CellStepY)};
}

// The map pixels the diamonds of a width x height grid cover, exactly: the anchors' box grown by
// half a diamond each way, [left, left + 48 (w + h)) x [top, top + 24 (w + h)). Always twice as
// wide as high.
struct GroundBox {
    int64_t left = 0;
    int64_t top = 0;
    int64_t cells = 0;  // w + h: the box is 48 * cells wide and 24 * cells high
};

constexpr GroundBox GroundExtent(int32_t width, int32_t height, int32_t blocksY)
{
    // Leftmost anchor: cell (0, 0); topmost: cell (width - 1, 0).
    return {CellMapAnchor64(0, 0, blocksY).x - CellStepX, CellMapAnchor64(int64_t{width} - 1, 0, blocksY).y - CellStepY,
            int64_t{width} + height};
}

// Map pixels <-> overview pixels: one scale of num / den overview pixels per map pixel for both
// axes, the ground box's corner at overview (left, top). Each way a pixel goes to the pixel of the
// other grid that holds its centre:
//   overview x = left + floor((mapX - mapLeft + 1/2) * num / den)
//   map x      = mapLeft + floor((x - left + 1/2) * den / num)
// so a map pixel -> overview -> map round trip is exact while the overview is the smaller
// (num <= den), and overview -> map -> overview is exact while it is the larger. num 0 means no
// picture (an empty map or box): every map pixel goes to the box's centre, every overview pixel
// to map pixel (0, 0).
struct OverviewScale {
    int64_t mapLeft = 0;
    int64_t mapTop = 0;
    int64_t num = 0;
    int64_t den = 1;
    int32_t left = 0;  // in the box: the picture's corner, or the box's centre when num is 0
    int32_t top = 0;

    // The whole ground box of a width x height map, as large as fits the box, centred (halves
    // rounded down): num = min(boxWidth, 2 boxHeight) and den = 48 (width + height), so the
    // picture is num pixels wide and num / 2 high.
    static constexpr OverviewScale Fit(int32_t width, int32_t height, int32_t blocksY, int32_t boxWidth,
                                       int32_t boxHeight)
    {
        OverviewScale scale;
        const int64_t w = std::max(boxWidth, 0), h = std::max(boxHeight, 0);
        scale.num = std::min(w, 2 * h);
        if (width <= 0 || height <= 0 || scale.num <= 0) {
            scale.num = 0;
            scale.left = static_cast<int32_t>(w / 2);
            scale.top = static_cast<int32_t>(h / 2);
            return scale;
        }
        const GroundBox ground = GroundExtent(width, height, blocksY);
        scale.mapLeft = ground.left;
        scale.mapTop = ground.top;
        scale.den = CellStepX * ground.cells;
        scale.left = static_cast<int32_t>((w - scale.num) / 2);
        scale.top = static_cast<int32_t>((2 * h - scale.num) / 4);
        return scale;
    }

    constexpr int64_t OverviewX(int64_t mapX) const { return ToOverview(mapX, mapLeft, left); }
    constexpr int64_t OverviewY(int64_t mapY) const { return ToOverview(mapY, mapTop, top); }
    constexpr int64_t MapX(int64_t x) const { return ToMap(x, left, mapLeft); }
    constexpr int64_t MapY(int64_t y) const { return ToMap(y, top, mapTop); }

private:
    // Results past the 64-bit range (only a hostile header gets there) saturate.
    constexpr int64_t ToOverview(int64_t map, int64_t mapCorner, int32_t corner) const
    {
        if (num == 0) return corner;
        return Saturate64(corner + FloorDiv((2 * (__int128{map} - mapCorner) + 1) * num, __int128{2} * den));
    }
    constexpr int64_t ToMap(int64_t overview, int32_t corner, int64_t mapCorner) const
    {
        if (num == 0) return 0;
        return Saturate64(mapCorner + FloorDiv((2 * (__int128{overview} - corner) + 1) * den, __int128{2} * num));
    }
};

}  // namespace pellomir::d2m
