// The D2M loader. A D2M stream, little-endian, records packed without gaps:
//
//   header      u8 Aux1 | i32 Width | i32 Height | 2 Aux2 | u16 PanelImageCount        (13 bytes)
//   images      PanelImageCount panel image records                       (shared list)
//   blocks      BlocksX x BlocksY block records, block rows outer, columns inner
//   trailer     4 bytes per block (Aux4), same order
//
//   block       u16 Width | u16 Height | u16 Aux1 | u16 PixelHeight | i32 Aux2 | i32 Aux3
//               u16 SideItemCount | 8 x SideItemCount | u16 PanelImageCount | images
//               | Width x Height cells (u32 PanelId | 4 Aux), rows outer, columns inner
//   image       u8 Type | u16 Id | [u16 Aux1 u16 Aux2: types 0,4] | [u16 Aux3: type 0]
//               | i32 Aux4 | i32 Aux5 | types 3,4 only: 256 x u16 Palette | i32 RunCount
//               | [4 Aux6 when RunCount > 0] | runs | i32 OffsetX | i32 OffsetY
//   run         i32 X | i32 Y | i32 Length | Length palette indices
//
// Bytes after the trailer are not read.
#include "formats/D2m.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "formats/D2mGeometry.h"
#include "formats/DataFile.h"
#include "platform/ByteReader.h"
#include "platform/Error.h"
#include "platform/Format.h"

namespace pellomir {

namespace {

constexpr const char* UnsupportedFormat = "未対応のフォーマットです (Type=%d Pos=%.8llX)";

// Least file bytes of one element on its own, so that no count sizes an array the rest of the
// stream cannot describe. Nothing read after the array counts: a block's trailer value comes
// after all blocks, and a bound that included it would let a short trailer pass for a block.
constexpr uint64_t MinPanelImageBytes = 17;
constexpr uint64_t MinRunBytes = 12;
constexpr uint64_t SideItemBytes = 8;
constexpr uint64_t CellBytes = 8;
constexpr uint64_t MinBlockBytes = 20;
constexpr size_t PaletteBytes = 512;

class D2mParser {
public:
    D2mParser(std::span<const uint8_t> bytes, int64_t streamOffset) : in_(bytes), streamOffset_(streamOffset) {}

    void ReadMap(TD2m& map)
    {
        map.Aux1 = in_.Read<uint8_t>();
        map.Width = in_.Read<int32_t>();
        map.Height = in_.Read<int32_t>();
        in_.ReadInto(map.Aux2.data(), map.Aux2.size());
        map.PanelImageCount = in_.Read<uint16_t>();
        ReadPanelImages(map.PanelImageCount, map.PanelImages);

        map.BlocksX = TD2m::BlockCount(map.Width);
        map.BlocksY = TD2m::BlockCount(map.Height);
        if (map.BlocksX < 0) throw Error(messages::RangeCheck);
        if (map.BlocksX == 0) return;  // no grid, whatever BlocksY says
        if (map.BlocksY < 0) throw Error(messages::RangeCheck);

        // The grid is sized before any block is read: one too large for memory fails first.
        const uint64_t blocks = static_cast<uint64_t>(map.BlocksX) * static_cast<uint64_t>(map.BlocksY);
        CheckArrayFitsMemory(blocks, sizeof(TD2mPlan));
        // Stored block rows outer, as in the file.
        ReadArray(map.Plans, static_cast<int64_t>(blocks), MinBlockBytes, [this](TD2mPlan& plan) { ReadPlan(plan); });
        for (TD2mPlan& plan : map.Plans) in_.ReadInto(plan.Aux4.data(), plan.Aux4.size());
    }

    size_t Consumed() const { return in_.Position(); }

private:
    // Reads exactly `count` elements of at least `minBytes` file bytes each into `list`. Room is
    // reserved only for as many as the bytes left can hold; a count beyond that is not refused
    // up front but read element by element until a read fails, as one must, so that the first
    // bad byte still gets its own message (a bad image type before the end of the stream, say).
    template <typename T, typename ReadOne>
    void ReadArray(std::vector<T>& list, int64_t count, uint64_t minBytes, ReadOne readOne)
    {
        if (count < 0) throw Error(messages::RangeCheck);
        list.reserve(static_cast<size_t>(std::min(static_cast<uint64_t>(count), in_.Remaining() / minBytes)));
        for (int64_t i = 0; i < count; ++i) readOne(list.emplace_back());
    }

    void ReadPanelImages(uint16_t count, std::vector<TD2mPanelImage>& list)
    {
        ReadArray(list, count, MinPanelImageBytes, [this](TD2mPanelImage& image) { ReadPanelImage(image); });
    }

