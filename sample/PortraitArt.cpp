/*
 * Paints a character portrait into an IndexCanvas by stacking shapes from back to front.
 * DrawPortrait derives a scale and the head's centre, radii and shoulder line, stores them in a
 * Sitter, and passes that Sitter to every painting step in a fixed order. Each step fills ellipses
 * and polygons or strokes curves, and its per-pixel lambda picks a level on one of the person's
 * ramps through Shade or Lit. Some shaders return -1 instead of a level, which is how they cut a
 * shape back, for example to a lid line, a hairline or a neckline. The Expression changes only the
 * eyes, brows, mouth and a few details.
 */
#include "sample/PortraitArt.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pellomir {

namespace {

// std::lround rounds halves away from zero, so -0.5 becomes -1 and 0.5 becomes 1.
int Round(double v) { return static_cast<int>(std::lround(v)); }

// Everything a painting step needs: the person, the expression and the head's geometry.
struct Sitter {
    // Person, canvas and ramps are held by reference. A Sitter is built and used only inside
    // DrawPortrait, while all three are alive.
    const Person& p;
    Expression ex;
    IndexCanvas& c;
    double s;           // scale against a 220 x 300 portrait
    double hx, hy;      // head centre
    double rx, ry;      // head radii
    double shoulderY;   // top of the shoulders
    // Bound to person.ramps, so each step reads ramp indices from the person.
    const PersonRamps& r;

