// Drawing DTX images onto a Surface16. Each run or atlas row is clipped once, against the
// surface and against the stored data (pixels whose bytes lie outside the pool or the atlas are
// skipped while the pixel cursor advances as usual), and then drawn without per-pixel tests.
// Atlas rows blend eight pixels at a time in 16-bit lanes, mirrored rows too (the eight source
// pixels reversed in a register), with results equal to the formula bit for bit.
#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// BlendPixel on eight pixels. Every product and sum fits 16 bits once the red term is split:
// with P = red x alpha (at most 31 x 15), (P << 11) / 15 = 136 P + 8 P / 15, since 2048 = 15 x 136
// + 8. Division by 15 of a 16-bit value is the high half of its product with 0x8889, shifted
// right by 3 (exact below 2^16).
inline __m128i Blend8(__m128i c, __m128i d)
{
    const __m128i fifteen = _mm_set1_epi16(15);
    const __m128i inverse15 = _mm_set1_epi16(static_cast<short>(0x8889));
    const auto div15 = [&](__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, inverse15), 3); };
    const auto redTerm = [&](__m128i p) {
        return _mm_add_epi16(_mm_mullo_epi16(p, _mm_set1_epi16(136)), div15(_mm_slli_epi16(p, 3)));
    };
    const __m128i a = _mm_srli_epi16(c, 12);
    const __m128i rest = _mm_sub_epi16(fifteen, a);

    // Source channels as Argb4444ToRgb565 places them: red 2r (shifted down), green g << 7, blue 2b.
    const __m128i sourceRed = _mm_and_si128(_mm_srli_epi16(c, 7), _mm_set1_epi16(0x1E));
    const __m128i sourceGreen = _mm_and_si128(_mm_slli_epi16(c, 3), _mm_set1_epi16(0x0780));
    const __m128i sourceBlue = _mm_and_si128(_mm_slli_epi16(c, 1), _mm_set1_epi16(0x001E));

    const __m128i red = _mm_add_epi16(redTerm(_mm_mullo_epi16(sourceRed, a)),
                                      redTerm(_mm_mullo_epi16(_mm_srli_epi16(d, 11), rest)));
    const __m128i green = _mm_add_epi16(div15(_mm_mullo_epi16(sourceGreen, a)),
                                        div15(_mm_mullo_epi16(_mm_and_si128(d, _mm_set1_epi16(0x07E0)), rest)));
    const __m128i blue = _mm_add_epi16(div15(_mm_mullo_epi16(sourceBlue, a)),
                                       div15(_mm_mullo_epi16(_mm_and_si128(d, _mm_set1_epi16(0x001F)), rest)));
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(red, _mm_set1_epi16(static_cast<short>(0xF800))),
                                     _mm_and_si128(green, _mm_set1_epi16(0x07E0))),
                        _mm_and_si128(blue, _mm_set1_epi16(0x001F)));
}

// The eight 16-bit lanes in the opposite order.
inline __m128i Reverse8(__m128i v)
{
    v = _mm_shufflelo_epi16(v, 0x1B);
    v = _mm_shufflehi_epi16(v, 0x1B);
    return _mm_shuffle_epi32(v, 0x4E);
}
#endif

// Blends `count` atlas pixels onto `target`: target[k] with source[k], or Reversed with
// source[count - 1 - k] (a mirrored row, drawn from its leftmost surface column).
template <bool Reversed>
void BlendRow(uint16_t* target, const uint16_t* source, size_t count)
{
    size_t k = 0;
#if defined(__SSE2__)
    for (; k + 8 <= count; k += 8) {
        const auto* from = reinterpret_cast<const __m128i*>(Reversed ? source + (count - 8 - k) : source + k);
        const __m128i c = Reversed ? Reverse8(_mm_loadu_si128(from)) : _mm_loadu_si128(from);
        auto* to = reinterpret_cast<__m128i*>(target + k);
        _mm_storeu_si128(to, Blend8(c, _mm_loadu_si128(to)));
    }
#endif
    for (; k < count; ++k) target[k] = BlendPixel(Reversed ? source[count - 1 - k] : source[k], target[k]);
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
        // Mirrored, source pixel i lands on column base - columns.begin - i: the row's pixels run
        // right to left from there, so its leftmost column takes the last one.
        if (mirrored)
            BlendRow<true>(row + (base - columns.begin - (n - 1)), source, static_cast<size_t>(n));
        else
            BlendRow<false>(row + (base + columns.begin), source, static_cast<size_t>(n));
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
