// The overview. Output equals the definition in the header, but it walks the map's cells once
// (each adds its colour to the pixel of its anchor, found in two tables: a cell's overview column
// depends only on u + v, its row only on v - u), then fills the pixels no anchor reached from the
// cell under their centre. Each image's colour is worked out once per call, on first use, and
// cost never depends on the size the header claims, only on the blocks and cells held.
#include "formats/D2mOverview.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pellomir {

namespace {

using d2m::CellsPerBlock;

// A cell's colour is a 16-bit RGB565 value, or this for a cell that draws nothing.
constexpr uint32_t NoColour = 0x10000;

// Each field's mean, halves rounded up.
template <typename Count>
uint16_t MeanOf(Count red, Count green, Count blue, Count count)
{
    if (count == 1) return static_cast<uint16_t>(red << 11 | green << 5 | blue);
    const Count half = count / 2;
    return static_cast<uint16_t>((red + half) / count << 11 | (green + half) / count << 5 | (blue + half) / count);
}

// Per pixel: the fields of the colours added, and how many. 32-bit counters unless a pixel could
// gather enough cells to overflow them.
template <typename Count>
struct Sum {
    Count red = 0, green = 0, blue = 0, count = 0;

    void Add(uint32_t colour)
    {
        red += colour >> 11;
        green += colour >> 5 & 0x3F;
        blue += colour & 0x1F;
        ++count;
    }

    uint16_t Mean() const { return MeanOf(red, green, blue, count); }
};

// The mean of every pixel of every run. Palette indices are counted first, in four histograms side
// by side so that a stretch of one index does not wait on one counter; each stays below 2^32, as
// every run is shorter than 2^31 and they are emptied before they could overflow.
uint32_t ImageColour(const TD2mPanelImage& image)
{
    std::array<std::array<uint32_t, 256>, 4> counts{};
    std::array<uint64_t, 256> totals{};
    uint64_t pending = 0;
    auto flush = [&] {
        for (size_t i = 0; i < 256; ++i) totals[i] += uint64_t{counts[0][i]} + counts[1][i] + counts[2][i] + counts[3][i];
        counts = {};
        pending = 0;
    };
    const uint8_t* pool = image.Runs.Pixels().data();
    for (const TD2mBlock& run : image.Runs) {
        if (run.Length <= 0) continue;
        if (pending + static_cast<uint64_t>(run.Length) > UINT32_MAX) flush();
        pending += static_cast<uint64_t>(run.Length);
        const uint8_t* pixels = pool + run.PixelStart;
        int32_t j = 0;
        for (; j + 4 <= run.Length; j += 4) {
            ++counts[0][pixels[j]];
            ++counts[1][pixels[j + 1]];
            ++counts[2][pixels[j + 2]];
            ++counts[3][pixels[j + 3]];
        }
        for (; j < run.Length; ++j) ++counts[0][pixels[j]];
    }
    flush();
    uint64_t red = 0, green = 0, blue = 0, count = 0;
    for (size_t i = 0; i < 256; ++i) {
        const uint64_t colour = image.Palette[i];
        red += (colour >> 11) * totals[i];
        green += (colour >> 5 & 0x3F) * totals[i];
        blue += (colour & 0x1F) * totals[i];
        count += totals[i];
    }
    return count == 0 ? NoColour : MeanOf(red, green, blue, count);
}

// The colour each cell id gets from one panel image list: that of its first image with the Id,
// as DrawPlan picks it. Ids are sorted once so a lookup never walks the list; a small
// direct-mapped table in front answers the ids a map repeats.
class ListColours {
public:
    explicit ListColours(const std::vector<TD2mPanelImage>& list) : list_(list), colours_(list.size(), Unknown)
    {
        firsts_.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i) firsts_.emplace_back(list[i].Id, static_cast<uint32_t>(i));
        std::stable_sort(firsts_.begin(), firsts_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        firsts_.erase(std::unique(firsts_.begin(), firsts_.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                      firsts_.end());
        slotIds_.fill(EmptySlot);
    }

    uint32_t Colour(uint32_t id)
    {
        if (id > 0xFFFF) return NoColour;  // a 16-bit Id widened never matches
        const size_t slot = id & (Slots - 1);
        if (slotIds_[slot] == id) return slotColours_[slot];
        const uint32_t colour = Search(id);
        slotIds_[slot] = id;
        slotColours_[slot] = colour;
        return colour;
    }

private:
    uint32_t Search(uint32_t id)
    {
        const auto it = std::lower_bound(firsts_.begin(), firsts_.end(), id,
                                         [](const auto& entry, uint32_t value) { return entry.first < value; });
        if (it == firsts_.end() || it->first != id) return NoColour;
        uint32_t& colour = colours_[it->second];
        if (colour == Unknown) colour = ImageColour(list_[it->second]);
        return colour;
    }

    static constexpr size_t Slots = 256;
    static constexpr uint32_t EmptySlot = UINT32_MAX;  // no id above 65535 reaches the table
    static constexpr uint32_t Unknown = UINT32_MAX;

    const std::vector<TD2mPanelImage>& list_;
    std::vector<uint32_t> colours_;                     // per list entry, once worked out
    std::vector<std::pair<uint16_t, uint32_t>> firsts_;  // (Id, first index with it), by Id
    std::array<uint32_t, Slots> slotIds_;
    std::array<uint32_t, Slots> slotColours_{};
};

// The cells the map holds, with the colour of each: the shared list's colours for every block
// without a list of its own, one ListColours per block with one.
class CellColours {
public:
    explicit CellColours(const TD2m& map) : map_(map), shared_(map.PanelImages)
    {
        const bool blocks = map.BlocksX > 0 && map.BlocksY > 0
            && map.Plans.size() >= static_cast<size_t>(map.BlocksX) * static_cast<size_t>(map.BlocksY);
        if (!blocks || map.Width <= 0 || map.Height <= 0) return;
        uEnd_ = std::min<int64_t>(map.Width, int64_t{CellsPerBlock} * map.BlocksX);
        vEnd_ = std::min<int64_t>(map.Height, int64_t{CellsPerBlock} * map.BlocksY);
    }

