// Drawing DTX images onto a Surface16. Each run or atlas row is clipped once, against the
// surface and against the stored data (pixels whose bytes lie outside the pool or the atlas are
// skipped while the pixel cursor advances as usual), and then drawn without per-pixel tests.
#include <algorithm>
#include <bit>
#include <cstring>

#include "formats/Dtx.h"

namespace pellomir {

namespace {

int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b)
{
    return -FloorDiv(-a, b);
}

// The blend with the a = 0 case folded in: with a = 0 the formula gives back d exactly, so a
// row can be blended without branches (and vectorised) and still equal the skipping rule.
inline uint16_t BlendPixel(uint32_t c, uint32_t d)
{
    const uint32_t a = c >> 12;
    const uint32_t rest = 15 - a;
    const uint32_t s = Argb4444ToRgb565(static_cast<uint16_t>(c));
    const uint32_t red = ((s & 0xF800) * a / 15 + (d & 0xF800) * rest / 15) & 0xF800;
    const uint32_t green = ((s & 0x07E0) * a / 15 + (d & 0x07E0) * rest / 15) & 0x07E0;
    const uint32_t blue = ((s & 0x001F) * a / 15 + (d & 0x001F) * rest / 15) & 0x001F;
    return static_cast<uint16_t>(red | green | blue);
}

uint16_t Pixel16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

void CopyPixels16(uint16_t* target, const uint8_t* source, size_t count)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(target, source, count * 2);
    } else {
        for (size_t i = 0; i < count; ++i) target[i] = Pixel16(source + 2 * i);
    }
}

// The pixel range [begin, end) of a run (or an atlas row) that is drawn.
struct Span {
    int64_t begin;
    int64_t end;
    bool Empty() const { return begin >= end; }
    Span Intersect(int64_t lo, int64_t hiExclusive) const
    {
        return {std::max(begin, lo), std::min(end, hiExclusive)};
    }
};

// Pixels k of a run whose column on the surface, base + k or base - k, lies in [0, width).
Span SurfaceColumns(Span span, int64_t base, int64_t width, bool mirrored)
{
    return mirrored ? span.Intersect(base - width + 1, base + 1) : span.Intersect(-base, width - base);
}

void DrawRunImage(const TDtxImage& image, int32_t x, int32_t y, Surface16& surface, bool mirrored)
{
    const TDtx& owner = image.Owner();
    const TDtxHeader& header = image.Header();
    const std::vector<uint8_t>& pool = owner.PixelPool();
    const auto& palette = owner.Palette();
    const bool wide = owner.DataType() == 1;
    const int64_t bytesPerPixel = wide ? 2 : 1;
    const int64_t poolSize = static_cast<int64_t>(pool.size());
    const int64_t width = surface.Width();
    const int64_t height = surface.Height();

    int64_t cursor = header.PixelOffset;
    for (const TDtxRun& run : header.Runs) {
        if (run.Length < 0) continue;  // draws nothing and leaves the cursor where it is
        const int64_t first = cursor;  // byte of the run's pixel 0
        cursor += int64_t{run.Length} * bytesPerPixel;

        const int64_t dy = int64_t{y} + run.Y;
        if (dy < 0 || dy >= height) continue;
        Span span{0, run.Length};
        // Pixel k's bytes are first + k * bytesPerPixel onwards; they must lie inside the pool.
        span = span.Intersect(CeilDiv(-first, bytesPerPixel), FloorDiv(poolSize - first, bytesPerPixel));

        uint16_t* row = surface.Row(static_cast<int32_t>(dy));
        if (wide && !mirrored) {
            // The run is one block: it is drawn only when its first pixel is on the surface,
            // and then trimmed at the right edge only.
            const int64_t dx = int64_t{x} + run.X;
            if (dx < 0 || dx >= width) continue;
            span = span.Intersect(0, std::min<int64_t>(run.Length, width - dx));
            if (span.Empty()) continue;
            CopyPixels16(row + dx + span.begin, pool.data() + first + 2 * span.begin,
                         static_cast<size_t>(span.end - span.begin));
            continue;
        }

        const int64_t base = mirrored ? int64_t{x} + header.MirrorWidth - run.X : int64_t{x} + run.X;
        span = SurfaceColumns(span, base, width, mirrored);
        if (span.Empty()) continue;
        const int64_t n = span.end - span.begin;
        const uint8_t* source = pool.data() + first + bytesPerPixel * span.begin;
        if (mirrored) {
            uint16_t* target = row + (base - span.begin);
            if (wide) {
                for (int64_t i = 0; i < n; ++i) target[-i] = Pixel16(source + 2 * i);
            } else {
                for (int64_t i = 0; i < n; ++i) target[-i] = palette[source[i]];
            }
        } else {
            uint16_t* target = row + (base + span.begin);
            for (int64_t i = 0; i < n; ++i) target[i] = palette[source[i]];
        }
    }
}

void DrawAtlasImage(const TDtxImage& image, int32_t x, int32_t y, Surface16& surface, bool mirrored)
{
    const TDtx& owner = image.Owner();
    const TDtxAtlasHeader& header = image.AtlasHeader();
    if (header.Width < 1 || header.Height < 1) return;

    // Columns c and rows r of the rectangle that lie inside the atlas and on the surface.
    Span columns{0, header.Width};
    columns = columns.Intersect(-int64_t{header.SrcX}, int64_t{owner.AtlasColumns()} - header.SrcX);
    const int64_t base = mirrored ? int64_t{x} + header.Width : int64_t{x};
    columns = SurfaceColumns(columns, base, surface.Width(), mirrored);
    Span rows{0, header.Height};
    rows = rows.Intersect(-int64_t{header.SrcY}, int64_t{owner.AtlasRows()} - header.SrcY);
    rows = rows.Intersect(-int64_t{y}, int64_t{surface.Height()} - y);
    if (columns.Empty() || rows.Empty()) return;

    const int64_t n = columns.end - columns.begin;
    for (int64_t r = rows.begin; r < rows.end; ++r) {
        const uint16_t* source = owner.AtlasRow(static_cast<int32_t>(header.SrcY + r)) + (header.SrcX + columns.begin);
        uint16_t* row = surface.Row(static_cast<int32_t>(y + r));
        if (mirrored) {
            uint16_t* target = row + (base - columns.begin);
            for (int64_t i = 0; i < n; ++i) target[-i] = BlendPixel(source[i], target[-i]);
        } else {
            uint16_t* target = row + (base + columns.begin);
            for (int64_t i = 0; i < n; ++i) target[i] = BlendPixel(source[i], target[i]);
        }
    }
}

}  // namespace

void BlendArgb4444(uint16_t c, uint16_t& dest)
{
    if ((c >> 12) == 0) return;
    dest = BlendPixel(c, dest);
}

void TDtxImage::Draw(int32_t x, int32_t y, Surface16& surface, bool mirrored) const
{
    if (owner_->DataType() == 2)
        DrawAtlasImage(*this, x, y, surface, mirrored);
    else
        DrawRunImage(*this, x, y, surface, mirrored);
}

}  // namespace pellomir
