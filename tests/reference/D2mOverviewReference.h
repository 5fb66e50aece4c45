// The overview written out literally, for tests and benchmarks to hold DrawOverview against: its
// own 128-bit arithmetic, each cell found by walking blocks and searching lists, each fallback
// cell found by testing diamonds, every pixel of the box on its own. Only the image means are
// remembered, by image, so that the sample's large map stays quick enough to check.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <vector>

#include "formats/D2m.h"
#include "platform/Surface16.h"

namespace pellomir::reference {

using Int128 = __int128;

inline Int128 Floor(Int128 a, Int128 b)
{
    Int128 q = a / b;
    if (q * b > a) --q;
    return q;
}

// Where the map lies in the box: overview = corner + floor((map - mapCorner + 1/2) * num / den).
struct OverviewFit {
    bool picture = false;
    Int128 num = 0, den = 1, mapLeft = 0, mapTop = 0, left = 0, top = 0;

    OverviewFit(const TD2m& map, int32_t boxWidth, int32_t boxHeight)
    {
        const Int128 w = std::max(boxWidth, 0), h = std::max(boxHeight, 0);
        if (map.Width <= 0 || map.Height <= 0) return;
        // The ground: diamonds 96 x 48 around the anchors of cells u in [0, W), v in [0, H).
        const Int128 cells = Int128{map.Width} + map.Height;
        const Int128 groundWidth = 48 * cells, groundHeight = 24 * cells;
        mapLeft = 48 * (0 + 0) - 48;                                                       // cell (0, 0)
        mapTop = 24 * (0 - (Int128{map.Width} - 1)) + 312 * Int128{map.BlocksY} - 24 - 24;  // cell (W - 1, 0)
        // As large as fits: num / den = min(w / groundWidth, h / groundHeight).
        if (w * groundHeight <= h * groundWidth) {
            num = w;
        } else {
            num = 2 * h;  // h / (24 cells) = 2h / (48 cells)
        }
        den = groundWidth;
        if (num <= 0) return;
        picture = true;
        left = Floor(w - num, 2);              // (box - picture width) / 2
        top = Floor(2 * h - num, 4);           // (box - picture height num / 2) / 2
    }

    Int128 OverviewX(Int128 mapX) const { return left + Floor((2 * (mapX - mapLeft) + 1) * num, 2 * den); }
    Int128 OverviewY(Int128 mapY) const { return top + Floor((2 * (mapY - mapTop) + 1) * num, 2 * den); }
    Int128 MapX(Int128 x) const { return mapLeft + Floor((2 * (x - left) + 1) * den, 2 * num); }
    Int128 MapY(Int128 y) const { return mapTop + Floor((2 * (y - top) + 1) * den, 2 * num); }
};

class OverviewCells {
public:
    explicit OverviewCells(const TD2m& map) : map_(map) {}

    // The colour of grid cell (u, v): the mean of its image's pixels, or -1 when it draws nothing.
    int32_t Colour(int64_t u, int64_t v)
    {
        if (u < 0 || v < 0 || u >= map_.Width || v >= map_.Height) return -1;
        if (map_.BlocksX <= 0 || map_.BlocksY <= 0) return -1;
        if (map_.Plans.size() < static_cast<size_t>(map_.BlocksX) * static_cast<size_t>(map_.BlocksY)) return -1;
        const int64_t bx = u / 13, by = v / 13, c = u % 13, r = v % 13;
        if (bx >= map_.BlocksX || by >= map_.BlocksY) return -1;
        const TD2mPlan& block = map_.Plan(static_cast<int32_t>(bx), static_cast<int32_t>(by));
        if (block.Cells.size() < size_t{block.Width} * block.Height) return -1;
        if (c >= block.Width || r >= block.Height) return -1;
        const uint32_t id = block.Cell(static_cast<size_t>(c), static_cast<size_t>(r)).PanelId;
        if (id == 0) return -1;
        const bool own = block.PanelImageCount != 0;
        const auto& list = own ? block.PanelImages : map_.PanelImages;
        const int32_t count = own ? block.PanelImageCount : map_.PanelImageCount;
        for (int32_t i = 0; i < count; ++i) {
            const TD2mPanelImage& image = list[static_cast<size_t>(i)];
            if (static_cast<uint32_t>(image.Id) == id) return Mean(image);
        }
        return -1;
    }

private:
    int32_t Mean(const TD2mPanelImage& image)
    {
        const auto known = means_.find(&image);
        if (known != means_.end()) return known->second;
        int64_t red = 0, green = 0, blue = 0, n = 0;
        for (int32_t i = 0; i < image.RunCount; ++i) {
            const TD2mBlock& run = image.Runs[static_cast<size_t>(i)];
            const auto pixels = image.Pixels(run);
            for (int32_t j = 0; j < run.Length; ++j) {
                const uint16_t colour = image.Palette[pixels[static_cast<size_t>(j)]];
                red += colour >> 11;
                green += (colour >> 5) & 63;
                blue += colour & 31;
                ++n;
            }
        }
        // Rounded half up: floor((2 sum + n) / 2n).
        const int32_t mean = n == 0 ? -1
                                    : static_cast<int32_t>((2 * red + n) / (2 * n) << 11 | (2 * green + n) / (2 * n) << 5
                                                           | (2 * blue + n) / (2 * n));
        means_[&image] = mean;
        return mean;
    }

