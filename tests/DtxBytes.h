// A little-endian byte builder for DTX fixtures written field by field in the tests, and the
// archive such bytes load into.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "formats/Dtx.h"
#include "platform/Stream.h"

namespace pellomir::testing {

struct DtxBytes {
    std::vector<uint8_t> bytes;

    DtxBytes& U8(std::initializer_list<uint8_t> values)
    {
        bytes.insert(bytes.end(), values);
        return *this;
    }
    DtxBytes& U16(uint16_t v) { return U8({uint8_t(v), uint8_t(v >> 8)}); }
    DtxBytes& I32(int32_t value)
    {
        const auto v = static_cast<uint32_t>(value);
        return U8({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    DtxBytes& Fill(size_t count, uint8_t value)
    {
        bytes.insert(bytes.end(), count, value);
        return *this;
    }
    // 256 palette entries first, first + 1, ...
    DtxBytes& Palette(uint16_t first)
    {
        for (int i = 0; i < 256; ++i) U16(static_cast<uint16_t>(first + i));
        return *this;
    }
    // A 30-byte run-image header: extents, 10 zero reserved bytes, then the four int32 fields.
    DtxBytes& Header(int32_t mirrorWidth, int32_t displayHeight, int32_t runCount, int32_t pixelOffset)
    {
        U16(0).U16(0).Fill(10, 0);
        return I32(mirrorWidth).I32(displayHeight).I32(runCount).I32(pixelOffset);
    }
    DtxBytes& Run(int32_t x, int32_t y, int32_t length) { return I32(x).I32(y).I32(length); }
    // A 40-byte atlas-image header with zero reserved bytes and extents.
    DtxBytes& AtlasHeader(int32_t srcX, int32_t srcY, int32_t width, int32_t height)
    {
        Fill(4, 0).I32(srcX).I32(srcY).I32(width).I32(height);
        return Fill(8, 0).U16(0).U16(0).Fill(8, 0);
    }

    MemoryStream Stream() const
    {
        MemoryStream stream;
        stream.Write(bytes.data(), bytes.size());
        stream.SetPosition(0);
        return stream;
    }
};

// The archive that `bytes` hold, parsed from memory.
inline std::unique_ptr<TDtx> LoadDtx(const std::vector<uint8_t>& bytes)
{
    MemoryStream stream;
    stream.Write(bytes.data(), bytes.size());
    stream.SetPosition(0);
    auto dtx = std::make_unique<TDtx>();
    dtx->LoadFromStream(stream);
    return dtx;
}

}  // namespace pellomir::testing
