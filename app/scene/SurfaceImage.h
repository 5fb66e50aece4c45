// A 16-bit surface as Qt draws on it and the screen takes it: 32-bit pixels, RGB565 widened
// exactly as Qt widens RGB16 (each field's top bits repeated below) and narrowed as Qt narrows
// (the low bits dropped), so a round trip gives back every pixel that was not drawn on.
#pragma once

#include <QImage>

namespace pellomir {

class Surface16;

// The surface's rows from `firstRow` down into `image`, made RGB32 of that size when it is not.
// On this thread: Qt hands conversions this large to its thread pool, at several nanoseconds a
// pixel, which costs more than it saves while a redraw waits for it.
void ConvertToRgb32(const Surface16& surface, QImage& image, int firstRow = 0);

// `image` (RGB32, as ConvertToRgb32 made it) back into the surface's rows from `firstRow` down.
void ConvertFromRgb32(const QImage& image, Surface16& surface, int firstRow = 0);

}  // namespace pellomir