    // Light comes from the upper left of the unmirrored picture.
    int Lit(int ramp, int base, double nx, double ny, double strength = 1.0) const
    {
        // Adds round((-1.6*nx - 1.3*ny) * strength) to the base level. At nx = ny = -1 that is +3
        // (round of 2.9), and at nx = ny = 1 it is -3.
        return Shade(ramp, base + Round((-nx * 1.6 - ny * 1.3) * strength));
    }
};

// Smile and Laugh draw each eye as a single arc, so Eye returns early for them.
bool Closed(Expression e) { return e == Expression::Smile || e == Expression::Laugh; }

// Painted first, so the body, face and front hair cover its inner parts.
void BackHair(Sitter& t)
{
    const Person& p = t.p;
    auto hairShader = [&](int32_t x, int32_t, double nx, double ny) {
        // Every third band of 7*s columns is two levels darker. The +100 keeps the value positive
        // for columns up to 700*s left of centre, so the % result is not negative there.
        int stripe = (static_cast<int>((x - t.hx) / (7 * t.s) + 100)) % 3 == 0 ? -2 : 0;
        return t.Lit(t.r.hair, p.hairLevel - 1 + stripe, nx, ny, 0.8);
    };
    if (p.hair == HairStyle::Long) {
        double top = t.hy - t.ry * 0.2, bottom = t.hy + t.ry * 2.1;
        std::vector<Point2> pts = {{t.hx - t.rx * 1.2, top}, {t.hx - t.rx * 1.45, t.hy + t.ry * 0.9},
                                   {t.hx - t.rx * 1.55, bottom}};
        // Seven points along the bottom edge alternate between 10*s below it (odd i) and 4*s above
        // it, which gives the ends a jagged fringe.
        for (int i = 1; i < 8; ++i) {
            double x = t.hx - t.rx * 1.55 + t.rx * 3.1 * i / 8.0;
            pts.push_back({x, bottom + ((i % 2) ? 10 : -4) * t.s});
        }
        // The right side mirrors the left, so the polygon closes back at the top.
        pts.push_back({t.hx + t.rx * 1.55, bottom});
        pts.push_back({t.hx + t.rx * 1.45, t.hy + t.ry * 0.9});
        pts.push_back({t.hx + t.rx * 1.2, top});
        FillPolygon(t.c, pts, hairShader);
    }
    if (p.hair == HairStyle::Ponytail) {
        // The ponytail lies only on the picture's right, at +rx offsets.
        std::vector<Point2> pts = {{t.hx + t.rx * 0.6, t.hy - t.ry * 0.85}, {t.hx + t.rx * 1.45, t.hy - t.ry * 0.6},
                                   {t.hx + t.rx * 1.75, t.hy + t.ry * 0.4}, {t.hx + t.rx * 1.6, t.hy + t.ry * 1.5},
                                   {t.hx + t.rx * 1.35, t.hy + t.ry * 0.7}, {t.hx + t.rx * 0.9, t.hy - t.ry * 0.1}};
        FillPolygon(t.c, pts, hairShader);
        FillEllipse(t.c, t.hx + t.rx * 1.05, t.hy - t.ry * 0.62, 8 * t.s, 8 * t.s,
                    [&](int32_t, int32_t, double nx, double ny) { return t.Lit(t.r.trim, 9, nx, ny); });
    }
    if (p.hair == HairStyle::Bun)
        FillEllipse(t.c, t.hx, t.hy - t.ry * 1.02, t.rx * 0.55, t.rx * 0.5, hairShader);
    // The back of the hood fills behind the head; Headgear later adds its front rim over the hair.
    if (p.headwear == Headwear::Hood)
        FillEllipse(t.c, t.hx, t.hy - t.ry * 0.05, t.rx * 1.5, t.ry * 1.32,
                    [&](int32_t, int32_t, double nx, double ny) { return t.Lit(t.r.cloth2, 6, nx, ny); });
}

void Body(Sitter& t)
{
    const Person& p = t.p;
    IndexCanvas& c = t.c;
    double W = c.width, H = c.height, s = t.s;
    // The body moves by 0.3 of the lean while the head moves by all of it (see DrawPortrait), so a
    // leaning figure tilts instead of sliding sideways.
    double cx = W / 2 + p.lean * s * 0.3;
    // Shoulder half-width is capped at W/2 - 2 so the outline stays inside the picture.
    double brx = std::min(W / 2 - 2, 100 * s * p.shoulders), bry = 62 * s;
    // The shoulder arc is centred one bry below shoulderY, so its top lies on shoulderY.
    double bcy = t.shoulderY + bry;

    // Neck first; the clothes cover its foot.
    double nw = 15 * s * p.neck * (p.feminine ? 0.85 : 1.0);
    FillPolygon(c, {{t.hx - nw, t.hy + t.ry * 0.5}, {t.hx + nw, t.hy + t.ry * 0.5}, {cx + nw * 1.1, t.shoulderY + 20 * s}, {cx - nw * 1.1, t.shoulderY + 20 * s}},
                [&](int32_t x, int32_t y, double, double) {
                    // Two levels darker above hy + 0.95*ry, where the head shades the neck, and
                    // one lighter on the left side facing the light.
                    int level = p.skinLevel - 2 - (y < t.hy + t.ry * 0.95 ? 2 : 0) + (x < t.hx - nw * 0.3 ? 1 : 0);
                    return Shade(t.r.skin, level);
                });

    // A vest shows the white shirt between its panels at level 12. Armour uses the metal ramp.
    int clothRamp = p.outfit == Outfit::Armour ? t.r.metal : (p.outfit == Outfit::Vest ? t.r.white : t.r.cloth);
    int clothLevel = p.outfit == Outfit::Vest ? 12 : p.clothLevel;
    // Shoulders: a rounded top over straight sides down to the picture's foot.
    std::vector<Point2> outline;
    // Angles run 0..π, from cx - brx through the arc top to cx + brx. The two points at H + 1
    // close the outline below the last row.
    for (int i = 0; i <= 24; ++i) {
        double a = 3.14159265358979 * i / 24.0;
        outline.push_back({cx - std::cos(a) * brx, bcy - std::sin(a) * bry});
    }
    outline.push_back({cx + brx, H + 1});
    outline.push_back({cx - brx, H + 1});
    FillPolygon(c, outline, [&](int32_t x, int32_t y, double, double) {
        // Clamping ny to [-1, 0] means only nx shades the straight sides below the arc centre. At
        // the left edge nx is near -1, which adds round(2.2) = 2 levels.
        double nx = (x + 0.5 - cx) / brx, ny = std::clamp((y + 0.5 - bcy) / bry, -1.0, 0.0);
        int level = clothLevel + Round(-nx * 2.2 - ny * 1.2);
        // Folds of cloth: a few soft vertical creases.
        if (p.outfit != Outfit::Armour) {
            // A creased pixel is one where sin(...) > 0.92, which makes thin diagonal creases
            // repeating about every 2π*17*s columns. Armour skips them.
            double fold = std::sin((x - cx) / (17 * s) + (y - t.shoulderY) / (60 * s));
            if (fold > 0.92)
                level -= 2;
        }
        return Shade(clothRamp, level);
    });

    // Every neckline, collar and clasp below is placed relative to the shoulder line.
    double ny0 = t.shoulderY;
    switch (p.outfit) {
    case Outfit::Tunic:
    case Outfit::Robe: {
        // The robe's V of bare skin is shallower and narrower than the tunic's (30*s by 20*s
        // against 46*s by 26*s).
        double depth = p.outfit == Outfit::Robe ? 30 * s : 46 * s;
        double half = p.outfit == Outfit::Robe ? 20 * s : 26 * s;
        FillPolygon(c, {{cx - half, ny0 - 2 * s}, {cx + half, ny0 - 2 * s}, {cx, ny0 + depth}},
                    [&](int32_t, int32_t y, double, double) { return Shade(t.r.skin, p.skinLevel - 2 - (y < ny0 + 8 * s ? 1 : 0)); });
        int trimLevel = 10;
        StrokeCurve(c, {cx - half - 2 * s, ny0 - 4 * s}, {cx - half / 2, ny0 + depth / 2}, {cx, ny0 + depth + 2 * s}, 6 * s, Flat{Shade(t.r.trim, trimLevel)});
        // The right edge uses trim two levels darker, matching light from the left.
        StrokeCurve(c, {cx + half + 2 * s, ny0 - 4 * s}, {cx + half / 2, ny0 + depth / 2}, {cx, ny0 + depth + 2 * s}, 6 * s, Flat{Shade(t.r.trim, trimLevel - 2)});
        if (p.outfit == Outfit::Robe) {
            // A wide collar folded over both shoulders.
            for (int side = -1; side <= 1; side += 2) {
                // Each collar flap reaches 52*s past the V. The left flap uses level 11 and the
                // right level 8, each one level darker below ny0 + 30*s.
                FillPolygon(c, {{cx + side * half, ny0 - 4 * s}, {cx + side * (half + 52 * s), ny0 + 6 * s}, {cx + side * (half + 40 * s), ny0 + 40 * s}, {cx + side * 4 * s, ny0 + depth + 6 * s}},
                            [&](int32_t, int32_t y, double, double) { return Shade(t.r.trim, (side < 0 ? 11 : 8) - (y > ny0 + 30 * s ? 1 : 0)); });
            }
            FillEllipse(c, cx, ny0 + depth + 8 * s, 7 * s, 7 * s, [&](int32_t, int32_t, double nx, double ny2) { return t.Lit(t.r.iris, 11, nx, ny2); });
        }
        break;
    }
    case Outfit::Armour: {
        // Collar of the undershirt, a breastplate ridge and two pauldrons.
        FillEllipse(c, cx, ny0 + 2 * s, 30 * s, 12 * s, [&](int32_t, int32_t, double nx, double ny2) { return t.Lit(t.r.cloth, 8, nx, ny2); });
        // A ridge runs from below the collar down to the picture's foot.
        StrokeCurve(c, {cx, ny0 + 16 * s}, {cx, ny0 + 60 * s}, {cx, H}, 3 * s, Flat{Shade(t.r.metal, 14)});
        for (int side = -1; side <= 1; side += 2) {
            // Pauldron centres sit 30*s inside each shoulder edge.
            double px = cx + side * (brx - 30 * s);
            FillEllipse(c, px, ny0 + 30 * s, 44 * s, 32 * s, [&](int32_t, int32_t, double nx, double ny2) {
                // Within about 0.22 of (nx, ny) = (-0.35, -0.45), the upper left of each pauldron,
                // the level jumps to 15.
                double specular = (nx + 0.35) * (nx + 0.35) + (ny2 + 0.45) * (ny2 + 0.45);
                return Shade(t.r.metal, specular < 0.05 ? 15 : 8 + Round(-nx * 2.5 - ny2 * 2.0));
            });
            StrokeCurve(c, {px - 40 * s, ny0 + 40 * s}, {px, ny0 + 58 * s}, {px + 40 * s, ny0 + 40 * s}, 3 * s, Flat{Shade(t.r.trim, 10)});
            // Three rivets; the outer two (k = ±1) sit 3*s higher than the middle one.
            for (int k = -1; k <= 1; ++k)
                FillEllipse(c, px + k * 14 * s, ny0 + 46 * s + std::abs(k) * -3 * s, 2.2 * s, 2.2 * s, Flat{Shade(t.r.metal, 15)});
        }
        break;
    }
    case Outfit::Vest:
        for (int side = -1; side <= 1; side += 2) {
            // Each panel runs from 16*s beside the centre out to 4 px past the shoulder edge and
            // down to the foot. Pixels more than 60*s out from cx are two levels darker.
            FillPolygon(c, {{cx + side * 16 * s, ny0 + 4 * s}, {cx + side * (brx + 4), ny0 + 10 * s}, {cx + side * (brx + 4), H}, {cx + side * 24 * s, H}},
                        [&](int32_t x, int32_t, double, double) { return Shade(t.r.cloth, p.clothLevel + (side * (x - cx) > 60 * s ? -2 : 0)); });
            for (int k = 0; k < 3; ++k)
                FillEllipse(c, cx + side * 20 * s, ny0 + (40 + 28 * k) * s, 3 * s, 3 * s, Flat{Shade(t.r.metal, 13)});
        }
        FillPolygon(c, {{cx - 14 * s, ny0 - 2 * s}, {cx + 14 * s, ny0 - 2 * s}, {cx, ny0 + 24 * s}},
                    [&](int32_t, int32_t, double, double) { return Shade(t.r.skin, p.skinLevel - 2); });
        break;
    case Outfit::Coat:
        // Lapels rise 22*s above the shoulder line; the left one is lighter (10 against 7).
        for (int side = -1; side <= 1; side += 2)
            FillPolygon(c, {{cx + side * 12 * s, ny0 - 22 * s}, {cx + side * 34 * s, ny0 - 10 * s}, {cx + side * 36 * s, ny0 + 20 * s}, {cx + side * 4 * s, ny0 + 36 * s}},
                        [&](int32_t, int32_t, double, double) { return Shade(t.r.cloth2, side < 0 ? 10 : 7); });
        // A closing line down the centre with four buttons 9*s to its right.
        StrokeCurve(c, {cx, ny0 + 36 * s}, {cx, ny0 + 80 * s}, {cx, H}, 2 * s, Flat{Shade(t.r.outline, 3)});
        for (int k = 0; k < 4; ++k)
            FillEllipse(c, cx + 9 * s, ny0 + (50 + 26 * k) * s, 3.2 * s, 3.2 * s, Flat{Shade(t.r.metal, 13)});
        break;
    case Outfit::Dress:
        FillEllipse(c, cx, ny0 - 4 * s, 52 * s, 34 * s, [&](int32_t, int32_t y, double, double) {
            // Rows above ny0 - 4*s return -1, leaving only the lower half of the ellipse as a bare
            // neckline.
            return y < ny0 - 4 * s ? -1 : Shade(t.r.skin, p.skinLevel - 1 - (y < ny0 + 4 * s ? 1 : 0));
        });
        // Neckline trim, then a thinner necklace curve and a pendant.
        StrokeCurve(c, {cx - 52 * s, ny0 - 2 * s}, {cx, ny0 + 68 * s}, {cx + 52 * s, ny0 - 2 * s}, 5 * s, Flat{Shade(t.r.trim, 10)});
        StrokeCurve(c, {cx - 26 * s, ny0 - 2 * s}, {cx, ny0 + 24 * s}, {cx + 26 * s, ny0 - 2 * s}, 2 * s, Flat{Shade(t.r.metal, 13)});
        FillEllipse(c, cx, ny0 + 12 * s, 5 * s, 6 * s, [&](int32_t, int32_t, double nx, double ny2) { return t.Lit(t.r.iris, 11, nx, ny2); });
        break;
    }
    if (p.headwear == Headwear::Hood) {
        // The hood's cloth drapes over the shoulders around the neck.
        FillPolygon(c, {{t.hx - t.rx * 1.4, t.hy + t.ry * 0.4}, {t.hx + t.rx * 1.4, t.hy + t.ry * 0.4}, {cx + 70 * s, ny0 + 30 * s}, {cx, ny0 + 52 * s}, {cx - 70 * s, ny0 + 30 * s}},
                    [&](int32_t x, int32_t y, double, double) {
                        // Inside an ellipse around the face and above ny0 - 4*s the drape returns
                        // -1, leaving the face and neck opening clear.
                        double dx = (x - t.hx) / (t.rx * 0.95), dy = (y - t.hy - t.ry * 0.1) / (t.ry * 1.0);
                        if (dx * dx + dy * dy < 1.0 && y < ny0 - 4 * s)
                            return -1;
                        return Shade(t.r.cloth2, 8 + (x < cx ? 1 : -1) - (y > ny0 + 20 * s ? 1 : 0));
                    });
    }
}

void Face(Sitter& t)
{
    const Person& p = t.p;
    IndexCanvas& c = t.c;
    double s = t.s;
    // Ears sit behind the face outline.
    for (int side = -1; side <= 1; side += 2) {
        // Ears are placed at 0.96*rx either side, slightly below the head centre.
        double ex = t.hx + side * t.rx * 0.96, ey = t.hy + t.ry * 0.08;
        FillEllipse(c, ex, ey, 8 * s, 13 * s, [&](int32_t, int32_t, double nx, double ny) { return t.Lit(t.r.skin, p.skinLevel - 1, nx, ny); });
        // The inner ear is four levels darker and shifted 1.5*s outward.
        FillEllipse(c, ex + side * 1.5 * s, ey, 3.5 * s, 8 * s, Flat{Shade(t.r.skin, p.skinLevel - 4)});
        if (p.earrings)
            FillEllipse(c, ex, ey + 15 * s, 3.5 * s, 3.5 * s, [&](int32_t, int32_t, double nx, double ny) { return t.Lit(t.r.metal, 12, nx, ny); });
    }
    // jaw = 1 gives taper 0.1 and jaw = 0 gives 0.55. A larger taper narrows the lower face more.
    double taper = 0.1 + 0.45 * (1.0 - p.jaw);
    FillEllipse(c, t.hx, t.hy, t.rx, t.ry, [&](int32_t, int32_t, double nx, double ny) {
        if (ny > 0.1) {
            // Below ny = 0.1 the allowed half-width is the ellipse's own, scaled down linearly
            // with depth. For jaw 0.5 (taper 0.325) at ny = 0.55: sqrt(1 - 0.3025) * (1 -
            // 0.325*0.5) ≈ 0.70, so pixels with |nx| > 0.70 are cut.
            double allowed = std::sqrt(std::max(0.0, 1.0 - ny * ny)) * (1.0 - taper * (ny - 0.1) / 0.9);
            if (std::abs(nx) > allowed)
                return -1;
        }
        double rr = nx * nx + ny * ny;
        int level = p.skinLevel + Round(-nx * 1.2 - ny * 0.8);
        // The right cheek beyond nx = 0.62 and the rim (nx² + ny² > 0.8) each lose one level.
        if (nx > 0.62)
            level -= 1;
        if (rr > 0.8)
            level -= 1;
        return Shade(t.r.skin, level);
    });
    // A shine spot on the upper left of a bald head, capped at level 15.
    if (p.hair == HairStyle::Bald)
        FillEllipse(c, t.hx - t.rx * 0.35, t.hy - t.ry * 0.7, t.rx * 0.22, t.ry * 0.1, Flat{Shade(t.r.skin, std::min(15, p.skinLevel + 3))});
}

void Eye(Sitter& t, int side)
{
    const Person& p = t.p;
    IndexCanvas& c = t.c;
    double s = t.s;
    // Older faces (age 2) get eyes 0.9 as wide and 0.75 as tall. Feminine eyes are taller (1.12
    // against 0.85).
    double ew = 11 * s * p.eyeSize * (p.age == 2 ? 0.9 : 1.0);
    double eh = 12 * s * p.eyeSize * (p.feminine ? 1.12 : 0.85) * (p.age == 2 ? 0.75 : 1.0);
    double ex = t.hx + side * t.rx * 0.40, ey = t.hy + t.ry * 0.12;
    double look = p.lookX * s;
    int line = Shade(t.r.outline, 3);

    if (Closed(t.ex)) {
        // The middle control point sits above the ends, so the closed eye reads as an upward arc.
        StrokeCurve(c, {ex - ew, ey + 2 * s}, {ex, ey - eh * 1.0}, {ex + ew, ey + 2 * s}, 3.2 * s, Flat{line});
        return;
    }
    double open = 0.85, innerDrop = 0.0, irisScale = 1.0;
    switch (t.ex) {
    case Expression::Angry: open = 0.6, innerDrop = 0.55; break;
    case Expression::Sad: open = 0.6, innerDrop = -0.4; break;
    case Expression::Surprised: open = 1.05, irisScale = 0.72; break;
    case Expression::Worried: open = 0.75, innerDrop = -0.3; break;
    case Expression::Smirk: open = 0.5; break;
    default: break;
    }
    // The lid line: its height at column x, the inner corner (towards the nose) dropped or raised.
    auto lidY = [&](double x) {
        // For the left eye (side -1) the inner corner is at ex + ew, and for the right eye at ex -
        // ew; inward runs from -1 at the outer corner to +1 at the inner one.
        double inward = (x - ex) * -side / ew;  // +1 at the inner corner
        // At the outer corner the lid is eh*open above ey. Towards the inner corner it moves by
        // innerDrop*eh*0.9 in total: Angry (0.55) lowers it by about 0.5*eh and Sad (-0.4) raises
        // it by 0.36*eh.
        return ey - eh * open + innerDrop * eh * 0.5 * (inward + 1.0) * 0.9;
    };
    FillEllipse(c, ex, ey, ew, eh * 0.9, [&](int32_t x, int32_t y, double, double) {
        // The white, iris, pupil and catchlight each return -1 above the lid line, so they are cut
        // by the same lid.
        return y + 0.5 < lidY(x + 0.5) ? -1 : Shade(t.r.white, 14);
    });
    double ix = ex + look, iy = ey + eh * 0.08;
    FillEllipse(c, ix, iy, ew * 0.62 * irisScale, eh * 0.78 * irisScale, [&](int32_t x, int32_t y, double, double ny) {
        // The iris runs from level 3 at its top to 11 at its bottom, since round(±3.5) is ±4.
        return y + 0.5 < lidY(x + 0.5) ? -1 : Shade(t.r.iris, 7 + Round(ny * 3.5));
    });
    FillEllipse(c, ix, iy + eh * 0.05, ew * 0.26 * irisScale, eh * 0.38 * irisScale, [&](int32_t x, int32_t y, double, double) {
        return y + 0.5 < lidY(x + 0.5) ? -1 : Shade(t.r.outline, 1);
    });
    FillEllipse(c, ix - ew * 0.22, iy - eh * 0.25, 2.4 * s, 2.4 * s, [&](int32_t x, int32_t y, double, double) {
        return y + 0.5 < lidY(x + 0.5) ? -1 : Shade(t.r.white, 15);
    });
    // Upper lid and lashes, lower lid.
    Point2 inner{ex - side * ew * 1.08, lidY(ex - side * ew * 1.08) + eh * 0.35};
    Point2 outer{ex + side * ew * 1.12, lidY(ex + side * ew * 1.12) + eh * 0.3};
    Point2 mid{ex, lidY(ex) - eh * 0.35};
    StrokeCurve(c, inner, mid, outer, (p.feminine ? 3.6 : 3.0) * s, Flat{line});
    // Feminine eyes get a short lash flick past the outer corner.
    if (p.feminine)
        StrokeCurve(c, outer, {outer.x + side * 3 * s, outer.y - 2 * s}, {outer.x + side * 6 * s, outer.y - 5 * s}, 2.2 * s, Flat{line});
    StrokeCurve(c, {ex - ew * 0.7, ey + eh * 0.82}, {ex, ey + eh * 0.98}, {ex + ew * 0.7, ey + eh * 0.82}, 1.3 * s, Flat{Shade(t.r.skin, p.skinLevel - 4)});
    // Age 2 adds a line past the outer corner and one under the eye.
    if (p.age == 2) {
        StrokeCurve(c, {ex + side * ew * 1.3, ey + 2 * s}, {ex + side * ew * 1.6, ey + 4 * s}, {ex + side * ew * 1.75, ey + 8 * s}, 1.2 * s, Flat{Shade(t.r.skin, p.skinLevel - 3)});
        StrokeCurve(c, {ex - ew * 0.6, ey + eh * 1.25}, {ex, ey + eh * 1.5}, {ex + ew * 0.6, ey + eh * 1.25}, 1.1 * s, Flat{Shade(t.r.skin, p.skinLevel - 3)});
    }
}

void Brow(Sitter& t, int side)
{
    const Person& p = t.p;
    double s = t.s;
    // Brows sit 20*s above the eye centres.
    double ex = t.hx + side * t.rx * 0.40, by = t.hy + t.ry * 0.12 - 20 * s;
    double innerUp = 0, bothUp = 0;
    switch (t.ex) {
    // innerUp raises only the inner end (y decreases) and bothUp raises the whole brow. Angry's
    // negative value pulls the inner end down.
    case Expression::Angry: innerUp = -7 * s; break;
    case Expression::Sad:
    case Expression::Worried: innerUp = 6 * s; break;
    case Expression::Surprised: bothUp = 6 * s; break;
    // Smirk raises the right brow by 4*s and lowers the left by 1*s.
    case Expression::Smirk: bothUp = side > 0 ? 4 * s : -1 * s; break;
    case Expression::Laugh:
    case Expression::Smile: bothUp = 2 * s; break;
    default: break;
    }
    Point2 inner{ex - side * 12 * s, by - innerUp - bothUp + 2 * s};
    Point2 outer{ex + side * 14 * s, by - bothUp + 3 * s};
    // The middle point takes 40% of the inner lift, so a raised inner end bends the brow rather
    // than tilting it straight.
    Point2 mid{ex, by - bothUp - 4 * s - innerUp * 0.4};
    // Without hair, brows use the outline ramp at a fixed level 4.
    int ramp = p.hair == HairStyle::Bald ? t.r.outline : t.r.hair;
    double width = (p.feminine ? 2.6 : 4.2) * s * (p.age == 2 ? 1.2 : 1.0);
    StrokeCurve(t.c, inner, mid, outer, width, Flat{Shade(ramp, p.hair == HairStyle::Bald ? 4 : p.hairLevel - 4)});
}

void Mouth(Sitter& t)
{
    const Person& p = t.p;
    IndexCanvas& c = t.c;
    double s = t.s;
    double mx = t.hx + 1 * s, my = t.hy + t.ry * 0.64, mw = (p.feminine ? 8.5 : 10) * s;
    int line = Shade(t.r.lips, 4);
    // Nose: a soft shadow line and a nostril.
    StrokeCurve(c, {t.hx + 2 * s, t.hy + t.ry * 0.28}, {t.hx + 6 * s, t.hy + t.ry * 0.40}, {t.hx + 3 * s, t.hy + t.ry * 0.46}, 2.0 * s, Flat{Shade(t.r.skin, p.skinLevel - 3)});
    FillEllipse(c, t.hx - 2 * s, t.hy + t.ry * 0.45, 2.2 * s, 1.4 * s, Flat{Shade(t.r.skin, p.skinLevel - 4)});

    if (p.beard) {
        FillEllipse(c, t.hx, t.hy + t.ry * 0.55, t.rx * 1.0, t.ry * 0.72, [&](int32_t x, int32_t y, double nx, double ny) {
            // The beard's top edge is 0.40*ry below the head centre in the middle and 0.15*ry at
            // the sides, so it climbs up the cheeks; pixels above it return -1.
            double top = t.hy + t.ry * (0.15 + 0.25 * (1.0 - std::abs(nx)));
            if (y < top)
                return -1;
            // Every other band of 4*s columns is one level darker, giving strands.
            int strand = (static_cast<int>((x - t.hx) / (4 * s) + 100)) % 2;
            return Shade(t.r.hair, p.hairLevel - 1 + Round(-nx * 1.5 - ny * 1.0) - strand);
        });
        // A skin patch where the mouth will be.
        FillEllipse(c, mx, my + 2 * s, mw * 1.2, 7 * s, Flat{Shade(t.r.skin, p.skinLevel - 3)});
    }
    switch (t.ex) {
    case Expression::Laugh:
    case Expression::Surprised: {
        bool laugh = t.ex == Expression::Laugh;
        double ow = laugh ? mw * 1.3 : 5.5 * s, oh = laugh ? 15 * s : 8 * s;
        // Laugh centres a tall ellipse on my - 3*s and drops its upper half, leaving an open D
        // shape whose top 3.5*s is a band of teeth. Surprised is a small oval centred 1*s below
        // my.
        double top = laugh ? my - 3 * s : my - oh * 0.5;
        FillEllipse(c, mx, laugh ? top : my + 1 * s, ow, oh, [&](int32_t, int32_t y, double, double ny) {
            if (laugh && y < top)
                return -1;
            if (laugh && y < top + 3.5 * s)
                return Shade(t.r.white, 14);
            // Below ny = 0.35 the inside uses lips level 9, and above it the dark level 2.
            return ny > 0.35 ? Shade(t.r.lips, 9) : Shade(t.r.lips, 2);
        });
        break;
    }
    case Expression::Smile:
        // Ends above the middle control point turn the corners up for Smile; Angry and Sad put the
        // middle above and turn them down.
        StrokeCurve(c, {mx - mw * 1.2, my - 2 * s}, {mx, my + 7 * s}, {mx + mw * 1.2, my - 2 * s}, 2.4 * s, Flat{line});
        break;
    case Expression::Angry:
        StrokeCurve(c, {mx - mw, my + 3 * s}, {mx, my - 4 * s}, {mx + mw, my + 3 * s}, 2.6 * s, Flat{line});
        break;
    case Expression::Sad:
        StrokeCurve(c, {mx - mw * 0.8, my + 3 * s}, {mx, my - 2 * s}, {mx + mw * 0.8, my + 3 * s}, 2.0 * s, Flat{line});
        break;
    case Expression::Worried:
        // Worried joins two half-curves that bend opposite ways, giving a wavy line.
        StrokeCurve(c, {mx - mw, my + 1 * s}, {mx - mw * 0.4, my - 3 * s}, {mx, my + 1 * s}, 1.8 * s, Flat{line});
        StrokeCurve(c, {mx, my + 1 * s}, {mx + mw * 0.4, my + 4 * s}, {mx + mw, my}, 1.8 * s, Flat{line});
        break;
    case Expression::Smirk:
        StrokeCurve(c, {mx - mw * 0.8, my + 1 * s}, {mx + mw * 0.3, my + 2 * s}, {mx + mw * 1.2, my - 4 * s}, 2.2 * s, Flat{line});
        break;
    default:
        StrokeCurve(c, {mx - mw, my}, {mx, my + 1.5 * s}, {mx + mw, my}, 2.0 * s, Flat{line});
        break;
    }
    // Feminine faces get a lower-lip line, except with an open mouth.
    if (p.feminine && t.ex != Expression::Laugh && t.ex != Expression::Surprised)
        StrokeCurve(c, {mx - mw * 0.45, my + 4.5 * s}, {mx, my + 6 * s}, {mx + mw * 0.45, my + 4.5 * s}, 1.8 * s, Flat{Shade(t.r.lips, 9)});
    if (p.moustache) {
        for (int side = -1; side <= 1; side += 2)
            StrokeCurve(c, {mx, my - 7 * s}, {mx + side * 10 * s, my - 9 * s}, {mx + side * 18 * s, my + 1 * s}, 5 * s, Flat{Shade(t.r.hair, p.hairLevel - 2)});
    }
}

void Details(Sitter& t)
{
    const Person& p = t.p;
    IndexCanvas& c = t.c;
    double s = t.s;
    // Blush shows for Laugh, Worried, a feminine Smile or any child (age 0).
    bool blush = t.ex == Expression::Laugh || t.ex == Expression::Worried || (p.feminine && t.ex == Expression::Smile) || p.age == 0;
    for (int side = -1; side <= 1; side += 2) {
        double cx = t.hx + side * t.rx * 0.5, cy = t.hy + t.ry * 0.42;
        if (blush)
            for (int k = -1; k <= 1; ++k)
                StrokeCurve(c, {cx + k * 5 * s - 2 * s, cy + 3 * s}, {cx + k * 5 * s, cy}, {cx + k * 5 * s + 2 * s, cy - 3 * s}, 1.6 * s, Flat{Shade(t.r.lips, 11)});
        if (p.freckles)
            for (int k = 0; k < 5; ++k)
                FillEllipse(c, cx + ((k * 7) % 13 - 6) * s, cy - 4 * s + ((k * 5) % 7) * s, 1.0 * s, 1.0 * s, Flat{Shade(t.r.skin, p.skinLevel - 4)});
    }
    // The scar is always on the left cheek.
    if (p.scar)
        StrokeCurve(c, {t.hx - t.rx * 0.62, t.hy - t.ry * 0.08}, {t.hx - t.rx * 0.5, t.hy + t.ry * 0.15}, {t.hx - t.rx * 0.3, t.hy + t.ry * 0.38}, 2.2 * s, Flat{Shade(t.r.lips, 7)});
    if (p.age == 2) {
        for (int side = -1; side <= 1; side += 2)
            StrokeCurve(c, {t.hx + side * 10 * s, t.hy + t.ry * 0.42}, {t.hx + side * 18 * s, t.hy + t.ry * 0.55}, {t.hx + side * 17 * s, t.hy + t.ry * 0.72}, 1.3 * s, Flat{Shade(t.r.skin, p.skinLevel - 3)});
        StrokeCurve(c, {t.hx - 18 * s, t.hy - t.ry * 0.42}, {t.hx, t.hy - t.ry * 0.46}, {t.hx + 18 * s, t.hy - t.ry * 0.42}, 1.2 * s, Flat{Shade(t.r.skin, p.skinLevel - 3)});
    }
    if (p.glasses) {
        for (int side = -1; side <= 1; side += 2) {
            double gx = t.hx + side * t.rx * 0.40, gy = t.hy + t.ry * 0.13;
            double grx = 15 * s, gry = 12 * s, band = 2.2 * s;
            FillEllipse(c, gx, gy, grx, gry, [&](int32_t x, int32_t y, double, double) {
                double dx = (x + 0.5 - gx) / (grx - band), dy = (y + 0.5 - gy) / (gry - band);
                // The inner ellipse, 2.2*s smaller on each radius, returns -1, so each lens is a
                // ring.
                return dx * dx + dy * dy < 1.0 ? -1 : Shade(t.r.metal, 10);
            });
        }
        StrokeCurve(c, {t.hx - t.rx * 0.40 + 14 * s, t.hy + t.ry * 0.1}, {t.hx, t.hy + t.ry * 0.05}, {t.hx + t.rx * 0.40 - 14 * s, t.hy + t.ry * 0.1}, 2 * s, Flat{Shade(t.r.metal, 10)});
    }
    if (t.ex == Expression::Worried) {
        // A sweat drop at the right temple: a triangle tip over a round base with a highlight at
        // its upper left.
        double dx = t.hx + t.rx * 0.92, dy = t.hy - t.ry * 0.25;
        FillPolygon(c, {{dx, dy - 16 * s}, {dx + 5.5 * s, dy}, {dx - 5.5 * s, dy}}, Flat{Shade(t.r.iris, 13)});
        FillEllipse(c, dx, dy + 1 * s, 5.8 * s, 6.5 * s, [&](int32_t, int32_t, double nx, double ny) { return Shade(t.r.iris, nx < -0.2 && ny < 0 ? 15 : 12); });
    }
}

// The hair over the forehead and the sides of the head.
void FrontHair(Sitter& t)
{
    const Person& p = t.p;
    IndexCanvas& c = t.c;
    double s = t.s;
    // A bald head keeps only two side tufts.
    if (p.hair == HairStyle::Bald) {
        for (int side = -1; side <= 1; side += 2)
            FillEllipse(c, t.hx + side * t.rx * 0.92, t.hy - t.ry * 0.12, t.rx * 0.18, t.ry * 0.3, [&](int32_t, int32_t, double nx, double ny) {
                return t.Lit(t.r.hair, p.hairLevel - 1, nx, ny);
            });
        return;
    }
    // Spiky hair has wider strands and deeper teeth. Bob sits lower on the forehead (bangTop 0.30)
    // and reaches furthest down the sides (0.62*ry below centre).
    double period = (p.hair == HairStyle::Spiky ? 19 : 13) * s;
    double amp = (p.hair == HairStyle::Spiky ? 0.24 : p.hair == HairStyle::Bob ? 0.03 : 0.11) * t.ry;
    double bangTop = p.hair == HairStyle::Bob ? 0.30 : 0.38;
    double side = (p.hair == HairStyle::Bob ? 0.62 : p.hair == HairStyle::Long ? 0.45 : p.hair == HairStyle::Spiky ? 0.0 : 0.15);
    auto hairline = [&](double x) {
        double u = (x - t.hx) / t.rx;
        // The phase uses |x - hx|, so the fringe pattern is mirrored about the head centre.
        double phase = std::fmod(std::abs(x - t.hx) + 1000 * period, period) / period;
        double tooth = std::abs(phase - 0.5) * 2.0;  // 1 at strand tips, 0 between
        // Where tooth is 1 the fringe edge is at hy - bangTop*ry, and where it is 0 it lies amp
        // lower.
        double front = t.hy - t.ry * bangTop + amp * (1.0 - tooth);
        if (p.hair == HairStyle::Long || p.hair == HairStyle::Ponytail || p.hair == HairStyle::Bun)
            front -= t.ry * 0.14 * std::max(0.0, 1.0 - std::abs(u + 0.25) * 1.6);  // a parting
        // From |u| = 0.72 to 0.92 the hairline blends from the fringe to the side height hy +
        // side*ry. Spiky's side of 0 ends the side hair level with the head centre.
        double edge = std::clamp((std::abs(u) - 0.72) / 0.2, 0.0, 1.0);
        return front * (1.0 - edge) + (t.hy + t.ry * side) * edge;
    };
    if (p.hair == HairStyle::Spiky) {
        for (int k = -3; k <= 3; ++k) {
            // Seven spikes fan from straight up (k = 0) to ±2.94 rad, ±0.42 apart. Left ones (k <
            // 0) are one level lighter than the hair level and right ones one darker.
            double a = k * 0.42 - 1.5708;
            double bx = t.hx + std::cos(a) * t.rx * 0.7, by = t.hy - t.ry * 0.2 + std::sin(a) * t.ry * 0.75;
            double tx = t.hx + std::cos(a) * t.rx * 1.45, ty = t.hy - t.ry * 0.2 + std::sin(a) * t.ry * 1.35;
            double nx = -std::sin(a) * 16 * s, ny = std::cos(a) * 16 * s;
            FillPolygon(c, {{bx - nx, by - ny}, {tx, ty}, {bx + nx, by + ny}}, [&](int32_t, int32_t, double, double) { return Shade(t.r.hair, p.hairLevel + (k < 0 ? 1 : -1)); });
        }
    }
    double capY = t.hy - t.ry * 0.16;
    FillEllipse(c, t.hx, capY, t.rx * 1.1, t.ry * 0.98, [&](int32_t x, int32_t y, double nx, double ny) {
        // Pixels whose centre lies below the hairline return -1, so the cap keeps only the hair
        // above the forehead and down the sides.
        if (y + 0.5 > hairline(x + 0.5))
            return -1;
        int level = p.hairLevel + Round(-nx * 1.6 - ny * 1.0);
        // Strand lines slant 0.35 per row, mirrored at the centre, and repeat every half period;
        // pixels within 1.3*s of one are two levels darker.
        double strands = std::fmod(std::abs(x - t.hx + (y - capY) * 0.35 * (x < t.hx ? -1 : 1)) + 1000 * period, period * 0.5);
        if (strands < 1.3 * s)
            level -= 2;
        // A narrow band around ny = -0.5, on the left and centre, is three levels lighter except
        // on strand lines.
        if (std::abs(ny + 0.5) < 0.07 && nx < 0.45 && nx > -0.75 && strands > 2.5 * s)
            level += 3;  // the shine band
        return Shade(t.r.hair, level);
    });
    if (p.hair == HairStyle::Long) {
        // Locks hanging beside the face to 1.85*ry below centre. The right one is one level
        // darker, and every third 5*s band two more.
        for (int sd = -1; sd <= 1; sd += 2)
            FillPolygon(c, {{t.hx + sd * t.rx * 0.72, t.hy - t.ry * 0.35}, {t.hx + sd * t.rx * 1.12, t.hy - t.ry * 0.2}, {t.hx + sd * t.rx * 1.28, t.hy + t.ry * 1.5}, {t.hx + sd * t.rx * 1.02, t.hy + t.ry * 1.85}, {t.hx + sd * t.rx * 0.88, t.hy + t.ry * 0.8}},
                        [&](int32_t x, int32_t, double, double) {
                            int stripe = (static_cast<int>((x - t.hx) / (5 * s) + 100)) % 3 == 0 ? -2 : 0;
                            return Shade(t.r.hair, p.hairLevel + (sd < 0 ? 0 : -1) + stripe);
                        });
    }
}

void Headgear(Sitter& t)
{
    const Person& p = t.p;
    IndexCanvas& c = t.c;
    double s = t.s;
    switch (p.headwear) {
    case Headwear::Headband:
        StrokeCurve(c, {t.hx - t.rx * 1.02, t.hy - t.ry * 0.3}, {t.hx, t.hy - t.ry * 0.62}, {t.hx + t.rx * 1.02, t.hy - t.ry * 0.3}, 9 * s, Flat{Shade(t.r.trim, 9)});
        // A tail of the band hanging down the right side.
        StrokeCurve(c, {t.hx + t.rx * 1.0, t.hy - t.ry * 0.3}, {t.hx + t.rx * 1.35, t.hy - t.ry * 0.1}, {t.hx + t.rx * 1.45, t.hy + t.ry * 0.35}, 6 * s, Flat{Shade(t.r.trim, 7)});
        break;
    case Headwear::Circlet:
        StrokeCurve(c, {t.hx - t.rx * 1.0, t.hy - t.ry * 0.36}, {t.hx, t.hy - t.ry * 0.66}, {t.hx + t.rx * 1.0, t.hy - t.ry * 0.36}, 3.2 * s, Flat{Shade(t.r.metal, 12)});
        FillEllipse(c, t.hx, t.hy - t.ry * 0.5, 5 * s, 6.5 * s, [&](int32_t, int32_t, double nx, double ny) { return nx < -0.2 && ny < -0.2 ? Shade(t.r.white, 15) : Shade(t.r.iris, 10); });
        break;
    case Headwear::Hood:
        FillEllipse(c, t.hx, t.hy - t.ry * 0.08, t.rx * 1.42, t.ry * 1.3, [&](int32_t x, int32_t y, double nx, double ny) {
            double dx = (x + 0.5 - t.hx) / (t.rx * 1.02), dy = (y + 0.5 - t.hy - t.ry * 0.12) / (t.ry * 1.05);
            // The face opening and everything below ny = 0.45 return -1, leaving the lower part to
            // the drape painted in Body.
            if (dx * dx + dy * dy < 1.0 || ny > 0.45)
                return -1;
            return t.Lit(t.r.cloth2, 9, nx, ny);
        });
        break;
    case Headwear::Helmet: {
        double brim = t.hy - t.ry * 0.32;
        FillEllipse(c, t.hx, t.hy - t.ry * 0.18, t.rx * 1.2, t.ry * 1.02, [&](int32_t, int32_t y, double nx, double ny) {
            // Below the brim the middle (|nx| < 0.78) is open for the face, and nothing is painted
            // below hy + 0.55*ry, so the cheek guards end there.
            if (y > brim && std::abs(nx) < 0.78)
                return -1;
            if (y > t.hy + t.ry * 0.55)
                return -1;
            double specular = (nx + 0.4) * (nx + 0.4) + (ny + 0.55) * (ny + 0.55);
            return Shade(t.r.metal, specular < 0.03 ? 15 : 9 + Round(-nx * 2.5 - ny * 1.5));
        });
        StrokeCurve(c, {t.hx - t.rx * 0.98, brim}, {t.hx, brim - 6 * s}, {t.hx + t.rx * 0.98, brim}, 6 * s, Flat{Shade(t.r.metal, 6)});
        // A nose guard from the brim to 0.32*ry below the head centre, lit on its left half.
        FillPolygon(c, {{t.hx - 4 * s, brim - 4 * s}, {t.hx + 4 * s, brim - 4 * s}, {t.hx + 3 * s, t.hy + t.ry * 0.32}, {t.hx - 3 * s, t.hy + t.ry * 0.32}},
                    [&](int32_t x, int32_t, double, double) { return Shade(t.r.metal, x < t.hx ? 12 : 8); });
        // A plume sweeping back over the right of the crown.
        FillPolygon(c, {{t.hx - 6 * s, t.hy - t.ry * 1.1}, {t.hx + 4 * s, t.hy - t.ry * 1.55}, {t.hx + 40 * s, t.hy - t.ry * 1.45}, {t.hx + 60 * s, t.hy - t.ry * 0.9}, {t.hx + 8 * s, t.hy - t.ry * 1.08}},
                    [&](int32_t, int32_t y, double, double) { return Shade(t.r.cloth2, 9 - (y > t.hy - t.ry * 1.2 ? 2 : 0)); });
        break;
    }
    case Headwear::Hat: {
        double brimY = t.hy - t.ry * 0.5;
        FillPolygon(c, {{t.hx - t.rx * 0.82, brimY}, {t.hx - t.rx * 0.66, t.hy - t.ry * 1.45}, {t.hx + t.rx * 0.2, t.hy - t.ry * 1.6}, {t.hx + t.rx * 0.7, t.hy - t.ry * 1.4}, {t.hx + t.rx * 0.82, brimY}},
                    [&](int32_t x, int32_t, double, double) { return Shade(t.r.cloth2, x < t.hx - t.rx * 0.2 ? 9 : 7); });
        // The brim is 1.75*rx wide, well past the crown.
        FillEllipse(c, t.hx, brimY, t.rx * 1.75, 11 * s, [&](int32_t, int32_t, double nx, double ny) { return t.Lit(t.r.cloth2, 7, nx, ny); });
        StrokeCurve(c, {t.hx - t.rx * 0.8, brimY - 8 * s}, {t.hx, brimY - 10 * s}, {t.hx + t.rx * 0.8, brimY - 8 * s}, 7 * s, Flat{Shade(t.r.trim, 10)});
        break;
    }
    case Headwear::None:
        break;
    }
}


}  // namespace

