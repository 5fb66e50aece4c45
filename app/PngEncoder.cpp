/*
 * Encodes an RGB565 surface as an 8-bit RGB PNG that may carry text chunks. EncodePng has RawRows
 * widen each pixel into unfiltered rows, has Compressed zlib-pack them at level 1 through
 * libdeflate, and then writes the signature, an IHDR, one iTXt per given text, a single IDAT and
 * an IEND. PutChunk frames every chunk the same way: a big-endian length, the type, the data and a
 * CRC.
 */
#include "app/PngEncoder.h"

#include <libdeflate.h>

#include <memory>
#include <new>

#include "platform/Surface16.h"

namespace pellomir {

namespace {

// The fixed eight bytes that open every PNG file.
constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// libdeflate's fastest level that still compresses, favouring speed over file size.
constexpr int kCompressionLevel = 1;

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value)
{
    // Most significant byte first, as PNG stores its integers: 0x01020304 is pushed as 01 02 03
    // 04.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data)
{
    PutBigEndian32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and the data.
    PutBigEndian32(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

// The raw image data: per row a filter byte (0, none), then R, G, B.
std::vector<uint8_t> RawRows(const Surface16& surface)
{
    const size_t width = static_cast<size_t>(surface.Width());
    // Each row takes one filter byte plus three bytes a pixel, so a 2×2 surface needs 2 × (1 + 6)
    // = 14 bytes.
    std::vector<uint8_t> raw(static_cast<size_t>(surface.Height()) * (1 + 3 * width));
    uint8_t* out = raw.data();
    for (int32_t y = 0; y < surface.Height(); ++y) {
        *out++ = 0;
        const uint16_t* row = surface.Row(y);
        for (size_t x = 0; x < width; ++x) {
            const uint16_t pixel = row[x];
            // Example: 0xF81F splits into r = 31, g = 0, b = 31; r << 3 | r >> 2 gives 248 | 7 =
            // 255, so a full 5- or 6-bit field becomes 255 and zero stays 0.
            const unsigned r = pixel >> 11, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
            *out++ = static_cast<uint8_t>(r << 3 | r >> 2);
            *out++ = static_cast<uint8_t>(g << 2 | g >> 4);
            *out++ = static_cast<uint8_t>(b << 3 | b >> 2);
        }
    }
    return raw;
}

struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

std::vector<uint8_t> Compressed(const std::vector<uint8_t>& raw)
{
    // The unique_ptr frees the compressor on every way out, including when allocating the output
    // vector throws.
    const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(kCompressionLevel));
    // A null compressor is reported as an allocation failure, which MessageOf shows as the
    // out-of-memory text.
    if (!compressor) throw std::bad_alloc();
    // The buffer starts at libdeflate's worst-case bound, so the compression below always fits; it
    // is then cut to the bytes actually written.
    std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
    packed.resize(libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), packed.data(), packed.size()));
    return packed;
}

}  // namespace

std::vector<uint8_t> EncodePng(const Surface16& surface, std::span<const PngText> texts)
{
    const std::vector<uint8_t> packed = Compressed(RawRows(surface));
    std::vector<uint8_t> out(std::begin(kSignature), std::end(kSignature));
    // Room for the packed data plus some for headers and texts; longer texts just make the vector
    // grow.
    out.reserve(packed.size() + 1024);

    std::vector<uint8_t> header;
    PutBigEndian32(header, static_cast<uint32_t>(surface.Width()));
    PutBigEndian32(header, static_cast<uint32_t>(surface.Height()));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filtering, no interlace
    PutChunk(out, "IHDR", header);

    for (const PngText& text : texts) {
        // keyword, NUL, not compressed, method 0, no language tag, NUL, no translated keyword, NUL
        std::vector<uint8_t> data(text.keyword.begin(), text.keyword.end());
        data.insert(data.end(), {0, 0, 0, 0, 0});
        data.insert(data.end(), text.text.begin(), text.text.end());
        PutChunk(out, "iTXt", data);
    }
    PutChunk(out, "IDAT", packed);
    // IEND carries no data: only a zero length, its type and its CRC.
    PutChunk(out, "IEND", {});
    return out;
}

}  // namespace pellomir
