/*
 * Draws palette-indexed isometric map art: diamond ground tiles, prop sprites and props combined
 * with tiles. A PlacedPicture pairs a canvas with the anchor offset of its top-left pixel and an
 * optional shadow mask. The drawing helpers take anchor coordinates and subtract left and top. All
 * variation comes from HashInts and seeded Random, so each output depends only on its arguments.
 * Compose and ComposeOnNeighbour treat alpha of at least 128 as opaque, and they darken an index
 * by lowering its low four bits.
 */
#include "sample/MapArt.h"

#include <algorithm>
#include <cmath>

#include "sample/Random.h"

namespace pellomir {

namespace {

int Round(double v) { return static_cast<int>(std::lround(v)); }

// Smoothstep: 0, 0.5 and 1 map to themselves, with a zero slope at both ends.
double Smooth(double t) { return t * t * (3 - 2 * t); }

// Value noise in 0..1 over a lattice of `cell` pixels.
double Noise(double x, double y, double cell, uint32_t seed)
{
    // For example, cell 14 and x = 21 give fx 1.5, ix 1 and tx Smooth(0.5) = 0.5. Flooring keeps
    // negative coordinates on the right lattice cell.
    double fx = x / cell, fy = y / cell;
    int32_t ix = static_cast<int32_t>(std::floor(fx)), iy = static_cast<int32_t>(std::floor(fy));
    double tx = Smooth(fx - ix), ty = Smooth(fy - iy);
    // The low 16 hash bits are scaled to 0..1.
    auto at = [&](int32_t a, int32_t b) { return (HashInts(a, b, static_cast<int32_t>(seed)) & 0xFFFF) / 65535.0; };
    double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
    double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
}

// Negative left and top put the anchor inside the picture.
PlacedPicture Blank(int32_t left, int32_t top, int32_t width, int32_t height)
{
    PlacedPicture p;
    p.picture = IndexCanvas(width, height);
    p.left = left;
    p.top = top;
    return p;
}

// Shaders in anchor coordinates: the picture pixel (x, y) is at (x + left, y + top).
template <typename F>
auto At(const PlacedPicture& p, F f)
{
    // Captures p by reference, so the returned shader must be used while p lives, as the immediate
    // FillPolygon calls do. Patterns are then tied to anchor positions, such as x < 0 being the
    // left half of a trunk.
    return [&p, f](int32_t x, int32_t y, double nx, double ny) { return f(x + p.left, y + p.top, nx, ny); };
}

void Ellipse(PlacedPicture& p, double cx, double cy, double rx, double ry, int rampIndex, int base, double light = 2.0, uint32_t grain = 0)
{
    FillEllipse(p.picture, cx - p.left, cy - p.top, rx, ry, [&](int32_t x, int32_t y, double nx, double ny) {
        // Brighter where nx and ny are negative, scaled by light; a light of 0 gives a flat
        // ellipse.
        int level = base + Round((-nx - ny) * light);
        if (grain) {
            uint32_t h = HashInts(x, y, static_cast<int32_t>(grain));
            // A hash divisible by 5 darkens by 2, and otherwise divisible by 7 brightens by 1. A
            // grain of 0 turns this off.
            level += (h % 5 == 0) ? -2 : (h % 7 == 0 ? 1 : 0);
        }
        return Shade(rampIndex, level);
    });
}

void Poly(PlacedPicture& p, std::vector<Point2> pts, int value)
{
    // The points are taken by value, so the caller's list keeps anchor coordinates.
    for (Point2& q : pts)
        q = {q.x - p.left, q.y - p.top};
    FillPolygon(p.picture, pts, Flat{value});
}

void Line(PlacedPicture& p, Point2 a, Point2 b, double width, int value)
{
    // A straight stroke is a curve whose control point is the midpoint.
    Point2 m{(a.x + b.x) / 2 - p.left, (a.y + b.y) / 2 - p.top};
    StrokeCurve(p.picture, {a.x - p.left, a.y - p.top}, m, {b.x - p.left, b.y - p.top}, width, Flat{value});
}

void ShadowEllipse(PlacedPicture& p, double cx, double cy, double rx, double ry)
{
    // Replaces any earlier mask with one the size of the picture.
    p.shade.assign(p.picture.alpha.size(), 0);
    for (int32_t y = 0; y < p.picture.height; ++y)
        for (int32_t x = 0; x < p.picture.width; ++x) {
            // Pixel centres in anchor coordinates, scaled so the ellipse edge is at 1.
            double dx = (x + p.left + 0.5 - cx) / rx, dy = (y + p.top + 0.5 - cy) / ry;
            if (dx * dx + dy * dy < 1.0)
                p.shade[p.picture.At(x, y)] = 1;
        }
}


void Canopy(PlacedPicture& p, double cx, double cy, double rx, double ry, uint32_t grain)
{
    FillEllipse(p.picture, cx - p.left, cy - p.top, rx, ry, [&](int32_t x, int32_t y, double nx, double ny) {
        // Halved coordinates make 2 x 2 leaf clusters.
        uint32_t h = HashInts(x / 2, y / 2, static_cast<int32_t>(grain));
        // At nx = ny = 0 the level is 8; the top-left is lit.
        int level = 8 + Round((-nx * 1.2 - ny * 1.6) * 2.0);
        if (h % 4 == 0)
            level -= 2;
        else if (h % 9 == 0)
            level += 2;
        return Shade(ramp::Foliage, level);
    });
}

void Oak(PlacedPicture& p)
{
    ShadowEllipse(p, 6, 5, 30, 12);
    FillPolygon(p.picture, {{-6.0 - p.left, 4.0 - p.top}, {6.0 - p.left, 4.0 - p.top}, {3.5 - p.left, -50.0 - p.top}, {-3.5 - p.left, -50.0 - p.top}},
                At(p, [](int32_t x, int32_t y, double, double) { return Shade(ramp::Wood, (x < 0 ? 9 : 6) - ((y & 7) == 0 ? 1 : 0)); }));
    Line(p, {-2, -30}, {-16, -52}, 4, Shade(ramp::Wood, 7));
    Line(p, {2, -36}, {14, -56}, 3.5, Shade(ramp::Wood, 6));
    // Later canopies overdraw earlier ones, so the top clumps end up in front.
    Canopy(p, -16, -64, 22, 18, 11);
    Canopy(p, 14, -62, 21, 17, 12);
    Canopy(p, 0, -80, 33, 27, 13);
    Canopy(p, -10, -100, 22, 18, 14);
    Canopy(p, 12, -96, 19, 16, 15);
}

void Pine(PlacedPicture& p)
{
    ShadowEllipse(p, 5, 5, 22, 10);
    Poly(p, {{-4, 4}, {4, 4}, {3, -24}, {-3, -24}}, Shade(ramp::Wood, 6));
    for (int tier = 0; tier < 4; ++tier) {
        // Tier 0 spans base -16 to tip -60 with half width 30. Tier 3 spans -94 to -138 with half
        // width 12, just inside the picture's top at -140.
        double base = -16 - tier * 26, half = 30 - tier * 6, tip = base - 44;
        FillPolygon(p.picture, {{-half - p.left, base - p.top}, {half - p.left, base - p.top + 4}, {0.0 - p.left, tip - p.top}},
                    At(p, [tier](int32_t x, int32_t y, double, double) {
                        uint32_t h = HashInts(x, y, 40 + tier);
                        int level = (x < 0 ? 8 : 5) - (h % 5 == 0 ? 1 : 0);
                        return Shade(ramp::Foliage, level - 1);
                    }));
    }
}

void Bush(PlacedPicture& p)
{
    ShadowEllipse(p, 4, 5, 24, 10);
    Canopy(p, -10, -6, 15, 12, 21);
    Canopy(p, 10, -6, 14, 11, 22);
    Canopy(p, 0, -16, 17, 13, 23);
    for (int k = 0; k < 6; ++k) {
        uint32_t h = HashInts(k, 5, 77);
        // Flower x runs from -14 to 13 and y from -4 to -21.
        Ellipse(p, static_cast<int>(h % 28) - 14, -4.0 - static_cast<int>((h >> 8) % 18), 1.8, 1.8, ramp::Pink, 9, 1.0);
    }
}

void RockShape(PlacedPicture& p, double scale, bool moss)
{
    ShadowEllipse(p, 5 * scale, 4, 26 * scale, 10 * scale);
    std::vector<Point2> outline = {{-24, 5}, {-28, -8}, {-16, -26}, {2, -30}, {18, -18}, {22, -2}, {12, 8}};
    for (Point2& q : outline)
        q = {q.x * scale - p.left, q.y * scale - p.top};
    FillPolygon(p.picture, outline, At(p, [scale, moss](int32_t x, int32_t y, double, double) {
        // Three facets: a lit left face, a top and a shaded right face.
        double fx = x / scale, fy = y / scale;
        // Facets are split by a slanted line, with the top facet above fy = -18. Dividing by scale
        // keeps the split the same at every rock size.
        int level = fx < -6 + fy * 0.2 ? 10 : (fy < -18 ? 12 : 7);
        uint32_t h = HashInts(x, y, 9);
        if (h % 6 == 0)
            level -= 1;
        // Moss covers the upper-left region on two of every three hash values.
        if (moss && fy < -14 - fx * 0.3 && h % 3 != 0)
            return Shade(ramp::Grass, 9 + (h % 2 ? 1 : 0));
        return Shade(ramp::Stone, level);
    }));
    Line(p, {-6 * scale, -10 * scale}, {4 * scale, 4 * scale}, 1.2, Shade(ramp::Stone, 4));
}

void Building(PlacedPicture& p, bool plaster)
{
    // Footprint: the diamond inset to 40 x 20; walls 44 high, a hipped roof above.
    const double wall = 44;
    int wallRamp = plaster ? ramp::Plaster : ramp::Wood;
    int roofRamp = plaster ? ramp::RoofRed : ramp::RoofSlate;
    ShadowEllipse(p, 6, 6, 46, 20);
    FillPolygon(p.picture, {{-40.0 - p.left, 0.0 - p.top}, {0.0 - p.left, 20.0 - p.top}, {0.0 - p.left, 20 - wall - p.top}, {-40.0 - p.left, -wall - p.top}},
                At(p, [&](int32_t x, int32_t y, double, double) {
                    int level = plaster ? 11 : 10;
                    // Along the left wall y rises half a pixel per x, so y - x/2 is constant on
                    // lines parallel to its foot.
                    if (!plaster && ((y - x / 2) & 7) == 0)
                        level -= 3;  // planks
                    return Shade(wallRamp, level);
                }));
    FillPolygon(p.picture, {{0.0 - p.left, 20.0 - p.top}, {40.0 - p.left, 0.0 - p.top}, {40.0 - p.left, -wall - p.top}, {0.0 - p.left, 20 - wall - p.top}},
                At(p, [&](int32_t x, int32_t y, double, double) {
                    int level = plaster ? 8 : 7;
                    // The right wall falls half a pixel per x, hence y + x/2.
                    if (!plaster && ((y + x / 2) & 7) == 0)
                        level -= 3;
                    return Shade(wallRamp, level);
                }));
    // Timber corner posts, a door on the left wall, windows.
    Line(p, {0, 20}, {0, 20 - wall}, 3, Shade(ramp::Wood, 5));
    Line(p, {-40, 0}, {-40, -wall}, 3, Shade(ramp::Wood, 6));
    Line(p, {40, 0}, {40, -wall}, 3, Shade(ramp::Wood, 4));
    Poly(p, {{-24, 8}, {-14, 13}, {-14, -13}, {-24, -18}}, Shade(ramp::Wood, 5));
    Ellipse(p, -16.5, -1, 1.2, 1.2, ramp::Yellow, 11, 0);
    // The slope follows the wall the window sits on: +0.5 left, -0.5 right.
    auto window = [&](double x0, double y0, bool right) {
        double slope = right ? -0.5 : 0.5;
        Poly(p, {{x0, y0}, {x0 + 10, y0 + 10 * slope}, {x0 + 10, y0 + 10 * slope - 11}, {x0, y0 - 11}}, Shade(ramp::Dark, 3));
        Poly(p, {{x0 + 1.5, y0 - 1.5 + 0.75 * slope}, {x0 + 8.5, y0 - 1.5 + 8.5 * slope}, {x0 + 8.5, y0 + 8.5 * slope - 6}, {x0 + 1.5, y0 - 6 + 1.5 * slope}},
             Shade(ramp::Yellow, right ? 8 : 10));
    };
    window(-36, -16, false);
    window(10, 4, true);
    window(26, -4, true);
    // Roof: eaves a little outside the walls, ridge running along the cell's u axis.
    double eave = -wall + 2;
    Point2 L{-47, eave}, B{0, 24 + eave}, R{47, eave}, T{0, -24 + eave};
    Point2 ridgeA{-14, eave - 38}, ridgeB{20, eave - 55};
    (void)T;
    FillPolygon(p.picture, {{L.x - p.left, L.y - p.top}, {B.x - p.left, B.y - p.top}, {ridgeB.x - p.left + 0, ridgeB.y - p.top + 34}, {ridgeA.x - p.left, ridgeA.y - p.top}},
                At(p, [&](int32_t x, int32_t y, double, double) {
                    // Adding 6 before the second modulo keeps the remainder non-negative for
                    // negative coordinates.
                    int level = 10 - (((y - x / 2) % 6 + 6) % 6 == 0 ? 2 : 0);
                    return Shade(roofRamp, level);
                }));
    FillPolygon(p.picture, {{B.x - p.left, B.y - p.top}, {R.x - p.left, R.y - p.top}, {ridgeB.x - p.left, ridgeB.y - p.top}, {ridgeA.x - p.left + 34, ridgeA.y - p.top + 17}},
                At(p, [&](int32_t x, int32_t y, double, double) {
                    int level = 7 - (((y + x / 2) % 6 + 6) % 6 == 0 ? 2 : 0);
                    return Shade(roofRamp, level);
                }));
    FillPolygon(p.picture, {{ridgeA.x - p.left, ridgeA.y - p.top}, {ridgeA.x + 34 - p.left, ridgeA.y + 17 - p.top}, {ridgeB.x - p.left, ridgeB.y - p.top}},
                At(p, [&](int32_t, int32_t, double, double) { return Shade(roofRamp, 12); }));
    Line(p, ridgeA, ridgeB, 2.5, Shade(roofRamp, 5));
    // Chimney on the shaded slope.
    Poly(p, {{16, -80}, {24, -84}, {24, -106}, {16, -102}}, Shade(ramp::Stone, 7));
    Poly(p, {{10, -77}, {16, -80}, {16, -102}, {10, -99}}, Shade(ramp::Stone, 10));
}

void WallFace(PlacedPicture& p, Point2 a, Point2 b, bool lit)
{
    const double height = 26;
    FillPolygon(p.picture, {{a.x - p.left, a.y - p.top}, {b.x - p.left, b.y - p.top}, {b.x - p.left, b.y - height - p.top}, {a.x - p.left, a.y - height - p.top}},
                At(p, [&](int32_t x, int32_t y, double, double) {
                    // The wall's foot line. rise is the height of pixel y above it in column x.
                    double slope = (b.y - a.y) / (b.x - a.x);
                    double rise = (a.y + (x - a.x) * slope) - y;  // height above the foot
                    // Brick courses are 6.5 pixels high. Odd courses shift the vertical joints by
                    // 6, and joints repeat every 12.
                    int course = static_cast<int>(rise / 6.5);
                    int level = lit ? 10 : 7;
                    double along = x + (course % 2) * 6;
                    // Adding 240 keeps fmod's argument positive for x down to -240; fmod keeps the
                    // sign of its first argument. For example, x = -48 gives 192, a joint.
                    if (std::fmod(rise, 6.5) < 1.1 || std::fmod(along + 240, 12) < 1.1)
                        level -= 3;
                    // The top 4 pixels form a lighter coping.
                    if (rise > height - 4)
                        level = lit ? 13 : 11;
                    return Shade(ramp::Stone, level);
                }));
}

}  // namespace

const RampPalette& MapPalette()
{
    static const RampPalette palette = BuildRamps({Rgb(92, 150, 64), Rgb(58, 120, 58), Rgb(150, 112, 72), Rgb(222, 200, 140),
                                                   Rgb(58, 118, 190), Rgb(140, 140, 146), Rgb(120, 80, 48), Rgb(178, 64, 48),
                                                   Rgb(76, 92, 128), Rgb(226, 212, 176), Rgb(236, 200, 60), Rgb(220, 96, 140),
                                                   Rgb(240, 240, 236), Rgb(48, 44, 52), Rgb(160, 150, 136), Rgb(34, 76, 140)});
    return palette;
}

bool InDiamond(int32_t x, int32_t y)
{
    // Pixel centres never fall on a diamond's edge, so this partitions the plane exactly.
    int32_t dx = 2 * x + 1 - TileWidth, dy = 2 * y + 1 - TileHeight;  // twice the offset from the centre
    // This is a diamond half as tall as it is wide. It reaches the tile's top and bottom edges
    // only when TileHeight is half of TileWidth.
    return std::abs(dx) + 2 * std::abs(dy) < TileWidth;
}

PlacedPicture GroundTile(Ground ground, int variant)
{
    // The anchor is the tile centre.
    PlacedPicture p = Blank(-TileWidth / 2, -TileHeight / 2, TileWidth, TileHeight);
    // Distinct for each ground and variant pair while variant stays below 16; the +1 keeps it away
    // from 0.
    uint32_t seed = static_cast<uint32_t>(static_cast<int>(ground) * 16 + variant + 1);
    for (int32_t y = 0; y < TileHeight; ++y)
        for (int32_t x = 0; x < TileWidth; ++x) {
            if (!InDiamond(x, y))
                continue;
            uint32_t h = HashInts(x, y, static_cast<int32_t>(seed));
            // Sampling at doubled y makes noise features half as tall on screen as they are wide.
            double n = Noise(x, y * 2, 14, seed);
            int value = 0;
            switch (ground) {
            case Ground::Grass: {
                int level = 8 + Round((n - 0.5) * 3) - (variant == 2 ? 1 : 0);
                if (h % 13 == 0)
                    level += 2;
                else if (h % 17 == 0)
                    level -= 2;
                value = Shade(ramp::Grass, level);
                break;
            }
            case Ground::Dirt:
                value = Shade(ramp::Dirt, 8 + Round((n - 0.5) * 3) + (h % 11 == 0 ? -2 : 0) + (h % 13 == 0 ? 1 : 0));
                break;
            case Ground::Water: {
                // Only wave crests above 0.93 brighten, by 3 levels.
                double wave = std::sin((x * 0.35 + y * 0.9) + variant * 2.0 + n * 4);
                int level = 7 + Round((n - 0.5) * 2) + (wave > 0.93 ? 3 : 0);
                value = Shade(ramp::Water, level);
                break;
            }
            case Ground::Stone:
                value = Shade(ramp::Stone, 8 + Round((n - 0.5) * 4) + (h % 7 == 0 ? -2 : 0) + (h % 19 == 0 ? 2 : 0));
                break;
            case Ground::Sand:
                value = Shade(ramp::Sand, 9 + Round((n - 0.5) * 2) + (h % 9 == 0 ? -1 : 0) + (h % 23 == 0 ? 2 : 0));
                break;
            case Ground::Cobble: {
                // Three by three stones laid along the cell's own axes.
                double u = (x + 0.5) / TileWidth - (y + 0.5) / TileHeight + 0.5;
                double v = (x + 0.5) / TileWidth + (y + 0.5) / TileHeight - 0.5;
                // Odd stone columns shift by half a stone, giving a staggered bond.
                double fu = u * 3, fv = v * 3 + (static_cast<int>(std::floor(u * 3)) % 2) * 0.5;
                double au = fu - std::floor(fu), av = fv - std::floor(fv);
                int stone = static_cast<int>(HashInts(static_cast<int>(std::floor(fu)), static_cast<int>(std::floor(fv)), static_cast<int32_t>(seed)) % 3);
                int level = 8 + stone - 1 + (h % 9 == 0 ? -1 : 0);
                // Thin low edges become mortar, the next band a highlight, and the far edges a
                // shadow.
                if (au < 0.08 || av < 0.08)
                    level = 4;
                else if (au < 0.2 || av < 0.2)
                    level += 2;
                else if (au > 0.88 || av > 0.88)
                    level -= 2;
                value = Shade(ramp::Cobble, level);
                break;
            }
            }
            p.picture.Paint(x, y, value, 1.0);
        }
    // Small details laid over the texture.
    Random rng(seed * 7919u);
    auto spot = [&](int count, auto paint) {
        for (int k = 0; k < count; ++k) {
            // A spot whose 3-pixel neighbourhood leaves the diamond is skipped, not retried, so
            // fewer than count may appear.
            int32_t x = rng.Range(8, TileWidth - 9), y = rng.Range(6, TileHeight - 7);
            if (InDiamond(x - 3, y) && InDiamond(x + 3, y) && InDiamond(x, y - 3) && InDiamond(x, y + 3))
                paint(x, y);
        }
    };
    IndexCanvas& c = p.picture;
    // Clips each pixel to both the canvas and the diamond.
    auto paintIn = [&](int32_t x, int32_t y, int value) {
        if (x >= 0 && y >= 0 && x < c.width && y < c.height && InDiamond(x, y))
            c.Paint(x, y, value, 1.0);
    };
    switch (ground) {
    case Ground::Grass:
        spot(26, [&](int32_t x, int32_t y) {
            paintIn(x, y, Shade(ramp::Grass, 11));
            paintIn(x, y - 1, Shade(ramp::Grass, 12));
            paintIn(x + 1, y + 1, Shade(ramp::Grass, 6));
        });
        if (variant == 1)
            spot(9, [&](int32_t x, int32_t y) {
                // The nested draws give yellow half the time and pink or white a quarter each. The
                // second draw happens only when the first fails.
                int colour = rng.Percent(50) ? Shade(ramp::Yellow, 11) : (rng.Percent(50) ? Shade(ramp::Pink, 10) : Shade(ramp::White, 14));
                paintIn(x, y, colour);
                paintIn(x + 1, y, colour);
                paintIn(x, y + 1, Shade(ramp::Grass, 5));
            });
        break;
    case Ground::Dirt:
        spot(variant == 2 ? 3 : 7, [&](int32_t x, int32_t y) {
            paintIn(x, y, Shade(ramp::Stone, 11));
            paintIn(x + 1, y, Shade(ramp::Stone, 9));
            paintIn(x, y + 1, Shade(ramp::Dirt, 5));
            paintIn(x + 1, y + 1, Shade(ramp::Dirt, 5));
        });
        if (variant == 2)
            spot(8, [&](int32_t x, int32_t y) {
                paintIn(x, y, Shade(ramp::Grass, 9));
                paintIn(x, y - 1, Shade(ramp::Grass, 10));
            });
        break;
    case Ground::Water:
        spot(5, [&](int32_t x, int32_t y) {
            for (int k = -2; k <= 2; ++k)
                paintIn(x + k, y, Shade(ramp::Water, std::abs(k) == 2 ? 10 : 12));
        });
        break;
    case Ground::Sand:
        spot(3, [&](int32_t x, int32_t y) { paintIn(x, y, Shade(ramp::White, 14)); });
        break;
    default:
        break;
    }
    return p;
}

PlacedPicture PropSprite(Prop prop)
{
    PlacedPicture p;
    switch (prop) {
    // Each Blank places the anchor at the cell centre. For example, the oak extends 130 above the
    // anchor and 24 below it.
    case Prop::Oak: p = Blank(-48, -130, 96, 154); Oak(p); break;
    case Prop::Pine: p = Blank(-48, -140, 96, 164); Pine(p); break;
    case Prop::Bush: p = Blank(-32, -36, 64, 60); Bush(p); break;
    case Prop::Rock: p = Blank(-36, -30, 72, 54); RockShape(p, 0.8, false); break;
    case Prop::Boulder: p = Blank(-44, -48, 88, 72); RockShape(p, 1.35, true); break;
    case Prop::House: p = Blank(-48, -112, 96, 136); Building(p, true); break;
    case Prop::Cottage: p = Blank(-48, -112, 96, 136); Building(p, false); break;
    case Prop::WallU:
        p = Blank(-48, -54, 50, 56);
        WallFace(p, {-48, 0}, {0, -24}, true);
        break;
    case Prop::WallV:
        p = Blank(-48, -28, 50, 54);
        WallFace(p, {-48, 0}, {0, 24}, false);
        break;
    case Prop::WallCorner:
        p = Blank(-54, -60, 56, 86);
        WallFace(p, {-48, 0}, {0, -24}, true);
        WallFace(p, {-48, 0}, {0, 24}, false);
        Poly(p, {{-54, 2}, {-48, 5}, {-48, -31}, {-54, -34}}, Shade(ramp::Stone, 11));
        Poly(p, {{-48, 5}, {-42, 2}, {-42, -34}, {-48, -31}}, Shade(ramp::Stone, 7));
        Poly(p, {{-54, -34}, {-48, -31}, {-42, -34}, {-48, -37}}, Shade(ramp::Stone, 13));
        break;
    case Prop::Fountain:
        p = Blank(-44, -76, 88, 100);
        // The basin stays inside the cell's diamond: the cells in front are drawn later.
        Ellipse(p, 0, 0, 33, 16, ramp::Stone, 10, 1.5);
        Ellipse(p, 0, -2, 27, 12, ramp::Water, 8, 1.0);
        Poly(p, {{-5, 0}, {5, 0}, {4, -40}, {-4, -40}}, Shade(ramp::Stone, 9));
        Ellipse(p, 0, -40, 14, 6, ramp::Stone, 11, 1.0);
        for (int side = -1; side <= 1; side += 2)
            for (int k = 0; k < 3; ++k)
                StrokeCurve(p.picture, {0.0 - p.left, -44.0 - p.top}, {side * (10.0 + k * 6) - p.left, -64.0 + k * 4 - p.top},
                            {side * (12.0 + k * 5) - p.left, -6.0 - p.top}, 1.6, Flat{Shade(ramp::Water, 12 + (k == 0 ? 2 : 0))});
        Ellipse(p, 0, -50, 3, 7, ramp::White, 14, 0.5);
        break;
    case Prop::Lamp:
        p = Blank(-12, -78, 24, 84);
        Poly(p, {{-2, 2}, {2, 2}, {2, -60}, {-2, -60}}, Shade(ramp::Dark, 5));
        Poly(p, {{-7, -60}, {7, -60}, {5, -74}, {-5, -74}}, Shade(ramp::Dark, 4));
        Poly(p, {{-4, -62}, {4, -62}, {3, -72}, {-3, -72}}, Shade(ramp::Yellow, 13));
        break;
    }
    DarkenSilhouette(p.picture, 4);
    // Props that never called ShadowEllipse still leave with a zero mask of picture size.
    if (p.shade.empty())
        p.shade.assign(p.picture.alpha.size(), 0);
    return p;
}

PlacedPicture Compose(const PlacedPicture& base, const PlacedPicture& top)
{
    // The output covers the union of both pictures' anchor rectangles.
    int32_t left = std::min(base.left, top.left), up = std::min(base.top, top.top);
    int32_t right = std::max(base.left + base.picture.width, top.left + top.picture.width);
    int32_t down = std::max(base.top + base.picture.height, top.top + top.picture.height);
    PlacedPicture out = Blank(left, up, right - left, down - up);
    for (int32_t y = 0; y < base.picture.height; ++y)
        for (int32_t x = 0; x < base.picture.width; ++x) {
            size_t i = base.picture.At(x, y);
            // Pixels of at least 128 alpha are copied at full opacity; fainter ones are dropped.
            if (base.picture.alpha[i] >= 128)
                out.picture.Paint(x + base.left - left, y + base.top - up, base.picture.index[i], 1.0);
        }
    for (int32_t y = 0; y < top.picture.height; ++y)
        for (int32_t x = 0; x < top.picture.width; ++x) {
            size_t i = top.picture.At(x, y);
            int32_t ox = x + top.left - left, oy = y + top.top - up;
            if (top.picture.alpha[i] >= 128) {
                out.picture.Paint(ox, oy, top.picture.index[i], 1.0);
            } else if (!top.shade.empty() && top.shade[i]) {
                size_t o = out.picture.At(ox, oy);
                if (out.picture.alpha[o] >= 128)
                    out.picture.index[o] = static_cast<uint8_t>((out.picture.index[o] & 0xF0) | std::max(0, (out.picture.index[o] & 0x0F) - 3));
            }
        }
    return out;
}

PlacedPicture ComposeOnNeighbour(const PlacedPicture& ground, const PlacedPicture& top, int32_t dx, int32_t dy)
{
    // The result keeps the ground's bounds and anchor; top is read as if its anchor sat at (-dx,
    // -dy) from the ground's.
    PlacedPicture out = ground;
    for (int32_t y = 0; y < out.picture.height; ++y)
        for (int32_t x = 0; x < out.picture.width; ++x) {
            size_t o = out.picture.At(x, y);
            // Only opaque ground pixels change, so the result stays diamond-shaped.
            if (out.picture.alpha[o] < 128)
                continue;
            // The same point in the coordinates of `top`.
            int32_t tx = x + out.left + dx - top.left, ty = y + out.top + dy - top.top;
            if (tx < 0 || ty < 0 || tx >= top.picture.width || ty >= top.picture.height)
                continue;
            size_t i = top.picture.At(tx, ty);
            if (top.picture.alpha[i] >= 128)
                out.picture.index[o] = top.picture.index[i];
            else if (!top.shade.empty() && top.shade[i])
                out.picture.index[o] = static_cast<uint8_t>((out.picture.index[o] & 0xF0) | std::max(0, (out.picture.index[o] & 0x0F) - 3));
        }
    return out;
}

}  // namespace pellomir
