// A 16-bit surface as the screen takes it: 32-bit pixels, RGB565 widened exactly as Qt widens
// RGB16, so what a control shows equals a conversion of the surface by Qt.
#pragma once

#include <QImage>

namespace pellomir {

class Surface16;

// Fills `image` (made RGB32 of the surface's size when it is not) from `surface`, on this thread.
void ConvertToRgb32(const Surface16& surface, QImage& image);

}  // namespace pellomir
