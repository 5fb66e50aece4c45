// TD2m: one game map of the D2M format in memory -- header, shared panel images and the grid of
// 13 x 13-cell blocks -- with its loader and its isometric renderer. The map owns everything it
// holds by value; records never point at one another (a cell finds its panel image by id).
//
// Building a map in memory (the sample writer, tests, the sample game):
//
//   TD2m map;
//   map.SetSize(40, 30);                       // Width, Height, BlocksX/BlocksY as a load computes
//                                              // them (4 x 3 here) and a grid of empty blocks
//   TD2mPanelImage tile;                       // Type 3 or 4 draw; type 0 never draws
//   tile.Type = 3; tile.Id = 7; tile.Palette[1] = 0xF800;
//   tile.AddRun(-2, 0, pixels);                // keeps RunCount, the pixel store and the box
//   map.AddPanelImage(tile);                   // keeps PanelImageCount
//   TD2mPlan& block = map.Plan(1, 2);          // block column 1, block row 2
//   block.SetCellSize(13, 13);                 // Width, Height and the cell grid, all cells empty
//   block.Cell(4, 5).PanelId = 7;              // column 4, row 5
//   block.AddPanelImage(other);                // a block with images of its own never uses the shared list
//
// Count fields mirror their arrays; the Add/Set helpers keep them in step. An image's runs are
// read-only but through AddRun, so the box that drawing skips images by never goes stale.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "formats/RvBase.h"
#include "platform/Stream.h"
#include "platform/Surface16.h"

namespace pellomir {

// 8 bytes that nothing interprets.
struct TD2mSideItem {
    std::array<uint8_t, 8> Data{};
};

struct TD2mCell {
    uint32_t PanelId = 0;  // Id of the panel image drawn here; 0 = empty
    std::array<uint8_t, 4> Aux{};
};

// One horizontal run of a panel image. The pixels (palette indices) of all runs live in one
// array of the image's run store (TD2mRuns), so many short runs cost no allocation each.
struct TD2mBlock {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Length = 0;
    uint32_t PixelStart = 0;  // first pixel in the store's Pixels()
};

// The box that every pixel of an image's runs lies in, relative to the image's anchor plus
// (OffsetX, OffsetY): columns [Left, Right), rows [Top, Bottom). Kept wide so that no sum of
// file values overflows.
struct TD2mImageBounds {
    bool Empty = true;
    int64_t Left = 0;
    int64_t Top = 0;
    int64_t Right = 0;
    int64_t Bottom = 0;

    // Grows the box to hold `other` as well; an empty one adds nothing.
    void Include(const TD2mImageBounds& other);
};

// The 256 RGB565 colours of a type-3 or type-4 panel image, out of line and shared: a type-0
// image, which has none, costs one null pointer instead of 512 bytes, and images with the same
// colours (the loader finds them) hold one copy between them. Reading an image without colours
// gives 0; writing through operator[] or a mutable iteration first makes the colours its own.
class TD2mPalette {
public:
    static constexpr size_t Size = 256;
    using Colours = std::array<uint16_t, Size>;

    TD2mPalette() = default;
    TD2mPalette(const Colours& colours);  // implicit, so that `image.Palette = colours` reads naturally
    TD2mPalette(const TD2mPalette& other) noexcept;
    TD2mPalette(TD2mPalette&& other) noexcept : shared_(std::exchange(other.shared_, nullptr)) {}
    TD2mPalette& operator=(TD2mPalette other) noexcept
    {
        std::swap(shared_, other.shared_);
        return *this;
    }
    ~TD2mPalette();

    size_t size() const { return Size; }
    const uint16_t* data() const;
    uint16_t operator[](size_t index) const { return data()[index]; }
    uint16_t& operator[](size_t index) { return Own()[index]; }
    const uint16_t* begin() const { return data(); }
    const uint16_t* end() const { return data() + Size; }
    uint16_t* begin() { return Own(); }
    uint16_t* end() { return Own() + Size; }

private:
    struct Shared;
    uint16_t* Own();

    Shared* shared_ = nullptr;
};

// The runs of a panel image with their pixels and the box they cover, held out of line (nothing
// at all for an image without runs, such as every type-0 image). Read-only from outside, so the
// box always matches the runs; TD2mPanelImage::AddRun and the loader fill it.
class TD2mRuns {
public:
    TD2mRuns() = default;
    // Takes runs whose PixelStart and Length index into `pixels`.
    TD2mRuns(std::vector<TD2mBlock> runs, std::vector<uint8_t> pixels);
    TD2mRuns(const TD2mRuns& other) : body_(other.body_ ? std::make_unique<Body>(*other.body_) : nullptr) {}
    TD2mRuns(TD2mRuns&& other) noexcept = default;
    TD2mRuns& operator=(const TD2mRuns& other)
    {
        if (this != &other) body_ = other.body_ ? std::make_unique<Body>(*other.body_) : nullptr;
        return *this;
    }
    TD2mRuns& operator=(TD2mRuns&& other) noexcept = default;

    size_t size() const { return body_ ? body_->runs.size() : 0; }
    bool empty() const { return size() == 0; }
    const TD2mBlock* data() const { return body_ ? body_->runs.data() : nullptr; }
    const TD2mBlock* begin() const { return data(); }
    const TD2mBlock* end() const { return data() + size(); }
    const TD2mBlock& operator[](size_t index) const { return body_->runs[index]; }

