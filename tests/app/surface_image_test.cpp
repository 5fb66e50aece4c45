// The surface's 32-bit form against Qt's own conversions, for every RGB565 value.
#include <gtest/gtest.h>

#include <QImage>

#include "GuiApplication.h"
#include "app/scene/SurfaceImage.h"
#include "platform/Surface16.h"

namespace pellomir {
namespace {

TEST(SurfaceImage, EveryValueConvertsAsQtConvertsItAndBack)
{
    testing::EnsureGuiApplication();
    Surface16 surface(256, 256);
    for (int i = 0; i < 65536; ++i) surface.Data()[i] = static_cast<uint16_t>(i);
    const QImage wrapped(reinterpret_cast<const uchar*>(surface.Data()), 256, 256, 512, QImage::Format_RGB16);

    QImage widened;
    ConvertToRgb32(surface, widened);
    EXPECT_TRUE(widened == wrapped.convertToFormat(QImage::Format_RGB32));

    // From a row on: only those rows, and back into the same rows.
    QImage band;
    ConvertToRgb32(surface, band, 200);
    ASSERT_EQ(band.height(), 56);
    EXPECT_TRUE(band == widened.copy(0, 200, 256, 56));
    Surface16 back(256, 256);
    ConvertFromRgb32(band, back, 200);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(back.Pixel(x, y), y < 200 ? 0 : surface.Pixel(x, y)) << x << "," << y;

    // Narrowing drops the low bits, as Qt does.
    QImage colours(3, 1, QImage::Format_RGB32);
    colours.setPixel(0, 0, qRgb(255, 255, 255));
    colours.setPixel(1, 0, qRgb(7, 3, 7));
    colours.setPixel(2, 0, qRgb(0x89, 0xAB, 0xCD));
    Surface16 narrow(3, 1);
    ConvertFromRgb32(colours, narrow);
    const QImage expected = colours.convertToFormat(QImage::Format_RGB16);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(narrow.Pixel(x, 0), reinterpret_cast<const uint16_t*>(expected.constBits())[x]);
}

}  // namespace
}  // namespace pellomir
