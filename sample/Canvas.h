// A picture painted in palette terms for the sample art: every pixel holds one palette index
// (ramp * 16 + level) and a coverage byte, 0 where the picture has no pixel. The painters below
// take a shader (x, y, nx, ny) -> index or -1; nx, ny is the point's place inside an ellipse
// (-1..1), 0 for other shapes. Edges get fractional coverage so the atlas type has soft alpha.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pellomir {

struct IndexCanvas {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> index;  // row-major
    std::vector<uint8_t> alpha;  // row-major, 0..255

    IndexCanvas() = default;
    IndexCanvas(int32_t w, int32_t h)
        : width(w), height(h), index(static_cast<size_t>(w) * static_cast<size_t>(h), 0),
          alpha(static_cast<size_t>(w) * static_cast<size_t>(h), 0)
    {
    }

    size_t At(int32_t x, int32_t y) const { return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x); }

    // Paints one pixel with coverage 0..1. Palette art cannot blend two colours, so a pixel
    // takes the new colour when it was empty or when the new shape covers most of it.
    void Paint(int32_t x, int32_t y, int value, double coverage)
    {
        if (value < 0 || x < 0 || y < 0 || x >= width || y >= height || coverage <= 0.0)
            return;
        size_t i = At(x, y);
        int a = static_cast<int>(std::lround(std::min(coverage, 1.0) * 255.0));
        if (alpha[i] == 0 || coverage >= 0.5)
            index[i] = static_cast<uint8_t>(value);
        alpha[i] = static_cast<uint8_t>(std::max<int>(alpha[i], a));
    }
};

// Darkens the picture's silhouette -- covered pixels next to an uncovered one -- by `steps`
// levels of their ramp, so the picture reads against any background.
inline void DarkenSilhouette(IndexCanvas& c, int steps)
{
    const auto uncovered = [&](int32_t x, int32_t y) {
        return x < 0 || y < 0 || x >= c.width || y >= c.height ? false : c.alpha[c.At(x, y)] < 128;
    };
    std::vector<uint8_t> edge(c.alpha.size(), 0);
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x)
            edge[c.At(x, y)] = c.alpha[c.At(x, y)] >= 128
                && (uncovered(x - 1, y) || uncovered(x + 1, y) || uncovered(x, y - 1) || uncovered(x, y + 1));
    for (size_t i = 0; i < edge.size(); ++i)
        if (edge[i])
            c.index[i] = static_cast<uint8_t>((c.index[i] & 0xF0) | std::max(0, (c.index[i] & 0x0F) - steps));
}

inline int Shade(int ramp, int level) { return ramp * 16 + std::clamp(level, 0, 15); }

template <typename Shader>
void FillEllipse(IndexCanvas& c, double cx, double cy, double rx, double ry, Shader shader)
{
    if (rx <= 0 || ry <= 0)
        return;
    int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(cy - ry)));
    int32_t y1 = std::min(c.height - 1, static_cast<int32_t>(std::ceil(cy + ry)));
    double soft = std::min(rx, ry);
    for (int32_t y = y0; y <= y1; ++y) {
        double ny = (y + 0.5 - cy) / ry;
        double rest = 1.0 - ny * ny;
        if (rest <= -0.05)
            continue;
        double half = rx * std::sqrt(std::max(rest, 0.0)) + 1.0;
        int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(cx - half)));
        int32_t x1 = std::min(c.width - 1, static_cast<int32_t>(std::ceil(cx + half)));
        for (int32_t x = x0; x <= x1; ++x) {
            double nx = (x + 0.5 - cx) / rx;
            double r = std::sqrt(nx * nx + ny * ny);
            double coverage = (1.0 - r) * soft + 0.5;
            if (coverage <= 0.0)
                continue;
            c.Paint(x, y, shader(x, y, nx, ny), coverage);
        }
    }
}

struct Point2 {
    double x, y;
};

// Even-odd polygon fill with four sub-rows per pixel row for soft edges.
template <typename Shader>
void FillPolygon(IndexCanvas& c, const std::vector<Point2>& pts, Shader shader)
{
    if (pts.size() < 3)
        return;
    double minY = pts[0].y, maxY = pts[0].y;
    for (const Point2& p : pts) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(minY)));
    int32_t y1 = std::min(c.height - 1, static_cast<int32_t>(std::ceil(maxY)));
    std::vector<double> cover(static_cast<size_t>(c.width) + 2);
    std::vector<double> xs;
    for (int32_t y = y0; y <= y1; ++y) {
        std::fill(cover.begin(), cover.end(), 0.0);
        int32_t lo = c.width, hi = -1;
        for (int sub = 0; sub < 4; ++sub) {
            double sy = y + 0.125 + 0.25 * sub;
            xs.clear();
            for (size_t i = 0; i < pts.size(); ++i) {
                const Point2& a = pts[i];
                const Point2& b = pts[(i + 1) % pts.size()];
                if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy))
                    xs.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
            }
            std::sort(xs.begin(), xs.end());
            for (size_t i = 0; i + 1 < xs.size(); i += 2) {
                double l = std::max(0.0, xs[i]), r = std::min<double>(c.width, xs[i + 1]);
                if (r <= l)
                    continue;
                int32_t pl = static_cast<int32_t>(std::floor(l)), pr = static_cast<int32_t>(std::ceil(r)) - 1;
                for (int32_t px = pl; px <= pr; ++px) {
                    double ov = std::min<double>(px + 1, r) - std::max<double>(px, l);
                    if (ov > 0)
                        cover[static_cast<size_t>(px)] += ov * 0.25;
                }
                lo = std::min(lo, pl);
                hi = std::max(hi, pr);
            }
        }
        for (int32_t x = lo; x <= hi; ++x) {
            double cv = cover[static_cast<size_t>(x)];
            if (cv > 0.0)
                c.Paint(x, y, shader(x, y, 0.0, 0.0), cv);
        }
    }
}

// A round-capped stroke along a quadratic curve from a through control b to c.
template <typename Shader>
void StrokeCurve(IndexCanvas& c, Point2 a, Point2 b, Point2 e, double width, Shader shader)
{
    double length = std::hypot(b.x - a.x, b.y - a.y) + std::hypot(e.x - b.x, e.y - b.y);
    int steps = std::max(2, static_cast<int>(length / std::max(0.75, width * 0.35)));
    for (int i = 0; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps, u = 1.0 - t;
        double x = u * u * a.x + 2 * u * t * b.x + t * t * e.x;
        double y = u * u * a.y + 2 * u * t * b.y + t * t * e.y;
        FillEllipse(c, x, y, width / 2, width / 2, shader);
    }
}

// A shader of one flat colour.
struct Flat {
    int value;
    int operator()(int32_t, int32_t, double, double) const { return value; }
};

}  // namespace pellomir
