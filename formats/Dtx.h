// DTX image archives: a numbered list of images in one of three data types (palettised runs,
// 16-bit runs, or rectangles of one tiled ARGB4444 atlas). TDtx owns its images and the shared
// pixel data (palette, pixel pool, atlas); a TDtxImage holds its own record and borrows its owner.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Stream.h"
#include "platform/Surface16.h"

namespace pellomir {

class TDtx;
class ByteReader;

// The data type word at the start of a file, by data type (0, 1, 2).
inline constexpr std::array<uint16_t, 3> DtxDataTypeWords = {0x0205, 0x0105, 0x0005};

namespace dtx_messages {
// The word in four upper-case hexadecimal digits (printf's %x would give lower case).
inline constexpr const char* UnsupportedDataType = "未対応のファイルです (DataType=%.4X)";
}  // namespace dtx_messages

// One horizontal run of pixels (12 bytes in the file).
struct TDtxRun {
    int32_t X = 0;       // column of the first pixel, relative to the image origin
    int32_t Y = 0;       // row, relative to the image origin
    int32_t Length = 0;  // pixels in the run

    bool operator==(const TDtxRun&) const = default;
};

// The record of a run-based image (data types 0 and 1): 30 bytes in the file, then Runs.
struct TDtxHeader {
    int16_t ExtentX = 0;
    int16_t ExtentY = 0;
    std::array<uint8_t, 10> Reserved{};
    int32_t MirrorWidth = 0;    // the width a mirrored draw flips about
    int32_t DisplayHeight = 0;  // the height callers bottom-align by
    int32_t RunCount = 0;
    int32_t PixelOffset = 0;  // byte offset of the first pixel in the owner's PixelPool
    std::vector<TDtxRun> Runs;  // RunCount runs, owned

    bool operator==(const TDtxHeader&) const = default;
};

// The record of an atlas image (data type 2): 40 bytes in the file.
struct TDtxAtlasHeader {
    std::array<uint8_t, 4> Reserved0{};
    int32_t SrcX = 0;
    int32_t SrcY = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    std::array<uint8_t, 8> Reserved20{};
    int16_t ExtentX = 0;
    int16_t ExtentY = 0;
    std::array<uint8_t, 8> Reserved32{};

    bool operator==(const TDtxAtlasHeader&) const = default;
};

inline constexpr size_t DtxHeaderFileSize = 30;
inline constexpr size_t DtxRunFileSize = 12;
inline constexpr size_t DtxAtlasHeaderFileSize = 40;
inline constexpr int32_t DtxTileSize = 256;

// One image of an archive. Which record is meaningful follows from the owner's DataType; the
// other stays all zero. Only TDtx::LoadFromStream creates images.
class TDtxImage {
public:
    explicit TDtxImage(const TDtx& owner) : owner_(&owner) {}
    virtual ~TDtxImage();
    TDtxImage(const TDtxImage&) = delete;
    TDtxImage& operator=(const TDtxImage&) = delete;

    virtual void Clear();

    const TDtxHeader& Header() const { return header_; }
    const TDtxAtlasHeader& AtlasHeader() const { return atlasHeader_; }
    const TDtx& Owner() const { return *owner_; }

    // The header's DisplayHeight for run-based images, the rectangle's Height for atlas images.
    int32_t DisplayHeight() const;

    // Draws the image with its origin at (x, y); pixels off the surface, and pixels whose data
    // lies outside the archive's pool or atlas, are left out. Allocates nothing.
    void Draw(int32_t x, int32_t y, Surface16& surface, bool mirrored) const;

private:
    friend class TDtx;

    const TDtx* owner_;
    TDtxHeader header_;
    TDtxAtlasHeader atlasHeader_;
};

// Frees an atlas: large ones are mapped pages of their own (see TDtx::ReadAtlas).
struct DtxAtlasDeleter {
    size_t bytes = 0;
    void operator()(uint16_t* pixels) const;
};

class TDtx {
public:
    TDtx() = default;
    virtual ~TDtx();
    TDtx(const TDtx&) = delete;
    TDtx& operator=(const TDtx&) = delete;

    // Frees the images. DataType, palette, pool and atlas stay until the next load sets them.
    virtual void Clear();

    // A ".dtx" file or a packed ".zip" file (any letter case). The existence and extension
    // checks come before anything is read or changed.
    void LoadFromFile(const std::string& fileName);
    // Parses an archive starting at the stream's position. On failure the images read
    // completely before it stay; the one being read is discarded.
    void LoadFromStream(MemoryStream& stream);

    int32_t ImageCount() const { return static_cast<int32_t>(images_.size()); }
    // Fails with "リストのインデックスが範囲を超えています (%d)" outside 0 .. ImageCount - 1.
    const TDtxImage& Images(int32_t index) const;

    uint8_t DataType() const { return dataType_; }
    const std::array<uint16_t, 256>& Palette() const { return palette_; }
    const std::vector<uint8_t>& PixelPool() const { return pixelPool_; }

    // As read from the file.
    int32_t AtlasWidth() const { return atlasWidth_; }
    int32_t AtlasHeight() const { return atlasHeight_; }
    // The size of the stored atlas: Atlas(x, y) is valid for 0 <= x < AtlasColumns() and
    // 0 <= y < AtlasRows(). Equals AtlasWidth x AtlasHeight after a successful load.
    int32_t AtlasColumns() const { return atlasColumns_; }
    int32_t AtlasRows() const { return atlasRows_; }
    // Atlas[x][y]: column x, row y. Stored row by row, so AtlasRow(y)[x] is the same pixel.
    uint16_t Atlas(int32_t x, int32_t y) const { return AtlasRow(y)[x]; }
    const uint16_t* AtlasRow(int32_t y) const
    {
        return atlas_.get() + static_cast<size_t>(y) * static_cast<size_t>(atlasColumns_);
    }

private:
    void ReadRunImages(ByteReader& reader, int32_t count);
    void ReadAtlasImages(ByteReader& reader, int32_t count);
    void ReadPixelPool(ByteReader& reader);
    void ReadAtlas(ByteReader& reader);

    uint8_t dataType_ = 0;
    std::vector<std::unique_ptr<TDtxImage>> images_;
    std::array<uint16_t, 256> palette_{};
    std::vector<uint8_t> pixelPool_;
    // atlasRows_ rows of atlasColumns_ pixels.
    std::unique_ptr<uint16_t[], DtxAtlasDeleter> atlas_;
    int32_t atlasColumns_ = 0;
    int32_t atlasRows_ = 0;
    int32_t atlasWidth_ = 0;
    int32_t atlasHeight_ = 0;
};

// The RGB565 colour of an ARGB4444 pixel, alpha dropped: each channel becomes the top four bits
// of its field with the low bits 0 (white 0x0FFF gives 0xF79E).
inline uint16_t Argb4444ToRgb565(uint16_t c)
{
    const uint32_t r = (c >> 8) & 0xF, g = (c >> 4) & 0xF, b = c & 0xF;
    return static_cast<uint16_t>((r << 12) | (g << 7) | (b << 1));
}

// Blends an ARGB4444 pixel onto an RGB565 one. Alpha 0 leaves dest unwritten.
void BlendArgb4444(uint16_t c, uint16_t& dest);

}  // namespace pellomir
