// The map renderer. Output equals the literal per-pixel walk (painter's order: block rows, block
// columns, cell rows, cell columns, runs, pixels left to right) but each run is clipped to the
// surface once and copied through the palette, images whose box misses the surface are skipped,
// and each cell's id lookup hits a small per-call table. Nothing is allocated while drawing.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include "formats/D2m.h"
#include "formats/D2mGeometry.h"

namespace pellomir {

namespace {

using d2m::Point;
using d2m::Wrap;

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

// Whether any pixel of the image can land on the surface. Only answers "no" when no run's
// position wraps, so the answer never differs from the per-pixel walk.
bool MayReach(int64_t left, int64_t top, const TD2mImageBounds& box, int32_t width, int32_t height)
{
    if (box.Empty) return false;
    constexpr int64_t Min = INT32_MIN, Max = INT32_MAX;
    const bool xWraps = left + box.Left < Min || left + box.Right - 1 > Max;
    const bool yWraps = top + box.Top < Min || top + box.Bottom - 1 > Max;
    if (!xWraps && (left + box.Right <= 0 || left + box.Left >= width)) return false;
    if (!yWraps && (top + box.Bottom <= 0 || top + box.Top >= height)) return false;
    return true;
}

// A block with images of its own searches only those, never the shared list.
void DrawCells(Point plan, const TD2mPlan& block, SharedLookup& sharedLookup, Surface16& surface)
{
    if (block.Cells.size() < size_t{block.Width} * block.Height) return;  // only a hand-built block
    const bool own = block.PanelImageCount != 0;
    OwnLookup ownLookup(block.PanelImages);
    const TD2mCell* cell = block.Cells.data();
    for (int32_t r = 0; r < block.Height; ++r) {
        for (int32_t c = 0; c < block.Width; ++c, ++cell) {
            const uint32_t id = cell->PanelId;
            if (id == 0) continue;
            const TD2mPanelImage* image = own ? ownLookup.Find(id) : sharedLookup.Find(id);
            if (image == nullptr) continue;
            const Point anchor = d2m::CellAnchor(plan, c, r, block.PixelHeight);
            TD2m::DrawPanelImage(anchor.x, anchor.y, *image, surface);
        }
    }
}

}  // namespace

void TD2m::DrawMap(int32_t viewX, int32_t viewY, Surface16& surface) const
{
    if (BlocksX <= 0 || BlocksY <= 0) return;
    if (Plans.size() < static_cast<size_t>(BlocksX) * static_cast<size_t>(BlocksY)) return;
    SharedLookup sharedLookup(PanelImages);
    for (int32_t y = 0; y < BlocksY; ++y) {
        for (int32_t x = 0; x < BlocksX; ++x) {
            const TD2mPlan& block = Plan(x, y);
            const Point origin = d2m::BlockOrigin(x, y, BlocksY, block.PixelHeight);
            if (!d2m::BlockVisible(origin, viewX, viewY)) continue;
            const Point plan = d2m::MapToSurface(origin, viewX, viewY, surface.Width(), surface.Height());
            DrawCells(plan, block, sharedLookup, surface);
        }
    }
}

void TD2m::DrawPlan(int32_t x, int32_t y, const TD2mPlan& block, Surface16& surface) const
{
    SharedLookup sharedLookup(PanelImages);
    DrawCells(Point{x, y}, block, sharedLookup, surface);
}

void TD2m::DrawPanelImage(int32_t x, int32_t y, const TD2mPanelImage& image, Surface16& surface)
{
    const int32_t width = surface.Width();
    const int32_t height = surface.Height();
    const int64_t left = int64_t{x} + image.OffsetX;
    const int64_t top = int64_t{y} + image.OffsetY;
    if (!MayReach(left, top, image.Bounds, width, height)) return;

    const uint8_t* pool = image.PixelData.data();
    const uint16_t* palette = image.Palette.data();
    for (const TD2mBlock& run : image.Runs) {
        if (run.Length <= 0) continue;
        const int32_t row = Wrap(top + run.Y);
        if (row < 0 || row >= height) continue;
        // Pixel j lands at column start + j; past 2^31 it wraps negative, which is off the surface
        // too, so plain 64-bit clipping gives the same pixels.
        const int64_t start = Wrap(left + run.X);
        const int64_t first = std::max<int64_t>(0, -start);
        const int64_t end = std::min<int64_t>(run.Length, int64_t{width} - start);
        if (first >= end) continue;
        uint16_t* target = surface.Row(row) + (start + first);
        const uint8_t* source = pool + run.PixelStart + first;
        for (int64_t i = 0, n = end - first; i < n; ++i) target[i] = palette[source[i]];
    }
}

}  // namespace pellomir
