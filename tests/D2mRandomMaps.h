// Random maps for holding the map renderers against their literal references.
#pragma once

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "formats/D2m.h"

namespace pellomir::testing {

// Random maps: shared and own lists, duplicate ids, type-0 images, ids past 16 bits, runs that
// cross every edge, offsets that wrap, all PixelHeights, blocks of 0 to `maxBlockCells` cells
// each way (more than 13 only in a hostile map).
class RandomMaps {
public:
    explicit RandomMaps(uint32_t seed) : rng_(seed) {}

    int32_t Int(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng_); }

    TD2mPanelImage Image()
    {
        TD2mPanelImage image;
        const int32_t kind = Int(0, 9);
        image.Type = kind == 0 ? 0 : kind < 6 ? 3 : 4;
        image.Id = static_cast<uint16_t>(Int(0, 6));
        for (auto& colour : image.Palette) colour = static_cast<uint16_t>(Int(0, 0xFFFF));
        image.OffsetX = Far(-120, 120);
        image.OffsetY = Far(-80, 80);
        if (image.Type == 0) return image;
        const int32_t runs = Int(0, 6);
        for (int32_t i = 0; i < runs; ++i) {
            std::vector<uint8_t> pixels(static_cast<size_t>(Int(0, 70)));
            for (auto& p : pixels) p = static_cast<uint8_t>(Int(0, 255));
            image.AddRun(Far(-60, 60), Int(-40, 40), pixels);
        }
        return image;
    }

    TD2m Map(int32_t maxBlockCells = 7)
    {
        TD2m map;
        map.SetSize(Int(-5, 40), Int(-5, 40));
        for (int32_t i = Int(0, 8); i > 0; --i) map.AddPanelImage(Image());
        for (TD2mPlan& block : map.Plans) {
            block.SetCellSize(static_cast<uint16_t>(Int(0, maxBlockCells)), static_cast<uint16_t>(Int(0, maxBlockCells)));
            const uint16_t heights[] = {0, 1, 2, 3743, 3744, 5000, 65535, static_cast<uint16_t>(Int(0, 65535))};
            block.PixelHeight = heights[Int(0, 7)];
            if (Int(0, 2) == 0)
                for (int32_t i = Int(0, 3); i > 0; --i) block.AddPanelImage(Image());
            for (TD2mCell& cell : block.Cells) {
                const int32_t pick = Int(0, 12);
                cell.PanelId = pick < 9 ? static_cast<uint32_t>(pick) : pick == 9 ? 65536u + 3 : pick == 10 ? 0xFFFFFFFFu : 0;
            }
        }
        return map;
    }

    // Mostly near, sometimes close enough to the 32-bit ends that positions wrap.
    int32_t Far(int32_t lo, int32_t hi)
    {
        switch (Int(0, 15)) {
        case 0: return INT32_MAX - Int(0, 1000);
        case 1: return INT32_MIN + Int(0, 1000);
        default: return Int(lo, hi);
        }
    }

private:
    std::mt19937 rng_;
};

}  // namespace pellomir::testing
