// The literal DTX drawing rules, pixel by pixel, for tests and benchmarks to compare the shipped
// drawing against. Slow on purpose: every pixel gets its own surface test and data test.
// Pixels whose data lies outside the pool or the atlas are skipped; the cursor still advances.
// Runs with a negative Length draw nothing and leave the cursor where it is.
#pragma once

#include <cstdint>

#include "formats/Dtx.h"
#include "platform/Surface16.h"

namespace pellomir::reference {

// The alpha nibble is dropped, and each 4-bit channel goes to the top of its RGB565 field: red to
// bits 12-15, green to bits 7-10 and blue to bits 1-4. For example, 0x0F00 becomes 0xF000.
inline uint16_t Argb4444ToRgb565(uint16_t c)
{
    const uint32_t r = (c >> 8) & 0xF;
    const uint32_t g = (c >> 4) & 0xF;
    const uint32_t b = c & 0xF;
    return static_cast<uint16_t>((r << 12) | (g << 7) | (b << 1));
}

// An alpha of 0 leaves dest untouched. Otherwise each field is mixed as floor(s*a/15) +
// floor(d*(15-a)/15), and the mask drops the bits below the field. The sum never exceeds the
// field's maximum, so it cannot spill into the next field. An alpha of 15 copies the source
// exactly.
inline void BlendArgb4444(uint16_t c, uint16_t& dest)
{
    const uint32_t a = (c >> 12) & 0xF;
    if (a == 0) return;
    const uint32_t s = Argb4444ToRgb565(c);
    const uint32_t d = dest;
    uint32_t result = 0;
    for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu})
        result |= (((s & m) * a) / 15 + ((d & m) * (15 - a)) / 15) & m;
    dest = static_cast<uint16_t>(result);
}

// The test is done in 64 bits, so a coordinate plus an offset cannot overflow before it is
// compared.
inline bool OnSurface(const Surface16& surface, int64_t dx, int64_t dy)
{
    return 0 <= dx && dx < surface.Width() && 0 <= dy && dy < surface.Height();
}

// When mirrored, column c is reflected to x + w - c, so c = 0 lands at x + w and c = w lands at x.
// When not mirrored, column c lands at x + c.
inline int64_t TargetColumn(int32_t x, int64_t c, int32_t w, bool mirrored)
{
    return mirrored ? int64_t{x} + w - c : int64_t{x} + c;
}

// True only when all bytes from p to p + bytes - 1 lie inside the pixel pool.
inline bool InPool(const TDtx& owner, int64_t p, int64_t bytes)
{
    return p >= 0 && p + bytes <= static_cast<int64_t>(owner.PixelPool().size());
}

// Reads a little-endian 16-bit value from pool bytes p and p + 1. Every caller checks
// InPool(owner, p, 2) first.
inline uint16_t PoolPixel16(const TDtx& owner, int64_t p)
{
    const auto& pool = owner.PixelPool();
    return static_cast<uint16_t>(pool[static_cast<size_t>(p)] | (pool[static_cast<size_t>(p + 1)] << 8));
}

// Callers check OnSurface first, so dy fits the int32_t cast.
inline void SetPixel(Surface16& surface, int64_t dx, int64_t dy, uint16_t value)
{
    surface.Row(static_cast<int32_t>(dy))[dx] = value;
}

// Each pixel is one pool byte that indexes the palette. The pool offset p advances for every
// pixel, including skipped ones, so later runs still read their own bytes.
inline void DrawType0(const TDtxImage& image, int32_t x, int32_t y, Surface16& surface, bool mirrored)
{
    const TDtx& owner = image.Owner();
    const TDtxHeader& header = image.Header();
    int64_t p = header.PixelOffset;
    for (const TDtxRun& run : header.Runs) {
        for (int64_t k = 0; k < run.Length; ++k) {
            const int64_t c = int64_t{run.X} + k;
            const int64_t dx = TargetColumn(x, c, header.MirrorWidth, mirrored);
            const int64_t dy = int64_t{y} + run.Y;
            if (OnSurface(surface, dx, dy) && InPool(owner, p, 1))
                SetPixel(surface, dx, dy, owner.Palette()[owner.PixelPool()[static_cast<size_t>(p)]]);
            p += 1;
        }
    }
}