    const TD2m& map_;
    std::map<const TD2mPanelImage*, int32_t> means_;
};

inline Surface16 DrawOverview(const TD2m& map, int32_t boxWidth, int32_t boxHeight)
{
    Surface16 surface(boxWidth, boxHeight);
    const OverviewFit fit(map, boxWidth, boxHeight);
    if (!fit.picture) return surface;
    OverviewCells cells(map);
    const int64_t anchorY0 = 312 * int64_t{map.BlocksY} - 24;  // anchor row of cell (0, 0)

    // Every cell that draws adds its colour to the pixel holding its anchor.
    struct Sum {
        int64_t red = 0, green = 0, blue = 0, n = 0;
    };
    std::vector<Sum> sums(surface.Pixels().size());
    if (map.Plans.size() >= static_cast<size_t>(std::max(map.BlocksX, 0)) * static_cast<size_t>(std::max(map.BlocksY, 0))) {
        for (int32_t by = 0; by < map.BlocksY; ++by)
            for (int32_t bx = 0; bx < map.BlocksX; ++bx) {
                const TD2mPlan& block = map.Plan(bx, by);
                for (int64_t r = 0; r < block.Height && r < 13; ++r)
                    for (int64_t c = 0; c < block.Width && c < 13; ++c) {
                        const int64_t u = 13 * int64_t{bx} + c, v = 13 * int64_t{by} + r;
                        const int32_t colour = cells.Colour(u, v);
                        if (colour < 0) continue;
                        const Int128 x = fit.OverviewX(48 * (u + v));
                        const Int128 y = fit.OverviewY(24 * (v - u) + anchorY0);
                        if (x < 0 || y < 0 || x >= surface.Width() || y >= surface.Height()) continue;
                        Sum& sum = sums[static_cast<size_t>(y * surface.Width() + x)];
                        sum.red += colour >> 11;
                        sum.green += (colour >> 5) & 63;
                        sum.blue += colour & 31;
                        ++sum.n;
                    }
            }
    }

    for (int32_t y = 0; y < surface.Height(); ++y)
        for (int32_t x = 0; x < surface.Width(); ++x) {
            const Sum& sum = sums[static_cast<size_t>(y) * static_cast<size_t>(surface.Width()) + static_cast<size_t>(x)];
            if (sum.n != 0) {
                const int64_t n = sum.n;
                surface.Row(y)[x] = static_cast<uint16_t>((2 * sum.red + n) / (2 * n) << 11
                                                          | (2 * sum.green + n) / (2 * n) << 5
                                                          | (2 * sum.blue + n) / (2 * n));
                continue;
            }
            // The cell whose diamond holds the map pixel at this pixel's centre: near where the
            // real-valued inverse of the anchor formula points, tested one by one.
            const int64_t mapX = static_cast<int64_t>(fit.MapX(x)), mapY = static_cast<int64_t>(fit.MapY(y));
            const double a = (mapX + 0.5) / 48.0, b = (mapY - anchorY0 + 0.5) / 24.0;  // u + v, v - u
            const int64_t u0 = std::llround((a - b) / 2), v0 = std::llround((a + b) / 2);
            for (int64_t u = u0 - 1; u <= u0 + 1; ++u)
                for (int64_t v = v0 - 1; v <= v0 + 1; ++v) {
                    const int64_t dx = mapX - 48 * (u + v), dy = mapY - (24 * (v - u) + anchorY0);
                    if (std::abs(2 * dx + 1) + 2 * std::abs(2 * dy + 1) >= 96) continue;
                    const int32_t colour = cells.Colour(u, v);
                    if (colour >= 0) surface.Row(y)[x] = static_cast<uint16_t>(colour);
                }
        }
    return surface;
}

}  // namespace pellomir::reference
