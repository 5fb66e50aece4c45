// The map renderer. Output equals the literal per-pixel walk (painter's order: block rows, block
// columns, cell rows, cell columns, runs, pixels left to right), but it visits only what can
// reach the surface:
//
//   block   the joint box of its list's images tells which cells could reach the surface at all:
//           a diamond of cells (c + r and r - c each in a range), worked out once per block
//   cell    its id lookup hits a small per-call table
//   image   skipped when its box misses the surface, drawn without clipping when the box lies
//           wholly inside, else each run is clipped once
//
// The shortcuts are taken only where no position can wrap past 32 bits; elsewhere the cells
// and runs are walked one by one as the literal walk does. Nothing is allocated while drawing.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

#include "formats/D2m.h"
#include "formats/D2mGeometry.h"

namespace pellomir {

namespace {

using d2m::Point;

constexpr int32_t NotFound = -1;

// Remembers, per call, which entry of one panel image list an id resolves to (first match).
// Direct-mapped; a collision only costs a fresh search.
template <size_t Slots>
class IdLookup {
public:
    explicit IdLookup(const std::vector<TD2mPanelImage>& list) : list_(&list) { ids_.fill(EmptySlot); }

    const TD2mPanelImage* Find(uint32_t id)
    {
        if (id > 0xFFFF) return nullptr;  // a 16-bit Id widened never matches
        const size_t slot = id & (Slots - 1);
        if (ids_[slot] != id) {
            ids_[slot] = id;
            index_[slot] = Search(id);
        }
        return index_[slot] == NotFound ? nullptr : &(*list_)[static_cast<size_t>(index_[slot])];
    }

private:
    int32_t Search(uint32_t id) const
    {
        const auto& list = *list_;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].Id == id) return static_cast<int32_t>(i);
        return NotFound;
    }

    const std::vector<TD2mPanelImage>* list_;
    static constexpr uint32_t EmptySlot = UINT32_MAX;  // no id above 65535 reaches the table
    std::array<uint32_t, Slots> ids_;
    std::array<int32_t, Slots> index_;
};

using SharedLookup = IdLookup<1024>;
using OwnLookup = IdLookup<256>;

int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b)
{
    return -FloorDiv(-a, b);
}

bool Fits32(int64_t value)
{
    return value >= INT32_MIN && value <= INT32_MAX;
}

// The box, relative to a cell's anchor, that every pixel of every image of a list lies in.
// Empty when no image of the list draws a pixel.
TD2mImageBounds JointBox(const std::vector<TD2mPanelImage>& list)
{
    TD2mImageBounds joint;
    for (const TD2mPanelImage& image : list) {
        const TD2mImageBounds& b = image.Runs.Bounds();
        if (b.Empty) continue;
        joint.Include({false, image.OffsetX + b.Left, image.OffsetY + b.Top, image.OffsetX + b.Right,
                       image.OffsetY + b.Bottom});
    }
    return joint;
}

// The cells of a block that may draw on the surface. A cell's anchor moves 48 right per step of
// c + r and 24 down per step of r - c, so those whose list box can meet the surface have c + r
// in [sumFirst, sumLast] and r - c in [diffFirst, diffLast]; every other cell draws nothing.
struct CellWindow {
    int64_t sumFirst = 0;
    int64_t sumLast = -1;
    int64_t diffFirst = 0;
    int64_t diffLast = -1;

    // Columns [first, last] of row r, within a block `width` cells wide.
    std::pair<int64_t, int64_t> Columns(int64_t r, int64_t width) const
    {
        return {std::max({int64_t{0}, sumFirst - r, r - diffLast}), std::min({width - 1, sumLast - r, r - diffFirst})};
    }
};