    // Cells exist in [0, UEnd()) x [0, VEnd()) at most.
    int64_t UEnd() const { return uEnd_; }
    int64_t VEnd() const { return vEnd_; }

    // The block (bx, by) when its cell grid is whole, with the part of it inside the map grid.
    const TD2mPlan* Block(int64_t bx, int64_t by, int32_t& columns, int32_t& rows) const
    {
        const TD2mPlan& block = map_.Plan(static_cast<int32_t>(bx), static_cast<int32_t>(by));
        if (block.Cells.size() < size_t{block.Width} * block.Height) return nullptr;  // only a hand-built block
        columns = static_cast<int32_t>(std::min<int64_t>({block.Width, CellsPerBlock, uEnd_ - CellsPerBlock * bx}));
        rows = static_cast<int32_t>(std::min<int64_t>({block.Height, CellsPerBlock, vEnd_ - CellsPerBlock * by}));
        return &block;
    }

    ListColours& Colours(int64_t bx, int64_t by, const TD2mPlan& block)
    {
        if (block.PanelImageCount == 0) return shared_;
        const size_t index = static_cast<size_t>(by) * static_cast<size_t>(map_.BlocksX) + static_cast<size_t>(bx);
        std::unique_ptr<ListColours>& own = own_[index];
        if (!own) own = std::make_unique<ListColours>(block.PanelImages);
        return *own;
    }

