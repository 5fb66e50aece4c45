/*
 * Expands 16 base colours into a 256-entry ramp palette and converts a whole palette to RGB565.
 * Each ramp occupies 16 consecutive entries: levels 0..9 scale the base down and add a small
 * blue-green tint, and levels 10..15 blend towards white.
 */
#include "sample/Palette.h"

#include <algorithm>

namespace pellomir {

RampPalette BuildRamps(const std::array<uint32_t, 16>& baseColours)
{
    RampPalette palette{};
    for (int ramp = 0; ramp < 16; ++ramp) {
        uint32_t base = baseColours[static_cast<size_t>(ramp)];
        // Splits 0xRRGGBB into red, green and blue.
        int channel[3] = {static_cast<int>((base >> 16) & 0xFF), static_cast<int>((base >> 8) & 0xFF), static_cast<int>(base & 0xFF)};
        for (int level = 0; level < 16; ++level) {
            int out[3];
            for (int k = 0; k < 3; ++k) {
                int c = channel[k];
                int v;
                if (level <= 9) {
                    // Shadows darken towards a cool tone rather than grey.
                    int shade = 64 + level * 192 / 9;  // 64..256 (/256)
                    // The tint is +18 on blue and +6 on green at level 0 and fades to 0 at level
                    // 9. A blue channel of 200 at level 0 gives 200*64/256 + 18 = 68.
                    int tint = k == 2 ? 18 : (k == 1 ? 6 : 0);
                    v = c * shade / 256 + tint * (9 - level) / 9;
                } else {
                    // Level 10 lifts by 25/256 and level 15 by 150/256. A channel of 100 at level
                    // 15 gives 100 + 155*150/256 = 190.
                    int lift = (level - 9) * 150 / 6;  // up to 150/256 towards white
                    v = c + (255 - c) * lift / 256;
                }
                out[k] = std::clamp(v, 0, 255);
            }
            // The entry for level L of ramp R is R*16 + L.
            palette[static_cast<size_t>(ramp * 16 + level)] = Rgb(out[0], out[1], out[2]);
        }
    }
    return palette;
}

std::array<uint16_t, 256> ToRgb565(const RampPalette& palette)
{
    std::array<uint16_t, 256> result{};
    for (size_t i = 0; i < 256; ++i)
        result[i] = ToRgb565(palette[i]);
    return result;
}

}  // namespace pellomir