// The window for a block drawn at `plan`, or every cell when some anchor or pixel position of
// the block could wrap past 32 bits (then only the per-image tests are exact).
CellWindow Window(Point plan, const TD2mPlan& block, const TD2mImageBounds& box, int32_t width, int32_t height)
{
    const int64_t lastSum = int64_t{block.Width} + block.Height - 2;
    CellWindow all{0, lastSum, -(int64_t{block.Width} - 1), int64_t{block.Height} - 1};
    // Anchor rows are base + 24 (r - c).
    const int64_t base = int64_t{plan.y} + (block.PixelHeight >> 1) - d2m::AnchorLift;
    const int64_t xFirst = plan.x, xLast = plan.x + d2m::CellStepX * lastSum;
    const int64_t yFirst = base + d2m::CellStepY * all.diffFirst, yLast = base + d2m::CellStepY * all.diffLast;
    if (!Fits32(xFirst + std::min<int64_t>(0, box.Left)) || !Fits32(xLast + std::max<int64_t>(0, box.Right - 1))
        || !Fits32(yFirst + std::min<int64_t>(0, box.Top)) || !Fits32(yLast + std::max<int64_t>(0, box.Bottom - 1)))
        return all;
    // Anchor column ax = plan.x + 48 s reaches the surface when ax + box.Left < width and
    // ax + box.Right > 0; the rows likewise.
    CellWindow window;
    window.sumFirst = std::max(all.sumFirst, FloorDiv(-int64_t{plan.x} - box.Right, d2m::CellStepX) + 1);
    window.sumLast = std::min(all.sumLast, CeilDiv(width - int64_t{plan.x} - box.Left, d2m::CellStepX) - 1);
    window.diffFirst = std::max(all.diffFirst, FloorDiv(-base - box.Bottom, d2m::CellStepY) + 1);
    window.diffLast = std::min(all.diffLast, CeilDiv(height - base - box.Top, d2m::CellStepY) - 1);
    return window;
}

template <typename Lookup>
void DrawWindow(Point plan, const TD2mPlan& block, const CellWindow& window, Lookup& lookup, Surface16& surface)
{
    if (window.sumFirst > window.sumLast || window.diffFirst > window.diffLast) return;
    for (int32_t r = 0; r < block.Height; ++r) {
        const auto [first, last] = window.Columns(r, block.Width);
        const TD2mCell* row = block.Cells.data() + static_cast<size_t>(r) * block.Width;
        for (auto c = static_cast<int32_t>(first); c <= last; ++c) {
            const uint32_t id = row[c].PanelId;
            if (id == 0) continue;
            const TD2mPanelImage* image = lookup.Find(id);
            if (image == nullptr) continue;
            const Point anchor = d2m::CellAnchor(plan, c, r, block.PixelHeight);
            TD2m::DrawPanelImage(anchor.x, anchor.y, *image, surface);
        }
    }
}

// A block with images of its own searches only those, never the shared list.
void DrawCells(Point plan, const TD2mPlan& block, SharedLookup& sharedLookup, const TD2mImageBounds& sharedBox,
               Surface16& surface)
{
    if (block.Cells.size() < size_t{block.Width} * block.Height) return;  // only a hand-built block
    if (block.PanelImageCount == 0) {
        if (sharedBox.Empty) return;
        DrawWindow(plan, block, Window(plan, block, sharedBox, surface.Width(), surface.Height()), sharedLookup,
                   surface);
        return;
    }
    const TD2mImageBounds ownBox = JointBox(block.PanelImages);
    if (ownBox.Empty) return;
    OwnLookup ownLookup(block.PanelImages);
    DrawWindow(plan, block, Window(plan, block, ownBox, surface.Width(), surface.Height()), ownLookup, surface);
}

// Four pixels a round: one load of four indices and one 64-bit store instead of four of each,
// which leaves the palette loads alone on the load ports.
void WriteThroughPalette(uint16_t* target, const uint8_t* source, const uint16_t* palette, size_t count)
{
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 4 <= count; i += 4) {
            uint32_t indices;
            std::memcpy(&indices, source + i, 4);
            const uint64_t four = uint64_t{palette[indices & 0xFF]} | uint64_t{palette[(indices >> 8) & 0xFF]} << 16
                | uint64_t{palette[(indices >> 16) & 0xFF]} << 32 | uint64_t{palette[indices >> 24]} << 48;
            std::memcpy(target + i, &four, 8);
        }
    }
    for (; i < count; ++i) target[i] = palette[source[i]];
}

}  // namespace