IndexCanvas DrawPortrait(const Person& person, Expression expression, int32_t width, int32_t height)
{
    IndexCanvas canvas(width, height);
    // The scale keeps the 220 x 300 layout inside the canvas. A 110 x 200 canvas gives min(0.5,
    // 0.667) = 0.5.
    double s = std::min(width / 220.0, height / 300.0);
    Sitter t{person, expression, canvas, s, 0, 0, 0, 0, 0, person.ramps};
    // A child's head (age 0) is 5% wider, 5% shorter and 10*s lower.
    t.rx = 54 * s * person.headWidth * (person.age == 0 ? 1.05 : 1.0);
    t.ry = 64 * s * person.headHeight * (person.age == 0 ? 0.95 : 1.0);
    t.hx = width / 2.0 + person.lean * s;
    t.hy = height * 0.38 + (person.age == 0 ? 10 * s : 0);
    // Shoulders start 1.28*ry below the head centre.
    t.shoulderY = t.hy + t.ry * 1.28;

    // Each step paints over the ones before it. FrontHair follows the eyes so the fringe can cover
    // the forehead, brows follow it so they show over the fringe, and Headgear covers both.
    BackHair(t);
    Body(t);
    Face(t);
    Eye(t, -1);
    Eye(t, 1);
    Mouth(t);
    Details(t);
    FrontHair(t);
    Brow(t, -1);
    Brow(t, 1);
    Headgear(t);
    // Runs last, over all the finished layers.
    DarkenSilhouette(canvas, 5);
    return canvas;
}

}  // namespace pellomir