    void ReadPlan(TD2mPlan& plan)
    {
        plan.Width = in_.Read<uint16_t>();
        plan.Height = in_.Read<uint16_t>();
        plan.Aux1 = in_.Read<uint16_t>();
        plan.PixelHeight = in_.Read<uint16_t>();
        plan.Aux2 = in_.Read<int32_t>();
        plan.Aux3 = in_.Read<int32_t>();

        plan.SideItemCount = in_.Read<uint16_t>();
        plan.SideItems.resize(in_.Count(plan.SideItemCount, SideItemBytes));
        for (TD2mSideItem& item : plan.SideItems) in_.ReadInto(item.Data.data(), item.Data.size());

        plan.PanelImageCount = in_.Read<uint16_t>();
        ReadPanelImages(plan.PanelImageCount, plan.PanelImages);

        const uint64_t cells = uint64_t{plan.Width} * plan.Height;  // at most 65535^2: no overflow
        plan.Cells.resize(in_.Count(static_cast<int64_t>(cells), CellBytes));
        for (TD2mCell& cell : plan.Cells) {  // row by row, as stored
            cell.PanelId = in_.Read<uint32_t>();
            in_.ReadInto(cell.Aux.data(), cell.Aux.size());
        }
    }

    void ReadPanelImage(TD2mPanelImage& image)
    {
        image.Type = in_.Read<uint8_t>();
        if (image.Type != 0 && image.Type != 3 && image.Type != 4)
            throw Error(Format(UnsupportedFormat, image.Type,
                               static_cast<unsigned long long>(streamOffset_ + static_cast<int64_t>(in_.Position()))));
        image.Id = in_.Read<uint16_t>();
        if (image.Type != 3) {
            image.Aux1 = in_.Read<uint16_t>();
            image.Aux2 = in_.Read<uint16_t>();
            if (image.Type == 0) image.Aux3 = in_.Read<uint16_t>();
        }
        image.Aux4 = in_.Read<int32_t>();
        image.Aux5 = in_.Read<int32_t>();
        if (image.Type == 0) return;

        image.Palette = ReadPalette();
        image.RunCount = in_.Read<int32_t>();
        if (image.RunCount > 0) in_.ReadInto(image.Aux6.data(), image.Aux6.size());
        // Runs and pixels gather in reused buffers and are copied once into exactly sized stores.
        runs_.clear();
        pixels_.clear();
        // The runs are sized before they are read: a count too large for memory fails first.
        if (image.RunCount > 0) CheckArrayFitsMemory(static_cast<uint64_t>(image.RunCount), MinRunBytes);
        ReadArray(runs_, image.RunCount, MinRunBytes, [this](TD2mBlock& run) {
            run.X = in_.Read<int32_t>();
            run.Y = in_.Read<int32_t>();
            run.Length = in_.Read<int32_t>();
            const std::span<const uint8_t> bytes = in_.ReadBytes(in_.Count(run.Length, 1));
            run.PixelStart = static_cast<uint32_t>(pixels_.size());
            pixels_.insert(pixels_.end(), bytes.begin(), bytes.end());
        });
        if (!runs_.empty())
            image.Runs = TD2mRuns(std::vector<TD2mBlock>(runs_.begin(), runs_.end()),
                                  std::vector<uint8_t>(pixels_.begin(), pixels_.end()));

        image.OffsetX = in_.Read<int32_t>();
        image.OffsetY = in_.Read<int32_t>();
    }

