// The preview surface: an RGB565 bitmap (red 15-11, green 10-5, blue 4-0), row 0 on top.
// It owns its pixels in one contiguous, tightly packed buffer that a QImage of
// Format_RGB16 can wrap without copying.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellomir {

class Surface16 {
public:
    Surface16(int32_t width, int32_t height)
        : width_(width < 0 ? 0 : width), height_(height < 0 ? 0 : height),
          pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0)
    {
    }

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    size_t BytesPerLine() const { return static_cast<size_t>(width_) * sizeof(uint16_t); }

    uint16_t* Row(int32_t y) { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
    const uint16_t* Row(int32_t y) const { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
    uint16_t Pixel(int32_t x, int32_t y) const { return Row(y)[x]; }

    uint16_t* Data() { return pixels_.data(); }
    const uint16_t* Data() const { return pixels_.data(); }
    const std::vector<uint16_t>& Pixels() const { return pixels_; }

    void Fill(uint16_t color) { pixels_.assign(pixels_.size(), color); }

    bool operator==(const Surface16&) const = default;

private:
    int32_t width_;
    int32_t height_;
    std::vector<uint16_t> pixels_;
};

}  // namespace pellomir