void TD2m::DrawMap(int32_t viewX, int32_t viewY, Surface16& surface) const
{
    if (BlocksX <= 0 || BlocksY <= 0) return;
    if (Plans.size() < static_cast<size_t>(BlocksX) * static_cast<size_t>(BlocksY)) return;
    SharedLookup sharedLookup(PanelImages);
    const TD2mImageBounds sharedBox = JointBox(PanelImages);
    for (int32_t y = 0; y < BlocksY; ++y) {
        for (int32_t x = 0; x < BlocksX; ++x) {
            const TD2mPlan& block = Plan(x, y);
            const Point origin = d2m::BlockOrigin(x, y, BlocksY, block.PixelHeight);
            if (!d2m::BlockVisible(origin, viewX, viewY)) continue;
            const Point plan = d2m::MapToSurface(origin, viewX, viewY, surface.Width(), surface.Height());
            DrawCells(plan, block, sharedLookup, sharedBox, surface);
        }
    }
}

void TD2m::DrawPlan(int32_t x, int32_t y, const TD2mPlan& block, Surface16& surface) const
{
    SharedLookup sharedLookup(PanelImages);
    DrawCells(Point{x, y}, block, sharedLookup, JointBox(PanelImages), surface);
}

void TD2m::DrawPanelImage(int32_t x, int32_t y, const TD2mPanelImage& image, Surface16& surface)
{
    const TD2mImageBounds& box = image.Runs.Bounds();
    if (box.Empty) return;
    const int32_t width = surface.Width();
    const int32_t height = surface.Height();
    const int64_t left = int64_t{x} + image.OffsetX;
    const int64_t top = int64_t{y} + image.OffsetY;
    const uint8_t* pool = image.Runs.Pixels().data();
    const uint16_t* palette = image.Palette.data();

    if (left + box.Left >= 0 && left + box.Right <= width && top + box.Top >= 0 && top + box.Bottom <= height) {
        // Every pixel lands on the surface, at its unwrapped position.
        for (const TD2mBlock& run : image.Runs) {
            if (run.Length <= 0) continue;  // outside the box, so anywhere
            WriteThroughPalette(surface.Row(static_cast<int32_t>(top + run.Y)) + (left + run.X), pool + run.PixelStart,
                                palette, static_cast<size_t>(run.Length));
        }
        return;
    }

    // Whether any pixel can land on the surface; only answers "no" when no run's position
    // wraps, so the answer never differs from the per-pixel walk.
    constexpr int64_t Min = INT32_MIN, Max = INT32_MAX;
    const bool xWraps = left + box.Left < Min || left + box.Right - 1 > Max;
    const bool yWraps = top + box.Top < Min || top + box.Bottom - 1 > Max;
    if (!xWraps && (left + box.Right <= 0 || left + box.Left >= width)) return;
    if (!yWraps && (top + box.Bottom <= 0 || top + box.Top >= height)) return;

    for (const TD2mBlock& run : image.Runs) {
        if (run.Length <= 0) continue;
        const int32_t row = Wrap32(top + run.Y);
        if (row < 0 || row >= height) continue;
        // Pixel j lands at column start + j; past 2^31 it wraps negative, which is off the surface
        // too, so plain 64-bit clipping gives the same pixels.
        const int64_t start = Wrap32(left + run.X);
        const int64_t first = std::max<int64_t>(0, -start);
        const int64_t end = std::min<int64_t>(run.Length, int64_t{width} - start);
        if (first >= end) continue;
        WriteThroughPalette(surface.Row(row) + (start + first), pool + run.PixelStart + first, palette,
                            static_cast<size_t>(end - first));
    }
}

}  // namespace pellomir
