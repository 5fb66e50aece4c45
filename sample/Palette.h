// Palettes of the sample art: 16 ramps of 16 levels each, level 9 or so being the ramp's own
// colour, lower levels its shadows (cooler) and higher ones its highlights. Colours are kept as
// 0xRRGGBB so each archive type can take them at its own precision.
#pragma once

#include <array>
#include <cstdint>

namespace pellomir {

using RampPalette = std::array<uint32_t, 256>;

inline uint32_t Rgb(int r, int g, int b) { return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b); }

RampPalette BuildRamps(const std::array<uint32_t, 16>& baseColours);

inline uint16_t ToRgb565(uint32_t rgb)
{
    uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return static_cast<uint16_t>(((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 | ((b * 31 + 127) / 255));
}

inline uint16_t ToArgb4444(uint32_t rgb, uint8_t alpha)
{
    uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    auto q = [](uint32_t v) { return (v * 15 + 127) / 255; };
    return static_cast<uint16_t>(q(alpha) << 12 | q(r) << 8 | q(g) << 4 | q(b));
}

std::array<uint16_t, 256> ToRgb565(const RampPalette& palette);

}  // namespace pellomir
