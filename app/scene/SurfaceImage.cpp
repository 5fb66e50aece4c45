/*
 * Converts a 16-bit RGB565 surface to Qt's 32-bit RGB32 images and back, row by row, so Qt can
 * paint on the pixels and the result can be written into the surface. ConvertToRgb32 makes the
 * image that ConvertFromRgb32 expects back. Widening repeats each field's top bits below it, and
 * narrowing keeps only the top bits, so narrowing a widened pixel restores it exactly.
 */
#include "app/scene/SurfaceImage.h"

#include <algorithm>
#include <cstdint>

#include "platform/Surface16.h"

namespace pellomir {

namespace {

inline uint32_t Widened(uint32_t c)
{
    // Moves each field to its own byte and fills the low bits with the field's top bits: blue 0x1F
    // becomes 0xF8 | 0x07 = 0xFF, and red's bits 11–15 land in bits 19–23, with their top three
    // repeated in 16–18. Alpha is always 0xFF.
    return 0xFF000000u | ((c << 3) & 0xF8) | ((c >> 2) & 0x07) | ((c << 5) & 0xFC00) | ((c >> 1) & 0x300)
        | ((c << 8) & 0xF80000) | ((c << 3) & 0x70000);
}

inline uint16_t Narrowed(uint32_t pixel)
{
    return static_cast<uint16_t>(((pixel >> 8) & 0xF800) | ((pixel >> 5) & 0x07E0) | ((pixel >> 3) & 0x001F));
}

// Over plain arrays that cannot overlap, so the compiler converts many pixels at a time.
void WidenRow(const uint16_t* __restrict from, uint32_t* __restrict to, int32_t width)
{
    for (int32_t x = 0; x < width; ++x) to[x] = Widened(from[x]);
}

void NarrowRow(const uint32_t* __restrict from, uint16_t* __restrict to, int32_t width)
{
    for (int32_t x = 0; x < width; ++x) to[x] = Narrowed(from[x]);
}

}  // namespace

void ConvertToRgb32(const Surface16& surface, QImage& image, int firstRow)
{
    firstRow = std::clamp(firstRow, 0, static_cast<int>(surface.Height()));
    const int rows = surface.Height() - firstRow;
    if (image.width() != surface.Width() || image.height() != rows || image.format() != QImage::Format_RGB32)
        image = QImage(surface.Width(), rows, QImage::Format_RGB32);
    // Zero rows, as when firstRow is at the surface's height, give a null image with no bits to
    // write.
    if (image.isNull()) return;
    uchar* bits = image.bits();
    for (int y = 0; y < rows; ++y)
        WidenRow(surface.Row(firstRow + y), reinterpret_cast<uint32_t*>(bits + y * image.bytesPerLine()),
                 surface.Width());
}

void ConvertFromRgb32(const QImage& image, Surface16& surface, int firstRow)
{
    // A firstRow at or past the surface's height makes rows zero or negative, so nothing is
    // written. Only the overlap of image and surface is narrowed.
    const int rows = std::min(image.height(), static_cast<int>(surface.Height()) - firstRow);
    const int width = std::min(image.width(), static_cast<int>(surface.Width()));
    for (int y = 0; y < rows; ++y)
        NarrowRow(reinterpret_cast<const uint32_t*>(image.constScanLine(y)), surface.Row(firstRow + y), width);
}

}  // namespace pellomir
