// The map renderer written out literally, one pixel at a time, for tests and benchmarks to hold
// the shipped renderer against. Deliberately naive: no clipping ahead, no skipping, a linear
// search per cell, and its own arithmetic (32-bit wrapping, as the game's integers). Given
// `written`, it also counts the surface pixels it writes, overdraw included.
#pragma once

#include <cstdint>

#include "formats/D2m.h"
#include "platform/Surface16.h"

namespace pellomir::reference {

// Reduces a 64-bit value modulo 2^32 and reads the result as a signed 32-bit integer, so 2^31
// becomes -2^31 and -1 stays -1. Every coordinate sum below goes through it, so results follow
// 32-bit wrapping rather than 64-bit arithmetic.
inline int32_t Wrap32(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// Each run is one horizontal row of the image, placed at (x + OffsetX + run.X + j, y + OffsetY +
// run.Y) and palette-mapped pixel by pixel. Off-surface pixels are dropped one at a time, and only
// the pixels actually stored are added to written.
inline void DrawPanelImage(int32_t x, int32_t y, const TD2mPanelImage& image, Surface16& surface,
                           int64_t* written = nullptr)
{
    for (int32_t i = 0; i < image.RunCount; ++i) {
        const TD2mBlock& run = image.Runs[static_cast<size_t>(i)];
        const auto pixels = image.Pixels(run);
        for (int32_t j = 0; j < run.Length; ++j) {
            const int32_t px = Wrap32(int64_t{x} + image.OffsetX + run.X + j);
            const int32_t py = Wrap32(int64_t{y} + image.OffsetY + run.Y);
            if (0 <= px && px < surface.Width() && 0 <= py && py < surface.Height()) {
                surface.Row(py)[px] = image.Palette[pixels[static_cast<size_t>(j)]];
                if (written != nullptr) ++*written;
            }
        }
    }
}

// Cells are drawn in row-major order, so a later cell's image overwrites an earlier one where they
// overlap. Cell (c, r) is anchored at (x + 48(c + r), y + half + 24(r - c) - 24); for example, c =
// 1, r = 0 lands at (x + 48, y + half - 48).
inline void DrawPlan(const TD2m& map, int32_t x, int32_t y, const TD2mPlan& block, Surface16& surface,
                     int64_t* written = nullptr)
{
    const int32_t half = block.PixelHeight >> 1;
    for (int32_t r = 0; r < block.Height; ++r) {
        for (int32_t c = 0; c < block.Width; ++c) {
            const uint32_t id = block.Cell(static_cast<size_t>(c), static_cast<size_t>(r)).PanelId;
            if (id == 0) continue;
            // The block's own image list is used whenever it has any images, and the map's shared
            // list is used otherwise. An id that is not found in the chosen list draws nothing.
            const bool own = block.PanelImageCount != 0;
            const auto& list = own ? block.PanelImages : map.PanelImages;
            const int32_t count = own ? block.PanelImageCount : map.PanelImageCount;
            for (int32_t i = 0; i < count; ++i) {
                const TD2mPanelImage& image = list[static_cast<size_t>(i)];
                if (static_cast<uint32_t>(image.Id) != id) continue;
                DrawPanelImage(Wrap32(int64_t{x} + 48 * c + 48 * r), Wrap32(int64_t{y} + half - 24 * c + 24 * r - 24),
                               image, surface, written);
                // Only the first image with a matching id is drawn.
                break;
            }
        }
    }
}

inline void DrawMap(const TD2m& map, int32_t viewX, int32_t viewY, Surface16& surface, int64_t* written = nullptr)
{
    for (int32_t y = 0; y < map.BlocksY; ++y) {
        for (int32_t x = 0; x < map.BlocksX; ++x) {
            const TD2mPlan& block = map.Plan(x, y);
            // Block (x, y) sits at (624(x + y), 312(BlocksY - x + y) - PixelHeight/2) in map
            // space. It is shifted by the view point and half the surface size, so the view point
            // lands at the surface centre.
            const int32_t originX = Wrap32(624 * (int64_t{x} + y));
            const int32_t originY =
                Wrap32(312 * int64_t{map.BlocksY} - 312 * int64_t{x} + 312 * int64_t{y} - (block.PixelHeight >> 1));
            // A block is drawn only when the view point lies in [originX - 2496, originX + 2496)
            // horizontally and [originY - 2496, originY + 1248) vertically. The bounds themselves
            // are wrapped to 32 bits before they are compared.
            const bool visible = Wrap32(int64_t{originX} - 2496) <= viewX && viewX < Wrap32(int64_t{originX} + 2496)
                && Wrap32(int64_t{originY} - 2496) <= viewY && viewY < Wrap32(int64_t{originY} + 1248);
            if (!visible) continue;
            DrawPlan(map, Wrap32(int64_t{originX} - viewX + surface.Width() / 2),
                     Wrap32(int64_t{originY} - viewY + surface.Height() / 2), block, surface, written);
        }
    }
}

}  // namespace pellomir::reference