    // Images with the same colours share one copy of them (maps tend to repeat one palette).
    TD2mPalette ReadPalette()
    {
        const std::span<const uint8_t> bytes = in_.ReadBytes(PaletteBytes);
        TD2mPalette::Colours colours;
        for (size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        const size_t hash = std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        const auto [seen, added] = palettes_.try_emplace(hash, colours);
        if (added || std::equal(colours.begin(), colours.end(), std::as_const(seen->second).begin())) return seen->second;
        return colours;  // a different palette with the same hash keeps a copy of its own
    }

    ByteReader in_;
    int64_t streamOffset_;  // stream position of the reader's first byte, for messages
    std::vector<TD2mBlock> runs_;
    std::vector<uint8_t> pixels_;
    std::unordered_map<size_t, TD2mPalette> palettes_;  // by the hash of their file bytes
};

}  // namespace

struct TD2mPalette::Shared {
    std::atomic<uint32_t> references{1};
    Colours colours{};
};

TD2mPalette::TD2mPalette(const Colours& colours) : shared_(new Shared)
{
    shared_->colours = colours;
}

TD2mPalette::TD2mPalette(const TD2mPalette& other) noexcept : shared_(other.shared_)
{
    if (shared_ != nullptr) shared_->references.fetch_add(1, std::memory_order_relaxed);
}

TD2mPalette::~TD2mPalette()
{
    if (shared_ != nullptr && shared_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete shared_;
}

const uint16_t* TD2mPalette::data() const
{
    static constexpr Colours none{};
    return shared_ != nullptr ? shared_->colours.data() : none.data();
}

uint16_t* TD2mPalette::Own()
{
    if (shared_ == nullptr) {
        shared_ = new Shared;
    } else if (shared_->references.load(std::memory_order_acquire) != 1) {
        TD2mPalette own(shared_->colours);
        std::swap(shared_, own.shared_);
    }
    return shared_->colours.data();
}

TD2mRuns::TD2mRuns(std::vector<TD2mBlock> runs, std::vector<uint8_t> pixels) : body_(std::make_unique<Body>())
{
    body_->runs = std::move(runs);
    body_->pixels = std::move(pixels);
    for (const TD2mBlock& run : body_->runs) body_->Include(run);
}

const TD2mImageBounds& TD2mRuns::Bounds() const
{
    static const TD2mImageBounds none;
    return body_ ? body_->bounds : none;
}

void TD2mRuns::Add(int32_t x, int32_t y, std::span<const uint8_t> pixels)
{
    if (!body_) body_ = std::make_unique<Body>();
    TD2mBlock run;
    run.X = x;
    run.Y = y;
    run.Length = static_cast<int32_t>(pixels.size());
    run.PixelStart = static_cast<uint32_t>(body_->pixels.size());
    body_->pixels.insert(body_->pixels.end(), pixels.begin(), pixels.end());
    body_->runs.push_back(run);
    body_->Include(run);
}

void TD2mImageBounds::Include(const TD2mImageBounds& other)
{
    if (other.Empty) return;
    if (Empty) {
        *this = other;
        return;
    }
    Left = std::min(Left, other.Left);
    Top = std::min(Top, other.Top);
    Right = std::max(Right, other.Right);
    Bottom = std::max(Bottom, other.Bottom);
}

void TD2mRuns::Body::Include(const TD2mBlock& run)
{
    if (run.Length <= 0) return;
    bounds.Include({false, run.X, run.Y, int64_t{run.X} + run.Length, int64_t{run.Y} + 1});
}

void TD2mPanelImage::AddRun(int32_t x, int32_t y, std::span<const uint8_t> pixels)
{
    Runs.Add(x, y, pixels);
    RunCount = static_cast<int32_t>(Runs.size());
}

void TD2mPlan::SetCellSize(uint16_t width, uint16_t height)
{
    Width = width;
    Height = height;
    Cells.assign(size_t{width} * height, TD2mCell{});
}

void TD2mPlan::AddSideItem(const TD2mSideItem& item)
{
    SideItems.push_back(item);
    SideItemCount = static_cast<uint16_t>(SideItems.size());
}

void TD2mPlan::AddPanelImage(TD2mPanelImage image)
{
    PanelImages.push_back(std::move(image));
    PanelImageCount = static_cast<uint16_t>(PanelImages.size());
}

int32_t TD2m::BlockCount(int32_t cells)
{
    // Truncating division; only a positive remainder adds the partial block.
    return cells / d2m::CellsPerBlock + (cells % d2m::CellsPerBlock > 0 ? 1 : 0);
}

void TD2m::SetSize(int32_t width, int32_t height)
{
    const int32_t blocksX = BlockCount(width);
    const int32_t blocksY = BlockCount(height);
    if (blocksX < 0 || (blocksX > 0 && blocksY < 0)) throw Error(messages::RangeCheck);
    const uint64_t blocks = blocksX == 0 ? 0 : static_cast<uint64_t>(blocksX) * static_cast<uint64_t>(blocksY);
    CheckArrayFitsMemory(blocks, sizeof(TD2mPlan));
    Plans.assign(static_cast<size_t>(blocks), TD2mPlan{});
    Width = width;
    Height = height;
    BlocksX = blocksX;
    BlocksY = blocksY;
}

void TD2m::AddPanelImage(TD2mPanelImage image)
{
    PanelImages.push_back(std::move(image));
    PanelImageCount = static_cast<uint16_t>(PanelImages.size());
}

void TD2m::Open(const std::string& fileName)
{
    MemoryStream stream;
    ReadDataFile(fileName, ".d2m", ShareRead, stream);
    LoadFromStream(stream);
}

void TD2m::LoadFromStream(MemoryStream& stream)
{
    const int64_t start = stream.Position();
    std::span<const uint8_t> bytes = stream.Bytes();
    bytes = start >= 0 && static_cast<uint64_t>(start) <= bytes.size() ? bytes.subspan(static_cast<size_t>(start))
                                                                       : std::span<const uint8_t>{};

    // Parsed into fresh storage and taken over only when complete: the editor keeps drawing the
    // map it had when a damaged one fails part-way.
    TD2m fresh;
    D2mParser parser(bytes, start);
    try {
        parser.ReadMap(fresh);
    } catch (const std::bad_alloc&) {
        throw Error(messages::OutOfMemory);
    }

    Clear();
    Aux1 = fresh.Aux1;
    Width = fresh.Width;
    Height = fresh.Height;
    Aux2 = fresh.Aux2;
    PanelImageCount = fresh.PanelImageCount;
    PanelImages = std::move(fresh.PanelImages);
    BlocksX = fresh.BlocksX;
    BlocksY = fresh.BlocksY;
    Plans = std::move(fresh.Plans);
    stream.SetPosition(start + static_cast<int64_t>(parser.Consumed()));
}

void TD2m::Clear()
{
    std::vector<TD2mPanelImage>().swap(PanelImages);
    std::vector<TD2mPlan>().swap(Plans);
    BlocksX = 0;
    BlocksY = 0;
    TRvBase::Clear();
}

}  // namespace pellomir
