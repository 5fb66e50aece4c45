#include "app/SurfaceImage.h"

#include <cstdint>

#include "platform/Surface16.h"

namespace pellomir {

namespace {

// Each field's top bits repeated into the bits below, as Qt does.
inline uint32_t Rgb565ToRgb32(uint32_t c)
{
    return 0xFF000000u | ((c << 3) & 0xF8) | ((c >> 2) & 0x07) | ((c << 5) & 0xFC00) | ((c >> 1) & 0x300)
        | ((c << 8) & 0xF80000) | ((c << 3) & 0x70000);
}

// Written over plain arrays that cannot overlap, so the compiler converts many pixels at a time.
void ConvertRow(const uint16_t* __restrict from, uint32_t* __restrict to, int32_t width)
{
    for (int32_t x = 0; x < width; ++x) to[x] = Rgb565ToRgb32(from[x]);
}

}  // namespace

// One pass on this thread: Qt's own conversion of a picture this large spreads over a pool of
// threads, which costs more than it saves while a redraw waits for it.
void ConvertToRgb32(const Surface16& surface, QImage& image)
{
    if (image.width() != surface.Width() || image.height() != surface.Height()
        || image.format() != QImage::Format_RGB32)
        image = QImage(surface.Width(), surface.Height(), QImage::Format_RGB32);
    if (image.isNull()) return;
    uchar* bits = image.bits();
    for (int32_t y = 0; y < surface.Height(); ++y)
        ConvertRow(surface.Row(y), reinterpret_cast<uint32_t*>(bits + y * image.bytesPerLine()), surface.Width());
}

}  // namespace pellomir
