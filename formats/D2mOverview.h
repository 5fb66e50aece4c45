// The whole map drawn small, for the overview beside the preview: DrawOverview fits the map's
// ground into a box, and the result converts between its pixels and the map pixels of DrawMap's
// view point system (the editor's scroll positions), so the preview's rectangle can be outlined on
// it and a click on it can become a view point. It owns its pixels; the map is only read.
//
// Where the map goes (d2m::OverviewScale): the ground box, the diamonds of the Width x Height
// cell grid, is 48 (Width + Height) map pixels wide and half that high. It is scaled by
// num / den = min(boxWidth, 2 boxHeight) / (48 (Width + Height)) overview pixels per map pixel
// and centred in the box (halves rounded down); the rest of the box is black.
//
// What an overview pixel shows:
//   - The cells are those of the grid, u in [0, Width) and v in [0, Height); cell (u, v) is cell
//     (u mod 13, v mod 13) of block (u div 13, v div 13) when that block and that cell exist. A
//     cell draws when its PanelId is not 0 and the image DrawPlan would pick for it (the block's
//     own list if it has one, else the shared list; the first image with that Id) has a pixel.
//     Its colour is the mean of all its image's pixels, every pixel of every run (where runs
//     overlap, once per run), the red, green and blue fields of RGB565 averaged apart, halves
//     rounded up.
//   - A pixel that holds the anchor of drawing cells (OverviewPoint of the anchor) shows the mean
//     of their colours, rounded the same way.
//   - Any other pixel shows the colour of the drawing cell whose diamond (d2m::InDiamond) holds
//     the map pixel that holds the pixel's centre (MapPoint); black when no drawing cell does.
// So an overview smaller than the map averages a few cells per pixel (a road one cell wide stays a
// line, a wood shows its canopies' green), and one larger shows each cell as a flat diamond.
// Objects that reach beyond their cell count with their own cell only; PixelHeight and the
// preview's culling play no part. Positions are exact (64-bit and wider), never wrapped or
// saturated as the two conversions' 32-bit results are.
#pragma once

#include <cstdint>

#include "formats/D2m.h"
#include "formats/D2mGeometry.h"
#include "platform/Surface16.h"

namespace pellomir {

struct TD2mOverview {
    Surface16 pixels{0, 0};    // the whole box, boxWidth x boxHeight
    d2m::OverviewScale scale;  // map pixels <-> overview pixels

    // The overview pixel that holds the centre of map pixel (mapX, mapY), whether inside the box
    // or not (saturated to 32 bits). The preview's 800 x 480 rectangle around view point
    // (viewX, viewY) covers the overview pixels from OverviewPoint(viewX - 400, viewY - 240) to
    // OverviewPoint(viewX + 399, viewY + 239), both included.
    d2m::Point OverviewPoint(int32_t mapX, int32_t mapY) const
    {
        return {d2m::Saturate32(scale.OverviewX(mapX)), d2m::Saturate32(scale.OverviewY(mapY))};
    }

    // The map pixel that holds the centre of overview pixel (x, y) (saturated to 32 bits): the view
    // point that centres the preview on that spot. OverviewPoint(MapPoint(x, y)) == (x, y) whenever
    // the map is at least as large as the overview; otherwise MapPoint(OverviewPoint(m)) == m. With
    // no picture (an empty map or box) every pixel gives (0, 0).
    d2m::Point MapPoint(int32_t x, int32_t y) const
    {
        return {d2m::Saturate32(scale.MapX(x)), d2m::Saturate32(scale.MapY(y))};
    }
};

// The overview of `map` in a box of boxWidth x boxHeight pixels (a negative size counts as 0). An
// empty map (Width or Height 0 or less) gives a black box. Safe on any map DrawMap is safe on.
TD2mOverview DrawOverview(const TD2m& map, int32_t boxWidth, int32_t boxHeight);

}  // namespace pellomir