    // The pixels of every run, run after run.
    std::span<const uint8_t> Pixels() const { return body_ ? std::span<const uint8_t>(body_->pixels) : std::span<const uint8_t>{}; }
    // Empty for no runs (or only runs of no pixels).
    const TD2mImageBounds& Bounds() const;

    // Appends a run of `pixels` at (x, y).
    void Add(int32_t x, int32_t y, std::span<const uint8_t> pixels);

private:
    struct Body {
        std::vector<TD2mBlock> runs;
        std::vector<uint8_t> pixels;
        TD2mImageBounds bounds;

        void Include(const TD2mBlock& run);
    };

    std::unique_ptr<Body> body_;
};

struct TD2mPanelImage {
    uint8_t Type = 0;  // 0, 3 or 4
    uint16_t Id = 0;
    uint16_t Aux1 = 0;
    uint16_t Aux2 = 0;
    uint16_t Aux3 = 0;
    int32_t Aux4 = 0;
    int32_t Aux5 = 0;
    int32_t RunCount = 0;
    std::array<uint8_t, 4> Aux6{};
    TD2mPalette Palette;  // RGB565, written unchanged
    TD2mRuns Runs;
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;

    std::span<const uint8_t> Pixels(const TD2mBlock& run) const
    {
        return Runs.Pixels().subspan(run.PixelStart, static_cast<size_t>(run.Length));
    }

    // Appends a run and keeps RunCount.
    void AddRun(int32_t x, int32_t y, std::span<const uint8_t> pixels);
};

// One block of up to 65535 x 65535 cells.
struct TD2mPlan {
    uint16_t Width = 0;   // cells across
    uint16_t Height = 0;  // cells down
    uint16_t Aux1 = 0;
    uint16_t PixelHeight = 0;  // half of it raises the block's point for the visibility test only
    int32_t Aux2 = 0;
    int32_t Aux3 = 0;
    uint16_t SideItemCount = 0;
    std::vector<TD2mSideItem> SideItems;
    uint16_t PanelImageCount = 0;
    std::vector<TD2mPanelImage> PanelImages;  // the block's own list
    std::vector<TD2mCell> Cells;               // row by row: Cells[r * Width + c]; use Cell(c, r)
    std::array<uint8_t, 4> Aux4{};            // from the trailer

    TD2mCell& Cell(size_t c, size_t r) { return Cells[r * Width + c]; }
    const TD2mCell& Cell(size_t c, size_t r) const { return Cells[r * Width + c]; }

    void SetCellSize(uint16_t width, uint16_t height);
    void AddSideItem(const TD2mSideItem& item);
    void AddPanelImage(TD2mPanelImage image);
};

class TD2m : public TRvBase {
public:
    // The header as read.
    uint8_t Aux1 = 0;
    int32_t Width = 0;   // in cells
    int32_t Height = 0;  // in cells
    std::array<uint8_t, 2> Aux2{};
    uint16_t PanelImageCount = 0;

    std::vector<TD2mPanelImage> PanelImages;  // the shared list
    int32_t BlocksX = 0;
    int32_t BlocksY = 0;
    // BlocksX x BlocksY blocks when both are positive, else none; Plans[y * BlocksX + x], use Plan(x, y).
    std::vector<TD2mPlan> Plans;

    TD2mPlan& Plan(int32_t x, int32_t y) { return Plans[PlanIndex(x, y)]; }
    const TD2mPlan& Plan(int32_t x, int32_t y) const { return Plans[PlanIndex(x, y)]; }

    // Blocks needed for a side of `cells` cells: 13 per block, a partial block counts, 0 and
    // -1..-12 give 0, -13 and below a negative count.
    static int32_t BlockCount(int32_t cells);

    // Sets Width and Height, derives BlocksX and BlocksY and sizes Plans with empty blocks, as a
    // load does ("Range check error" where a load fails).
    void SetSize(int32_t width, int32_t height);
    void AddPanelImage(TD2mPanelImage image);

    // A plain ".d2m" or a packed ".zip" map file (extension in any letter case).
    void Open(const std::string& fileName);
    // Parses from the stream's position. On failure the map keeps what it held before.
    void LoadFromStream(MemoryStream& stream) override;
    // Drops the panel images and the block grid (BlocksX and BlocksY become 0); the rest of the
    // header stays.
    void Clear() override;

    // Draws the map so that map pixel (viewX, viewY) lands on the surface's centre.
    void DrawMap(int32_t viewX, int32_t viewY, Surface16& surface) const;
    // Draws one block whose reference point is at surface position (x, y).
    void DrawPlan(int32_t x, int32_t y, const TD2mPlan& block, Surface16& surface) const;
    // Draws one image's runs through its palette, anchored at surface position (x, y).
    static void DrawPanelImage(int32_t x, int32_t y, const TD2mPanelImage& image, Surface16& surface);

private:
    size_t PlanIndex(int32_t x, int32_t y) const
    {
        return static_cast<size_t>(y) * static_cast<size_t>(BlocksX) + static_cast<size_t>(x);
    }
};

}  // namespace pellomir
