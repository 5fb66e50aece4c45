// Little-endian byte builders for D2M fixtures written out field by field in the tests.
#pragma once

#include "ErrorOf.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/D2m.h"
#include "platform/Error.h"
#include "platform/Stream.h"

namespace pellomir::testing {

// Appends values little-endian, low byte first; each method returns *this so that a fixture can be
// written as one chain.
struct Bytes {
    std::vector<uint8_t> v;

    // Only the low 8 bits of `x` are kept.
    Bytes& U8(uint32_t x)
    {
        v.push_back(static_cast<uint8_t>(x));
        return *this;
    }
    Bytes& U16(uint32_t x) { return U8(x).U8(x >> 8); }
    // Takes int64_t so that negative values and values up to 0xFFFFFFFF both fit; the cast wraps,
    // so -4 gives FC FF FF FF.
    Bytes& I32(int64_t x)
    {
        const auto u = static_cast<uint32_t>(x);
        return U16(u).U16(u >> 16);
    }
    Bytes& Fill(size_t n, uint8_t x)
    {
        v.insert(v.end(), n, x);
        return *this;
    }
    Bytes& Add(const Bytes& other)
    {
        v.insert(v.end(), other.v.begin(), other.v.end());
        return *this;
    }
    size_t Size() const { return v.size(); }
};

inline Bytes Header(int32_t width, int32_t height, uint16_t imageCount)
{
    // Writes a fixed byte, width and height, two more fixed bytes, then the 16-bit image count.
    return Bytes().U8(0xA1).I32(width).I32(height).U8(0xB2).U8(0xC3).U16(imageCount);
}

inline Bytes Type0Image(uint16_t id)
{
    // A type-0 image: type byte, id, three 16-bit fields and two ints, with no palette or runs.
    return Bytes().U8(0).U16(id).U16(0x1111).U16(0x2222).U16(0x3333).I32(-4).I32(5);
}

struct RunData {
    int32_t x, y;
    std::vector<uint8_t> pixels;
};

// Type 3 (or 4): palette entry i is 0x1000 + i.
inline Bytes PaletteImage(uint8_t type, uint16_t id, const std::vector<RunData>& runs, int32_t offsetX = 0,
                          int32_t offsetY = 0)
{
    Bytes b;
    b.U8(type).U16(id);
    if (type == 4) b.U16(0x4444).U16(0x5555);
    b.I32(0x66666666).I32(-7);
    for (uint32_t i = 0; i < 256; ++i) b.U16(0x1000 + i);
    b.I32(static_cast<int32_t>(runs.size()));
    // These four bytes after the run count are written only when there is at least one run.
    if (!runs.empty()) b.U8(9).U8(8).U8(7).U8(6);
    for (const RunData& run : runs) {
        b.I32(run.x).I32(run.y).I32(static_cast<int32_t>(run.pixels.size()));
        for (uint8_t p : run.pixels) b.U8(p);
    }
    return b.I32(offsetX).I32(offsetY);
}

// A block record with the given cell ids (row by row) and no side items unless asked.
inline Bytes Block(uint16_t width, uint16_t height, const std::vector<uint32_t>& ids, uint16_t pixelHeight = 0,
                   const std::vector<Bytes>& images = {}, uint16_t sideItems = 0)
{
    Bytes b;
    b.U16(width).U16(height).U16(0xABCD).U16(pixelHeight).I32(-100).I32(200).U16(sideItems);
    // Each side item is 8 bytes, all set to 0x50 + its index.
    for (uint16_t i = 0; i < sideItems; ++i) b.Fill(8, static_cast<uint8_t>(0x50 + i));
    b.U16(static_cast<uint16_t>(images.size()));
    for (const Bytes& image : images) b.Add(image);
    // Each cell is 8 bytes: its id (0 once `ids` runs out), three fixed bytes, then the low byte
    // of the cell's index. For a 2×2 block with ids {5}, the ids are 5, 0, 0, 0.
    for (size_t i = 0; i < size_t{width} * height; ++i) b.I32(i < ids.size() ? ids[i] : 0).U8(0xEE).U8(0xEF).U8(0xF0).U8(static_cast<uint8_t>(i));
    return b;
}

// Loads `bytes` from position `at`; returns the stream position afterwards.
inline int64_t Load(TD2m& map, const std::vector<uint8_t>& bytes, int64_t at = 0)
{
    MemoryStream stream;
    stream.Write(bytes.data(), bytes.size());
    // Starting at `at` lets a test load a record placed after other bytes; the returned position
    // shows how far the load read.
    stream.SetPosition(at);
    map.LoadFromStream(stream);
    return stream.Position();
}


}  // namespace pellomir::testing