// Each pixel is two pool bytes that are written directly as a colour, with no palette.
inline void DrawType1(const TDtxImage& image, int32_t x, int32_t y, Surface16& surface, bool mirrored)
{
    const TDtx& owner = image.Owner();
    const TDtxHeader& header = image.Header();
    int64_t p = header.PixelOffset;
    for (const TDtxRun& run : header.Runs) {
        if (run.Length < 0) continue;
        if (mirrored) {
            for (int64_t k = 0; k < run.Length; ++k) {
                const int64_t dx = TargetColumn(x, int64_t{run.X} + k, header.MirrorWidth, true);
                const int64_t dy = int64_t{y} + run.Y;
                if (OnSurface(surface, dx, dy) && InPool(owner, p, 2)) SetPixel(surface, dx, dy, PoolPixel16(owner, p));
                p += 2;
            }
            continue;
        }
        // In the unmirrored case, only the run's first pixel is tested against the surface. If it
        // is on the surface, min(Length, Width - dx) pixels are drawn; for example, Width 100, dx
        // 95 and Length 10 draw 5 pixels. If it is off the surface, the whole run is skipped.
        const int64_t dx = int64_t{x} + run.X;
        const int64_t dy = int64_t{y} + run.Y;
        if (OnSurface(surface, dx, dy)) {
            const int64_t n = dx + run.Length - 1 < surface.Width() ? run.Length : surface.Width() - dx;
            for (int64_t k = 0; k < n; ++k)
                if (InPool(owner, p + 2 * k, 2)) SetPixel(surface, dx + k, dy, PoolPixel16(owner, p + 2 * k));
        }
        // The pool offset advances by the full run length, however many pixels were drawn.
        p += 2 * int64_t{run.Length};
    }
}

// Blends a Width by Height rectangle taken from the atlas at (SrcX, SrcY). A zero or negative size
// draws nothing, and atlas cells outside the atlas or pixels off the surface are skipped.
inline void DrawType2(const TDtxImage& image, int32_t x, int32_t y, Surface16& surface, bool mirrored)
{
    const TDtx& owner = image.Owner();
    const TDtxAtlasHeader& header = image.AtlasHeader();
    if (header.Width < 1 || header.Height < 1) return;
    for (int64_t sy = header.SrcY; sy < int64_t{header.SrcY} + header.Height; ++sy) {
        for (int64_t sx = header.SrcX; sx < int64_t{header.SrcX} + header.Width; ++sx) {
            const int64_t c = sx - header.SrcX;
            const int64_t dx = TargetColumn(x, c, header.Width, mirrored);
            const int64_t dy = int64_t{y} + (sy - header.SrcY);
            const bool inAtlas = 0 <= sx && sx < owner.AtlasColumns() && 0 <= sy && sy < owner.AtlasRows();
            if (OnSurface(surface, dx, dy) && inAtlas)
                BlendArgb4444(owner.Atlas(static_cast<int32_t>(sx), static_cast<int32_t>(sy)),
                              surface.Row(static_cast<int32_t>(dy))[dx]);
        }
    }
}

inline void Draw(const TDtxImage& image, int32_t x, int32_t y, Surface16& surface, bool mirrored)
{
    // Data types 0 and 1 use their own pool formats, and any other value, including a negative
    // one, is drawn from the atlas.
    switch (image.Owner().DataType()) {
    case 0: DrawType0(image, x, y, surface, mirrored); break;
    case 1: DrawType1(image, x, y, surface, mirrored); break;
    default: DrawType2(image, x, y, surface, mirrored); break;
    }
}

}  // namespace pellomir::reference
