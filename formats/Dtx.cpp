// DTX archive reader. Layout (little-endian, packed):
//
//   uint16 data type word        0x0205 type 0, 0x0105 type 1, 0x0005 type 2
//   int32  image count           (0 or negative: no images)
//   type 0 only:  uint16 palette[256]
//   types 0, 1:   per image  TDtxHeader (30) + RunCount x TDtxRun (12)
//                 int32 pool byte count, pool bytes
//   type 2:       per image  TDtxAtlasHeader (40)
//                 int32 AtlasWidth, int32 AtlasHeight,
//                 whole 256x256 tiles: tile rows top down, tiles left to right,
//                 256 rows of 256 ARGB4444 pixels each
//
// Bytes after the last part are ignored.
#include "formats/Dtx.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "formats/DataFile.h"
#include "platform/ByteReader.h"
#include "platform/Error.h"
#include "platform/Format.h"

namespace pellomir {

namespace {

constexpr int64_t MaxInt32ArrayBytes = std::numeric_limits<int32_t>::max();

// A dynamic array whose size in bytes does not fit a signed 32-bit integer cannot be sized.
void CheckArrayBytes(int64_t count, int64_t bytesPerElement)
{
    if (count < 0 || count > MaxInt32ArrayBytes / bytesPerElement) throw Error(messages::RangeCheck);
}

template <size_t N>
void ReadArray(ByteReader& reader, std::array<uint8_t, N>& target)
{
    reader.ReadInto(target.data(), N);
}

// Atlases from this size on get pages of their own, mapped and populated in one call: a
// page-by-page first touch of a 2048 x 2048 atlas costs more than inflating it.
constexpr size_t MappedAtlasBytes = size_t{1} << 20;

std::unique_ptr<uint16_t[], DtxAtlasDeleter> AllocateAtlas(size_t pixels)
{
    const size_t bytes = pixels * sizeof(uint16_t);
    uint16_t* memory = nullptr;
    if (bytes >= MappedAtlasBytes) {
        void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (pages != MAP_FAILED) memory = static_cast<uint16_t*>(pages);
    } else {
        memory = new (std::nothrow) uint16_t[pixels];
    }
    if (!memory) throw Error(messages::OutOfMemory);
    return {memory, DtxAtlasDeleter{bytes}};
}

}  // namespace

void DtxAtlasDeleter::operator()(uint16_t* pixels) const
{
    if (bytes >= MappedAtlasBytes)
        ::munmap(pixels, bytes);
    else
        delete[] pixels;
}

TDtxImage::~TDtxImage()
{
    TDtxImage::Clear();
}

void TDtxImage::Clear() {}

int32_t TDtxImage::DisplayHeight() const
{
    return owner_->DataType() == 2 ? atlasHeader_.Height : header_.DisplayHeight;
}

TDtx::~TDtx()
{
    TDtx::Clear();
}

void TDtx::Clear()
{
    // Freed in index order, as the images were read.
    for (auto& image : images_) image.reset();
    images_.clear();
}

const TDtxImage& TDtx::Images(int32_t index) const
{
    if (index < 0 || index >= ImageCount()) throw Error(Format(messages::ListIndex, index));
    return *images_[static_cast<size_t>(index)];
}

void TDtx::LoadFromFile(const std::string& fileName)
{
    MemoryStream stream;
    ReadDataFile(fileName, ".dtx", ShareExclusive, stream);
    LoadFromStream(stream);
}

void TDtx::LoadFromStream(MemoryStream& stream)
{
    Clear();

    const std::span<const uint8_t> all = stream.Bytes();
    const int64_t start = std::clamp<int64_t>(stream.Position(), 0, static_cast<int64_t>(all.size()));
    // A position before the start reads nothing, as the stream itself would.
    ByteReader reader(stream.Position() < 0 ? all.first(0) : all.subspan(static_cast<size_t>(start)));
    struct AdvanceStream {
        MemoryStream& stream;
        const ByteReader& reader;
        int64_t start;
        ~AdvanceStream() { stream.SetPosition(start + static_cast<int64_t>(reader.Position())); }
    } advance{stream, reader, stream.Position() < 0 ? stream.Position() : start};

    const auto word = reader.Read<uint16_t>();
    const auto type = std::find(DtxDataTypeWords.begin(), DtxDataTypeWords.end(), word);
    if (type == DtxDataTypeWords.end()) throw Error(Format(dtx_messages::UnsupportedDataType, word));
    dataType_ = static_cast<uint8_t>(type - DtxDataTypeWords.begin());

    const auto count = reader.Read<int32_t>();
    if (dataType_ == 0) {
        for (auto& colour : palette_) colour = reader.Read<uint16_t>();
    }
    if (dataType_ == 2) {
        ReadAtlasImages(reader, count);
        ReadAtlas(reader);
    } else {
        ReadRunImages(reader, count);
        ReadPixelPool(reader);
    }
}

void TDtx::ReadRunImages(ByteReader& reader, int32_t count)
{
    // The list grows image by image, so a short file keeps the images read before the break;
    // reserving only what the bytes left can hold keeps a hostile count from allocating.
    images_.reserve(std::min<size_t>(std::max(count, 0), reader.Remaining() / DtxHeaderFileSize));
    for (int32_t i = 0; i < count; ++i) {
        auto image = std::make_unique<TDtxImage>(*this);
        TDtxHeader& header = image->header_;
        header.ExtentX = reader.Read<int16_t>();
        header.ExtentY = reader.Read<int16_t>();
        ReadArray(reader, header.Reserved);
        header.MirrorWidth = reader.Read<int32_t>();
        header.DisplayHeight = reader.Read<int32_t>();
        header.RunCount = reader.Read<int32_t>();
        header.PixelOffset = reader.Read<int32_t>();

        CheckArrayBytes(header.RunCount, DtxRunFileSize);
        header.Runs.resize(reader.Count(header.RunCount, DtxRunFileSize));
        // Count() has checked that every run is there, so the runs are taken in one piece.
        const uint8_t* source = reader.ReadBytes(header.Runs.size() * DtxRunFileSize).data();
        if constexpr (std::endian::native == std::endian::little && sizeof(TDtxRun) == DtxRunFileSize
                      && std::is_trivially_copyable_v<TDtxRun>) {
            if (!header.Runs.empty()) std::memcpy(header.Runs.data(), source, header.Runs.size() * DtxRunFileSize);
        } else {
            for (TDtxRun& run : header.Runs) {
                ByteReader fields({source, DtxRunFileSize});
                run.X = fields.Read<int32_t>();
                run.Y = fields.Read<int32_t>();
                run.Length = fields.Read<int32_t>();
                source += DtxRunFileSize;
            }
        }
        images_.push_back(std::move(image));
    }
}

void TDtx::ReadAtlasImages(ByteReader& reader, int32_t count)
{
    images_.reserve(std::min<size_t>(std::max(count, 0), reader.Remaining() / DtxAtlasHeaderFileSize));
    for (int32_t i = 0; i < count; ++i) {
        auto image = std::make_unique<TDtxImage>(*this);
        TDtxAtlasHeader& header = image->atlasHeader_;
        ReadArray(reader, header.Reserved0);
        header.SrcX = reader.Read<int32_t>();
        header.SrcY = reader.Read<int32_t>();
        header.Width = reader.Read<int32_t>();
        header.Height = reader.Read<int32_t>();
        ReadArray(reader, header.Reserved20);
        header.ExtentX = reader.Read<int16_t>();
        header.ExtentY = reader.Read<int16_t>();
        ReadArray(reader, header.Reserved32);
        images_.push_back(std::move(image));
    }
}

void TDtx::ReadPixelPool(ByteReader& reader)
{
    const auto size = reader.Read<int32_t>();
    const auto bytes = reader.ReadBytes(reader.Count(size, 1));
    pixelPool_.assign(bytes.begin(), bytes.end());
}

void TDtx::ReadAtlas(ByteReader& reader)
{
    atlasWidth_ = reader.Read<int32_t>();
    atlasHeight_ = reader.Read<int32_t>();

    // The atlas is AtlasWidth columns of AtlasHeight entries; with no columns the height is
    // never used, so only a width of 1 or more makes a negative height an error.
    if (atlasWidth_ < 0) throw Error(messages::RangeCheck);
    const int32_t rows = atlasWidth_ > 0 ? atlasHeight_ : 0;
    if (rows < 0) throw Error(messages::RangeCheck);
    // Each dimension is an array of its own: the column list (4 bytes a column on the 32-bit
    // platform the format was made for) and each column's 16-bit entries.
    CheckArrayBytes(atlasWidth_, 4);
    CheckArrayBytes(rows, sizeof(uint16_t));
    // The file fills only whole tiles, so its size cannot bound the atlas; the memory cap does, on
    // what the format's own platform would need: per column, its entry in the column list and
    // its entries.
    CheckArrayFitsMemory(static_cast<uint32_t>(atlasWidth_), 4 + uint64_t{static_cast<uint32_t>(rows)} * 2);

    atlas_.reset();
    atlasColumns_ = 0;
    atlasRows_ = 0;
    const size_t columns = static_cast<size_t>(atlasWidth_);
    const size_t pixels = columns * static_cast<size_t>(rows);
    atlas_ = AllocateAtlas(pixels);  // every pixel is written below, by a tile or as 0
    atlasColumns_ = atlasWidth_;
    atlasRows_ = rows;

    const int32_t tilesAcross = atlasWidth_ / DtxTileSize;
    const int32_t tilesDown = rows / DtxTileSize;
    const size_t tiledColumns = static_cast<size_t>(std::max(tilesAcross, 0)) * DtxTileSize;
    const size_t tiledRows = tilesAcross > 0 ? static_cast<size_t>(std::max(tilesDown, 0)) * DtxTileSize : 0;
    uint16_t* const atlas = atlas_.get();
    // Pixels outside the whole tiles have no bytes in the file: transparent.
    for (size_t y = 0; y < tiledRows; ++y)
        std::fill(atlas + y * columns + tiledColumns, atlas + (y + 1) * columns, uint16_t{0});
    std::fill(atlas + tiledRows * columns, atlas + pixels, uint16_t{0});

    constexpr size_t tileRowBytes = DtxTileSize * sizeof(uint16_t);
    size_t band = 0;  // the first atlas row of the tile row being read
    try {
        for (; band < tiledRows; band += DtxTileSize) {
            for (size_t left = 0; left < tiledColumns; left += DtxTileSize) {
                for (size_t v = 0; v < DtxTileSize; ++v) {
                    const uint8_t* source = reader.ReadBytes(tileRowBytes).data();
                    uint16_t* target = atlas + (band + v) * columns + left;
                    if constexpr (std::endian::native == std::endian::little) {
                        std::memcpy(target, source, tileRowBytes);
                    } else {
                        for (size_t u = 0; u < DtxTileSize; ++u)
                            target[u] = static_cast<uint16_t>(source[2 * u] | (source[2 * u + 1] << 8));
                    }
                }
            }
        }
    } catch (...) {
        // A file cut inside the tiles leaves the rest of the atlas transparent, never unset.
        std::fill(atlas + band * columns, atlas + tiledRows * columns, uint16_t{0});
        throw;
    }
}

}  // namespace pellomir