    // The colour of global cell (u, v), NoColour when it is missing or draws nothing.
    uint32_t At(int64_t u, int64_t v)
    {
        if (u < 0 || v < 0 || u >= uEnd_ || v >= vEnd_) return NoColour;
        const int64_t bx = u / CellsPerBlock, by = v / CellsPerBlock;
        int32_t columns = 0, rows = 0;
        const TD2mPlan* block = Block(bx, by, columns, rows);
        const int64_t c = u % CellsPerBlock, r = v % CellsPerBlock;
        if (block == nullptr || c >= columns || r >= rows) return NoColour;
        const uint32_t id = block->Cell(static_cast<size_t>(c), static_cast<size_t>(r)).PanelId;
        return id == 0 ? NoColour : Colours(bx, by, *block).Colour(id);
    }

private:
    const TD2m& map_;
    ListColours shared_;
    std::unordered_map<size_t, std::unique_ptr<ListColours>> own_;
    int64_t uEnd_ = 0, vEnd_ = 0;
};

// The part of the box the ground can reach: columns [left, left + width), rows [top, top + height).
struct Picture {
    int32_t left = 0, top = 0, width = 0, height = 0;
};

template <typename Count>
void Paint(const TD2m& map, const d2m::OverviewScale& scale, const Picture& picture, CellColours& cells,
           Surface16& surface)
{
    const int32_t width = picture.width, height = picture.height;
    std::vector<Sum<Count>> sums(static_cast<size_t>(width) * static_cast<size_t>(height));

    const int64_t uEnd = cells.UEnd(), vEnd = cells.VEnd();
    if (uEnd > 0 && vEnd > 0) {
        // columnOf[u + v] is the picture column of the anchors with that u + v; rowOf[v - u + uEnd - 1]
        // the offset in `sums` of the picture row of the anchors with that v - u; -1 off the picture.
        const size_t diagonals = static_cast<size_t>(uEnd + vEnd - 1);
        std::vector<int64_t> columnOf(diagonals), rowOf(diagonals);
        for (size_t k = 0; k < diagonals; ++k) {
            const d2m::Point64 anchor = d2m::CellMapAnchor64(static_cast<int64_t>(k), 0, map.BlocksY);
            const int64_t column = scale.OverviewX(anchor.x) - picture.left;
            columnOf[k] = column >= 0 && column < width ? column : -1;
            const d2m::Point64 rowAnchor = d2m::CellMapAnchor64(uEnd - 1, static_cast<int64_t>(k), map.BlocksY);
            const int64_t row = scale.OverviewY(rowAnchor.y) - picture.top;
            rowOf[k] = row >= 0 && row < height ? row * width : -1;
        }
        for (int64_t by = 0; by * CellsPerBlock < vEnd; ++by) {
            for (int64_t bx = 0; bx * CellsPerBlock < uEnd; ++bx) {
                int32_t columns = 0, rows = 0;
                const TD2mPlan* block = cells.Block(bx, by, columns, rows);
                if (block == nullptr || columns <= 0 || rows <= 0) continue;
                ListColours& colours = cells.Colours(bx, by, *block);
                const int64_t u0 = bx * CellsPerBlock, v0 = by * CellsPerBlock;
                for (int32_t r = 0; r < rows; ++r) {
                    const TD2mCell* row = &block->Cells[static_cast<size_t>(r) * block->Width];
                    const int64_t v = v0 + r;
                    for (int32_t c = 0; c < columns; ++c) {
                        const uint32_t id = row[c].PanelId;
                        if (id == 0) continue;
                        const uint32_t colour = colours.Colour(id);
                        if (colour == NoColour) continue;
                        const int64_t u = u0 + c;
                        const int64_t column = columnOf[static_cast<size_t>(u + v)];
                        const int64_t rowStart = rowOf[static_cast<size_t>(v - u + uEnd - 1)];
                        if (column < 0 || rowStart < 0) continue;
                        sums[static_cast<size_t>(rowStart + column)].Add(colour);
                    }
                }
            }
        }
    }

    std::vector<int64_t> mapX(static_cast<size_t>(width));
    for (int32_t i = 0; i < width; ++i) mapX[static_cast<size_t>(i)] = scale.MapX(picture.left + i);
    for (int32_t j = 0; j < height; ++j) {
        const int64_t mapY = scale.MapY(picture.top + j);
        uint16_t* target = surface.Row(picture.top + j) + picture.left;
        const Sum<Count>* sum = &sums[static_cast<size_t>(j) * static_cast<size_t>(width)];
        for (int32_t i = 0; i < width; ++i) {
            if (sum[i].count != 0) {
                target[i] = sum[i].Mean();
                continue;
            }
            const d2m::Cell64 cell = d2m::CellUnder(mapX[static_cast<size_t>(i)], mapY, map.BlocksY);
            const uint32_t colour = cells.At(cell.u, cell.v);
            if (colour != NoColour) target[i] = static_cast<uint16_t>(colour);
        }
    }
}

}  // namespace

TD2mOverview DrawOverview(const TD2m& map, int32_t boxWidth, int32_t boxHeight)
{
    TD2mOverview overview{Surface16(boxWidth, boxHeight),
                          d2m::OverviewScale::Fit(map.Width, map.Height, map.BlocksY, boxWidth, boxHeight)};
    const d2m::OverviewScale& scale = overview.scale;
    Surface16& surface = overview.pixels;
    if (scale.num == 0) return overview;

    // The picture is num pixels wide and num / 2 high (a half row counts): the ground box ends at
    // its edges, so nothing outside it can show. It lies inside the box; the clamps only guard.
    Picture picture{scale.left, scale.top, 0, 0};
    picture.width = static_cast<int32_t>(std::min<int64_t>(scale.num, surface.Width() - picture.left));
    picture.height = static_cast<int32_t>(std::min<int64_t>((scale.num + 1) / 2, surface.Height() - picture.top));
    if (picture.width <= 0 || picture.height <= 0) return overview;

    CellColours cells(map);
    // A field of a pixel's sum grows by at most 63 per cell.
    if (__int128{cells.UEnd()} * cells.VEnd() <= UINT32_MAX / 64)
        Paint<uint32_t>(map, scale, picture, cells, surface);
    else
        Paint<uint64_t>(map, scale, picture, cells, surface);
    return overview;
}

}  // namespace pellomir
