#include "app/scene/PngEncoder.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <array>
#include <cstring>

#include "platform/Error.h"
#include "platform/Surface16.h"

namespace pellomir {

namespace {

constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// ISA-L's level 1: fast on any input, and on this art nearly as small as the slower levels.
constexpr uint32_t kCompressionLevel = 1;

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data)
{
    PutBigEndian32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and the data.
    PutBigEndian32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// Every RGB565 value widened to R, G, B (and a spare byte): one load per pixel instead of the
// shifts, for the few milliseconds a picture's pixels would take.
const std::array<uint32_t, 65536>& WideningTable()
{
    static const std::array<uint32_t, 65536> table = [] {
        std::array<uint32_t, 65536> t{};
        for (uint32_t pixel = 0; pixel < t.size(); ++pixel) {
            const uint32_t r = pixel >> 11, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
            t[pixel] = (r << 3 | r >> 2) | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2) << 16;
        }
        return t;
    }();
    return table;
}

// The raw image data: per row a filter byte (0, none), then R, G, B. Each pixel is stored as four
// bytes of which the next pixel overwrites the last, so `raw` ends with one spare byte.
size_t RawRows(const Surface16& surface, std::vector<uint8_t>& raw)
{
    const std::array<uint32_t, 65536>& widened = WideningTable();
    const size_t width = static_cast<size_t>(surface.Width());
    const size_t size = static_cast<size_t>(surface.Height()) * (1 + 3 * width);
    raw.resize(size + 1);
    uint8_t* out = raw.data();
    for (int32_t y = 0; y < surface.Height(); ++y) {
        *out++ = 0;
        const uint16_t* row = surface.Row(y);
        for (size_t x = 0; x < width; ++x, out += 3) std::memcpy(out, &widened[row[x]], 4);
    }
    return size;
}

// What one thread keeps from picture to picture: the compressor's tables and the buffers of a
// picture's size. Fresh ones each time would cost page faults and clearing every time.
struct Scratch {
    isal_zstream stream;  // large (the compressor's window): kept off the stack
    std::vector<uint8_t> levelBuffer = std::vector<uint8_t>(ISAL_DEF_LVL1_DEFAULT);
    std::vector<uint8_t> raw;
    std::vector<uint8_t> packed;
};

// The raw image data as one zlib stream.
std::span<const uint8_t> Compress(Scratch& scratch, size_t rawSize)
{
    // Enough for stored blocks, which a stream that would grow falls back to; twice as much when
    // even that does not hold it.
    for (size_t room = rawSize + rawSize / 16 + 1024;; room = 2 * room) {
        scratch.packed.resize(room);
        // The stateless init leaves hist_bits alone, and a value of 1 to 15 left on the stack
        // shrinks the match window: the same picture then came out a few bytes different from
        // run to run. The whole state starts zeroed and the window is set, so the bytes are a
        // function of the pixels and the texts alone.
        isal_zstream& stream = scratch.stream;
        std::memset(&stream, 0, sizeof stream);
        isal_deflate_stateless_init(&stream);
        stream.hist_bits = 0;  // the full 32 KiB window
        stream.level = kCompressionLevel;
        stream.level_buf = scratch.levelBuffer.data();
        stream.level_buf_size = static_cast<uint32_t>(scratch.levelBuffer.size());
        stream.gzip_flag = IGZIP_ZLIB;
        stream.end_of_stream = 1;
        stream.flush = NO_FLUSH;
        stream.next_in = scratch.raw.data();
        stream.avail_in = static_cast<uint32_t>(rawSize);
        stream.next_out = scratch.packed.data();
        stream.avail_out = static_cast<uint32_t>(room);
        const int result = isal_deflate_stateless(&stream);
        if (result == COMP_OK) return {scratch.packed.data(), stream.total_out};
        if (result != STATELESS_OVERFLOW || room > 4 * rawSize + 65536) throw Error("the picture cannot be compressed");
    }
}

}  // namespace

std::vector<uint8_t> EncodePng(const Surface16& surface, std::span<const PngText> texts)
{
    thread_local Scratch scratch;
    const std::span<const uint8_t> packed = Compress(scratch, RawRows(surface, scratch.raw));

    std::vector<uint8_t> out(std::begin(kSignature), std::end(kSignature));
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
    PutChunk(out, "IEND", {});
    return out;
}

}  // namespace pellomir
