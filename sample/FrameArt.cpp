/*
 * Paints the dialogue frame and two cursor pictures procedurally. Paint samples a colour function
 * at each pixel centre, and Pack dithers the result to four bits a channel. Shapes come from
 * signed distances, where coverage 0.5 - d gives a one-pixel antialiased edge. Panel turns depth
 * inside a shape into border, shadow and highlight bands, and Over stacks the tab and ornament
 * onto the body.
 */
#include "sample/FrameArt.h"

#include <algorithm>
#include <cmath>

namespace pellomir {

namespace {

struct Colour {
    // Straight, not premultiplied, alpha: Over divides the mixed colour by the result's alpha.
    double r, g, b, a;  // 0..1
};

// Four bits a channel band visibly on a gradient; an ordered dither hides the steps.
uint16_t Pack(const Colour& c, int32_t x, int32_t y)
{
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // The threshold runs from -0.47 to +0.47 across the 4 x 4 cell.
    double threshold = (bayer[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
    // For example, a channel of 0.5 scales to 7.5. A threshold of -0.47 rounds it to 7 and +0.47
    // rounds it to 8, so the cell mixes both levels.
    auto q = [&](double v) { return static_cast<uint16_t>(std::clamp(std::lround(std::clamp(v, 0.0, 1.0) * 15.0 + threshold), 0L, 15L)); };
    // Alpha takes the top nibble, then red, green and blue.
    return static_cast<uint16_t>(q(c.a) << 12 | q(c.r) << 8 | q(c.g) << 4 | q(c.b));
}

// Signed distance from (x, y) to a rounded rectangle; negative inside.
double RoundedBox(double x, double y, double left, double top, double right, double bottom, double radius)
{
    double cx = (left + right) / 2, cy = (top + bottom) / 2;
    // Half extents of the inner rectangle whose corners carry the arcs.
    double hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
    double dx = std::abs(x - cx) - hx, dy = std::abs(y - cy) - hy;
    double outside = std::hypot(std::max(dx, 0.0), std::max(dy, 0.0));
    // For example, the centre of a box from 0 to 10 with radius 2: dx = dy = -3, outside 0, so -3
    // - 2 = -5.
    return outside + std::min(std::max(dx, dy), 0.0) - radius;
}

Colour Over(const Colour& top, const Colour& below)
{
    // The standard over operator; when both inputs are fully transparent it returns transparent
    // black instead of dividing by zero.
    double a = top.a + below.a * (1 - top.a);
    if (a <= 0)
        return {0, 0, 0, 0};
    auto mix = [&](double t, double b) { return (t * top.a + b * below.a * (1 - top.a)) / a; };
    return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), a};
}

// A panel: translucent body with a vertical gradient, a light border and a soft inner line.
Colour Panel(double d, double y, double top, double bottom, Colour body, Colour bodyLow, Colour border)
{
    // Full coverage from half a pixel inside, none from half a pixel outside.
    double coverage = std::clamp(0.5 - d, 0.0, 1.0);
    if (coverage <= 0)
        return {0, 0, 0, 0};
    double t = std::clamp((y - top) / (bottom - top), 0.0, 1.0);
    Colour c{body.r + (bodyLow.r - body.r) * t, body.g + (bodyLow.g - body.g) * t, body.b + (bodyLow.b - body.b) * t, body.a};
    // Bands by depth: border within 2.5 pixels, then a darkened band to 4.5 and a lighter line to
    // 5.5. The gradient body lies deeper than that.
    if (d > -2.5)
        c = border;
    else if (d > -4.5)
        c = {c.r * 0.6, c.g * 0.6, c.b * 0.6, std::min(1.0, c.a + 0.1)};
    else if (d > -5.5)
        c = {c.r + 0.12, c.g + 0.12, c.b + 0.16, c.a};
    c.a *= coverage;
    return c;
}

ArgbPicture Paint(int32_t width, int32_t height, auto colourAt)
{
    ArgbPicture p{width, height, std::vector<uint16_t>(static_cast<size_t>(width) * static_cast<size_t>(height), 0)};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            p.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = Pack(colourAt(x + 0.5, y + 0.5), x, y);
    return p;
}

}  // namespace

ArgbPicture DialogueFrame()
{
    const Colour body{0.06, 0.09, 0.22, 0.74}, bodyLow{0.02, 0.03, 0.10, 0.80}, border{0.80, 0.84, 0.95, 1.0};
    const Colour tabBody{0.22, 0.12, 0.34, 0.86}, tabLow{0.12, 0.05, 0.20, 0.88}, tabBorder{0.95, 0.82, 0.50, 1.0};
    return Paint(FrameWidth, FrameHeight, [&](double x, double y) {
        // The body spans y 18 to the bottom. The tab spans y 0 to 27, so the two overlap from 18
        // to 27.
        Colour c = Panel(RoundedBox(x, y, 0, 18, FrameWidth, FrameHeight, 12), y, 18, FrameHeight, body, bodyLow, border);
        // The name tab rides on the body's upper edge.
        Colour tab = Panel(RoundedBox(x, y, 0, 0, 206, 27, 8), y, 0, 27, tabBody, tabLow, tabBorder);
        c = Over(tab, c);
        // A small ornament at the right end of the body.
        double dx = x - (FrameWidth - 22), dy = y - 34;
        // An L1 diamond of radius 6 centred at (764, 34).
        if (std::abs(dx) + std::abs(dy) < 6)
            c = Over({0.95, 0.82, 0.50, 0.9}, c);
        return c;
    });
}

ArgbPicture CursorArrow()
{
    return Paint(18, 18, [](double x, double y) {
        // A right-pointing triangle with a dark rim.
        double d = std::max({3 - x, (y - 9) - (15 - x) * 0.5, (9 - y) - (15 - x) * 0.5});
        double coverage = std::clamp(0.5 - d, 0.0, 1.0);
        // The outer 1.5 pixels of depth form the rim.
        Colour c = d > -1.5 ? Colour{0.1, 0.1, 0.15, 1} : Colour{1.0, 0.95, 0.75, 1};
        c.a *= coverage;
        return c;
    });
}

ArgbPicture PageMarker()
{
    return Paint(18, 14, [](double x, double y) {
        // The top edge sits at y = 2 and the tip at (9, 12). At y = 2 the edges are 7 either side
        // of x = 9.
        double d = std::max({2 - y, (x - 9) - (12 - y) * 0.7, (9 - x) - (12 - y) * 0.7});
        double coverage = std::clamp(0.5 - d, 0.0, 1.0);
        Colour c = d > -1.5 ? Colour{0.15, 0.1, 0.05, 1} : Colour{0.98, 0.80, 0.35, 1};
        c.a *= coverage;
        return c;
    });
}

}  // namespace pellomir
