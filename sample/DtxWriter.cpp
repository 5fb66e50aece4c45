/*
 * Serialises DtxArchiveData into the little-endian DTX byte stream through ByteWriter. The data
 * type word and image count always come first. The word then selects the rest: the palette for the
 * first word, run headers plus the pixel pool for the first two, and atlas headers plus
 * tile-ordered atlas pixels for the third. Any other word stops after the count.
 */
#include "sample/DtxWriter.h"

#include <cstddef>
#include <type_traits>

namespace pellomir {

namespace {

class ByteWriter {
public:
    template <typename T>
    void Put(T value)
    {
        const auto bits = static_cast<std::make_unsigned_t<T>>(value);
        for (size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    template <size_t N>
    void Put(const std::array<uint8_t, N>& data)
    {
        bytes.insert(bytes.end(), data.begin(), data.end());
    }

    std::vector<uint8_t> bytes;
};

}  // namespace

std::vector<uint8_t> WriteDtx(const DtxArchiveData& archive)
{
    ByteWriter out;
    // The word is written whatever its value; only the three known words get any body.
    out.Put(archive.dataTypeWord);
    out.Put(static_cast<int32_t>(archive.images.size()));
    const uint16_t word = archive.dataTypeWord;
    const bool runBased = word == DtxDataTypeWords[0] || word == DtxDataTypeWords[1];
    const bool atlasBased = word == DtxDataTypeWords[2];
    if (word == DtxDataTypeWords[0]) {
        // 256 entries of two bytes, only for the palettised word.
        for (uint16_t colour : archive.palette) out.Put(colour);
    }

    if (runBased) {
        for (const DtxImageData& image : archive.images) {
            const TDtxHeader& header = image.header;
            out.Put(header.ExtentX);
            out.Put(header.ExtentY);
            out.Put(header.Reserved);
            out.Put(header.MirrorWidth);
            out.Put(header.DisplayHeight);
            // The count comes from Runs.size(), not from any count stored in the header.
            out.Put(static_cast<int32_t>(header.Runs.size()));
            out.Put(header.PixelOffset);
            for (const TDtxRun& run : header.Runs) {
                out.Put(run.X);
                out.Put(run.Y);
                out.Put(run.Length);
            }
        }
        // An int32 size prefix, then the pool bytes unchanged.
        out.Put(static_cast<int32_t>(archive.pixelPool.size()));
        out.bytes.insert(out.bytes.end(), archive.pixelPool.begin(), archive.pixelPool.end());
    }

    if (atlasBased) {
        for (const DtxImageData& image : archive.images) {
            const TDtxAtlasHeader& header = image.atlasHeader;
            out.Put(header.Reserved0);
            out.Put(header.SrcX);
            out.Put(header.SrcY);
            out.Put(header.Width);
            out.Put(header.Height);
            out.Put(header.Reserved20);
            out.Put(header.ExtentX);
            out.Put(header.ExtentY);
            out.Put(header.Reserved32);
        }
        out.Put(archive.atlasWidth);
        out.Put(archive.atlasHeight);
        // Integer division drops partial tiles. With 256-pixel tiles, a 600-wide atlas gives 2
        // tiles across and loses its last 88 columns.
        const int32_t tilesAcross = archive.atlasWidth / DtxTileSize;
        const int32_t tilesDown = archive.atlasHeight / DtxTileSize;
        if (tilesAcross > 0 && tilesDown > 0) {
            // Two bytes per written pixel.
            out.bytes.reserve(out.bytes.size() + size_t(tilesAcross) * size_t(tilesDown) * DtxTileSize * DtxTileSize * 2);
            // Tiles go row by row, and within a tile pixel rows go top to bottom, so each tile's
            // pixels are contiguous in the stream.
            for (int32_t ty = 0; ty < tilesDown; ++ty)
                for (int32_t tx = 0; tx < tilesAcross; ++tx)
                    for (int32_t v = 0; v < DtxTileSize; ++v)
                        for (int32_t u = 0; u < DtxTileSize; ++u) {
                            // For example, tile (2, 1), row 3, column 5 of a 600-wide atlas reads
                            // atlas[(256 + 3) * 600 + 512 + 5].
                            const size_t index = (size_t(ty) * DtxTileSize + size_t(v)) * size_t(archive.atlasWidth)
                                + size_t(tx) * DtxTileSize + size_t(u);
                            // A short atlas vector is padded with zeros rather than read past its
                            // end.
                            out.Put(index < archive.atlas.size() ? archive.atlas[index] : uint16_t{0});
                        }
        }
    }
    return std::move(out.bytes);
}

}  // namespace pellomir
