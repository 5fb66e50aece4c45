/*
 * Lays out a procedural sample map on a grid of cells grouped into square blocks, then turns each
 * cell into a panel id that indexes a list of pictures. Builder fills a row-major cell grid in a
 * fixed sequence: noise terrain and an optional river, then roads, pits, plazas, walled yards,
 * houses along roads and vegetation. Every prop goes through Place, which refuses cells that are
 * taken or whose neighbours would paint over the prop. Finish gives each cell an id: 0 for a hole,
 * the plaza's own ids inside a plaza block, and otherwise the shared ids that SharedPanels lists.
 * Props() computes once, per prop, the picture over its ground, its up-right neighbour picture and
 * the cells its pixels reach, and both Place and the panel lists read it.
 */
#include "sample/MapLayout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "sample/Random.h"

namespace pellomir {

namespace {

// Count of Ground enumerators, Grass through Cobble; SharedPanels makes GroundVariants tiles for
// each.
constexpr int GroundKinds = 6;

// Ground ids run 1..18; e.g. Water (2) variant 1 gives 1 + 2*3 + 1 = 8. Id 0 stays free for empty
// cells.
uint16_t GroundId(Ground g, int variant) { return static_cast<uint16_t>(1 + static_cast<int>(g) * GroundVariants + variant); }
// Prop ids run 32..43 for the 12 props, above every ground id.
uint16_t PropId(Prop p) { return static_cast<uint16_t>(32 + static_cast<int>(p)); }
// Neighbour ids run 64..75, apart from both ranges above.
uint16_t NeighbourId(Prop p) { return static_cast<uint16_t>(64 + static_cast<int>(p)); }

// Ground painted under each prop's composed picture and given to its cell when it is placed; Fits
// also uses it to choose the grounds that accept the prop.
Ground PropGround(Prop p)
{
    switch (p) {
    case Prop::House: return Ground::Dirt;
    case Prop::Boulder: return Ground::Stone;
    case Prop::Fountain:
    case Prop::Lamp: return Ground::Cobble;
    default: return Ground::Grass;
    }
}

// A prop over its ground, with the cells (relative to its own) that its pixels reach.
struct PropInfo {
    PlacedPicture composed;
    PlacedPicture neighbour;         // the cell up-right, which the renderer draws after the prop
    std::vector<std::pair<int32_t, int32_t>> reach;  // (du, dv) other than (0, 0)
    // True when more than 12 pixels fall on the up-right cell (1, 0); only then does the shared
    // list carry a neighbour picture.
    bool needsNeighbour = false;
    int32_t height = 0;              // pixels above the anchor
};

// Built on the first call as a function-local static and indexed by each Prop's numeric value, so
// entries follow the enum order.
const std::vector<PropInfo>& Props()
{
    static const std::vector<PropInfo> props = [] {
        std::vector<PropInfo> all;
        for (int k = 0; k < PropCount; ++k) {
            Prop prop = static_cast<Prop>(k);
            PropInfo info;
            PlacedPicture sprite = PropSprite(prop);
            PlacedPicture ground = GroundTile(PropGround(prop), 0);
            info.composed = Compose(ground, sprite);
            // composed.top is negative for pixels above the anchor; e.g. top -80 gives height 80.
            info.height = -info.composed.top;
            // Which cell's diamond each pixel lies on: in the cell axes the diamonds become
            // unit squares, so rounding finds the cell.
            std::map<std::pair<int32_t, int32_t>, int32_t> count;
            const IndexCanvas& c = info.composed.picture;
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.width; ++x) {
                    // Pixels with alpha below 128 count as transparent and reach no cell.
                    if (c.alpha[c.At(x, y)] < 128)
                        continue;
                    // Centres of pixels relative to the anchor; with the added 0.5, px/96 ± py/48
                    // never lands exactly on a half-integer, so lround never meets a tie.
                    double px = x + info.composed.left + 0.5, py = y + info.composed.top + 0.5;
                    // Example: a pixel centred at (48.5, -23.5) gives 0.505 - 0.490, so dv 0, and
                    // 0.505 + 0.490, so du 1: the up-right cell (1, 0). A pixel at (0.5, 0.5)
                    // stays on (0, 0).
                    int32_t dv = static_cast<int32_t>(std::lround(px / 96.0 + py / 48.0));
                    int32_t du = static_cast<int32_t>(std::lround(px / 96.0 - py / 48.0));
                    ++count[{du, dv}];
                }
            // A handful of pixels lost under a later tile does not show.
            for (const auto& [cell, pixels] : count)
                if (cell != std::pair<int32_t, int32_t>{0, 0} && pixels > 12)
                    info.reach.push_back(cell);
            info.needsNeighbour = std::find(info.reach.begin(), info.reach.end(), std::pair<int32_t, int32_t>{1, 0}) != info.reach.end();
            // Made for every prop; (48, -24) is the anchor of cell (1, 0). SharedPanels lists it
            // only when needsNeighbour holds, while PlazaPanels lists it for every plaza prop.
            info.neighbour = ComposeOnNeighbour(ground, sprite, 48, -24);
            all.push_back(std::move(info));
        }
        return all;
    }();
    return props;
}

// Ground tiles and neighbour pictures get type 3 and composed props get type 4 everywhere in this
// file.
PanelArt Panel(uint8_t type, uint16_t id, const PlacedPicture& art) { return PanelArt{type, id, art}; }

// Own list of a plaza block. Its ids overlap the shared ones on purpose: inside the block
// they name these pictures, not the shared ones.
// Ids 1-3 cobbles, 4 flowers, 5 plain grass, then each plaza prop and the picture of its
// up-right neighbour.
constexpr Prop PlazaProps[] = {Prop::Fountain, Prop::Lamp, Prop::Bush, Prop::Oak};
constexpr uint16_t PlazaCobble = 1, PlazaFlowers = 4, PlazaGrass = 5;

// Listed props get two ids each, starting at 6 in list order; e.g. Lamp (index 1) gets 8 for
// itself and 9 for its neighbour picture.
uint16_t PlazaPropId(Prop prop, bool neighbour)
{
    uint16_t k = 0;
    while (k < std::size(PlazaProps) - 1 && PlazaProps[k] != prop)
        ++k;
    return static_cast<uint16_t>(6 + 2 * k + (neighbour ? 1 : 0));
}

// Returns a fresh list on each call, so every plaza block owns an identical copy, in id order.
std::vector<PanelArt> PlazaPanels()
{
    std::vector<PanelArt> list;
    for (int v = 0; v < GroundVariants; ++v)
        list.push_back(Panel(3, static_cast<uint16_t>(PlazaCobble + v), GroundTile(Ground::Cobble, v)));
    list.push_back(Panel(3, PlazaFlowers, GroundTile(Ground::Grass, 1)));
    list.push_back(Panel(3, PlazaGrass, GroundTile(Ground::Grass, 0)));
    for (Prop prop : PlazaProps) {
        const PropInfo& info = Props()[static_cast<size_t>(prop)];
        list.push_back(Panel(4, PlazaPropId(prop, false), info.composed));
        list.push_back(Panel(3, PlazaPropId(prop, true), info.neighbour));
    }
    return list;
}

// Empty cells are holes with id 0; Neighbour marks the cell up-right of a prop, which shows the
// prop's overhang over the prop's ground.
enum class CellKind : uint8_t { Ground, Prop, Neighbour, Empty };

struct Cell {
    CellKind kind = CellKind::Ground;
    Ground ground = Ground::Grass;
    uint8_t variant = 0;
    Prop prop = Prop::Oak;
    // Set on prop cells, on every cell a prop reaches and on pit cells; Place never puts a prop on
    // a claimed cell or lets one reach it.
    bool claimed = false;
};

// Value noise on a lattice of spacing `cell`: hashed corner values in [0, 1] are blended with the
// smoothstep t*t*(3 - 2t), so results stay in [0, 1]. Example: x 5.5 with cell 11 gives fx 0.5 and
// weight 0.5, the mean of the two corners.
double Noise(double x, double y, double cell, uint32_t seed)
{
    double fx = x / cell, fy = y / cell;
    // floor rather than truncation keeps negative coordinates on the correct lattice cell.
    int32_t ix = static_cast<int32_t>(std::floor(fx)), iy = static_cast<int32_t>(std::floor(fy));
    auto sm = [](double t) { return t * t * (3 - 2 * t); };
    double tx = sm(fx - ix), ty = sm(fy - iy);
    // Only the low 16 bits of the hash are kept, scaled so that 0xFFFF maps to 1.
    auto at = [&](int32_t a, int32_t b) { return (HashInts(a, b, static_cast<int32_t>(seed)) & 0xFFFF) / 65535.0; };
    double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
    double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
}

class Builder {
public:
    // Block counts round up, so a partial block at the right or bottom edge still gets entries;
    // pixelHeights starts at 0 and ownList at -1, meaning the block uses the shared list.
    explicit Builder(const MapStyle& style) : style_(style), rng_(style.seed)
    {
        map_.width = style.width;
        map_.height = style.height;
        map_.blocksX = (style.width + CellsPerBlock - 1) / CellsPerBlock;
        map_.blocksY = (style.height + CellsPerBlock - 1) / CellsPerBlock;
        size_t blocks = static_cast<size_t>(map_.blocksX) * static_cast<size_t>(map_.blocksY);
        map_.pixelHeights.assign(blocks, 0);
        map_.ownList.assign(blocks, -1);
        cells_.assign(static_cast<size_t>(style.width) * static_cast<size_t>(style.height), Cell{});
    }

    // Plaza resets its whole block, so it must follow roads and pits. WalledYard, Houses and
    // Vegetation place props through Place, which refuses any cell that earlier steps claimed.
    SampleMap Build()
    {
        Terrain();
        for (int k = 0; k < style_.roads; ++k)
            Road();
        for (int k = 0; k < style_.pits; ++k)
            Pit();
        for (int k = 0; k < style_.plazas; ++k)
            Plaza();
        for (int k = 0; k < style_.walls; ++k)
            WalledYard();
        Houses();
        Vegetation();
        return Finish();
    }

private:
    bool Inside(int32_t u, int32_t v) const { return u >= 0 && v >= 0 && u < style_.width && v < style_.height; }
    // cells_ is row-major: cell (u, v) sits at v * width + u. At and BlockOf expect coordinates
    // inside the map.
    Cell& At(int32_t u, int32_t v) { return cells_[static_cast<size_t>(v) * static_cast<size_t>(style_.width) + static_cast<size_t>(u)]; }
    int32_t BlockOf(int32_t u, int32_t v) const { return (v / CellsPerBlock) * map_.blocksX + u / CellsPerBlock; }

    // Position in the renderer's painter's order: block rows, block columns, rows, columns.
    int64_t Order(int32_t u, int32_t v) const
    {
        // Sort key for drawing: the block index weighs most, then the row, then the column inside
        // the block.
        return static_cast<int64_t>(BlockOf(u, v)) * 169 + (v % CellsPerBlock) * CellsPerBlock + u % CellsPerBlock;
    }

    static bool Land(Ground g) { return g == Ground::Grass || g == Ground::Dirt; }

    // Lamp and Fountain want Cobble and stand only on Cobble; Boulder wants Stone and takes Stone
    // or Grass; House and every other prop take Grass or Dirt.
    bool Fits(Prop prop, Ground g) const
    {
        Ground want = PropGround(prop);
        if (want == Ground::Cobble || want == Ground::Stone)
            return g == want || (want == Ground::Stone && g == Ground::Grass);
        return Land(g);
    }

    // A prop stands on a cell only where nothing drawn after it covers its pixels, apart from
    // the up-right neighbour, which then shows the prop's part over its own ground.
    bool Place(int32_t u, int32_t v, Prop prop)
    {
        if (!Inside(u, v))
            return false;
        const PropInfo& info = Props()[static_cast<size_t>(prop)];
        Cell& self = At(u, v);
        // The prop's own cell must be unclaimed ground that accepts the prop.
        if (self.claimed || self.kind != CellKind::Ground || !Fits(prop, self.ground))
            return false;
        for (const auto& [du, dv] : info.reach) {
            int32_t uu = u + du, vv = v + dv;
            // Reached cells off the map are skipped, because nothing is drawn there to hide the
            // prop.
            if (!Inside(uu, vv))
                continue;
            // Reached cells must be free ground; otherwise two props would paint into the same
            // cell.
            if (At(uu, vv).claimed || At(uu, vv).kind != CellKind::Ground)
                return false;
            // The up-right cell is drawn after the prop, but it gets the neighbour picture, which
            // repaints the overhang over PropGround. So it must accept that ground and share the
            // prop cell's own list (both shared or the same plaza), because it takes its id from
            // that list.
            if (du == 1 && dv == 0) {
                if (!Fits(prop, At(uu, vv).ground) || map_.ownList[static_cast<size_t>(BlockOf(uu, vv))] != map_.ownList[static_cast<size_t>(BlockOf(u, v))])
                    return false;
                continue;
            }
            // Any other reached cell drawn later would paint over the prop, so Place refuses;
            // cells drawn earlier lie under the prop.
            if (Order(uu, vv) > Order(u, v))
                return false;
        }
        self.kind = CellKind::Prop;
        self.prop = prop;
        // The composed picture already contains PropGround at variant 0, so the cell records that
        // ground.
        self.ground = PropGround(prop);
        self.variant = 0;
        self.claimed = true;
        // Claims all reached cells inside the map, so no later prop overlaps these pixels.
        for (const auto& [du, dv] : info.reach) {
            if (!Inside(u + du, v + dv))
                continue;
            Cell& other = At(u + du, v + dv);
            other.claimed = true;
            // Only the up-right cell changes kind; other reached cells keep their ground and only
            // become claimed.
            if (du == 1 && dv == 0) {
                other.kind = CellKind::Neighbour;
                other.prop = prop;
                other.ground = PropGround(prop);
                other.variant = 0;
            }
        }
        // Each block keeps the tallest prop height placed in it.
        uint16_t& ph = map_.pixelHeights[static_cast<size_t>(BlockOf(u, v))];
        ph = static_cast<uint16_t>(std::max<int32_t>(ph, info.height));
        return true;
    }

    void Terrain()
    {
        uint32_t seed = static_cast<uint32_t>(style_.seed);
        for (int32_t v = 0; v < style_.height; ++v)
            for (int32_t u = 0; u < style_.width; ++u) {
                // The weights add up to 1, so h stays in [0, 1].
                double h = 0.65 * Noise(u, v, 11, seed) + 0.35 * Noise(u, v, 4.5, seed + 1);
                double flowers = Noise(u, v, 5, seed + 2);
                Cell& c = At(u, v);
                c.ground = Ground::Grass;
                // Flowers (variant 1) win over variant 2; every other cell stays plain grass.
                c.variant = flowers > 0.72 ? 1 : (Noise(u, v, 7, seed + 3) > 0.62 ? 2 : 0);
                if (style_.paved && h > 0.35)
                    c.ground = Ground::Cobble, c.variant = static_cast<uint8_t>(HashInts(u, v, 5) % 3);
                // Height bands: below style_.water is water, the next 0.045 is sand and above 0.8
                // is stone, all overriding paved cobble; e.g. water 0.3 with h 0.32 gives sand.
                if (h < style_.water)
                    c.ground = Ground::Water, c.variant = static_cast<uint8_t>(HashInts(u, v, 1) % 3);
                else if (h < style_.water + 0.045)
                    c.ground = Ground::Sand, c.variant = static_cast<uint8_t>(HashInts(u, v, 2) % 3);
                else if (h > 0.8)
                    c.ground = Ground::Stone, c.variant = static_cast<uint8_t>(HashInts(u, v, 3) % 3);
                else if (!style_.paved && HashInts(u, v, 4) % 9 == 0 && c.variant == 0)
                    c.variant = static_cast<uint8_t>(1 + HashInts(u, v, 6) % 2);
            }
        if (style_.river) {
            double phase = rng_.Unit() * 6.0;
            for (int32_t u = 0; u < style_.width; ++u) {
                // The centre row swings around 0.45 of the height by 0.18 of it on a long wave
                // plus 2.5 cells on a short one; with height 40 it stays within 18 ± 9.7.
                double centre = style_.height * 0.45 + style_.height * 0.18 * std::sin(u / 11.0 + phase) + 2.5 * std::sin(u / 3.7);
                for (int32_t v = 0; v < style_.height; ++v) {
                    double d = std::abs(v - centre);
                    // Cells within 1.6 rows of the centre become water and those within 2.4 become
                    // sand, but sand never replaces water.
                    if (d < 1.6)
                        At(u, v).ground = Ground::Water, At(u, v).variant = static_cast<uint8_t>(HashInts(u, v, 7) % 3);
                    else if (d < 2.4 && At(u, v).ground != Ground::Water)
                        At(u, v).ground = Ground::Sand, At(u, v).variant = static_cast<uint8_t>(HashInts(u, v, 8) % 3);
                }
            }
        }
    }

    void Road()
    {
        // From one edge to the opposite one through two random waypoints.
        bool across = rng_.Percent(50);
        auto edgePoint = [&](bool start) {
            if (across)
                return std::pair<double, double>(start ? 0.0 : style_.width - 1.0, rng_.Range(2, std::max(2, style_.height - 3)));
            return std::pair<double, double>(rng_.Range(2, std::max(2, style_.width - 3)), start ? 0.0 : style_.height - 1.0);
        };
        std::vector<std::pair<double, double>> pts = {edgePoint(true)};
        for (int k = 0; k < 2; ++k)
            pts.push_back({rng_.Range(style_.width / 5, style_.width * 4 / 5), rng_.Range(style_.height / 5, style_.height * 4 / 5)});
        pts.push_back(edgePoint(false));
        double radius = style_.paved ? 1.3 : 0.75;
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            auto [u0, v0] = pts[i];
            auto [u1, v1] = pts[i + 1];
            double length = std::hypot(u1 - u0, v1 - v0);
            // About four samples per cell of segment length, at least one; e.g. a segment 10 cells
            // long gets 40 steps.
            int steps = std::max(1, static_cast<int>(length * 4));
            for (int s = 0; s <= steps; ++s) {
                double pu = u0 + (u1 - u0) * s / steps, pv = v0 + (v1 - v0) * s / steps;
                // Scans a small box of cells around the sample and keeps those within radius of
                // it.
                for (int32_t v = static_cast<int32_t>(pv - 2); v <= static_cast<int32_t>(pv + 2); ++v)
                    for (int32_t u = static_cast<int32_t>(pu - 2); u <= static_cast<int32_t>(pu + 2); ++u) {
                        if (!Inside(u, v) || std::hypot(u - pu, v - pv) > radius)
                            continue;
                        Cell& c = At(u, v);
                        bool wet = c.ground == Ground::Water;
                        // Water under a road turns to cobble, even on unpaved maps.
                        c.ground = style_.paved || wet ? Ground::Cobble : Ground::Dirt;
                        c.variant = static_cast<uint8_t>(HashInts(u, v, 9) % 3);
                        // A cell is pushed once for each sample that reaches it, so roads_ holds
                        // repeats and Houses tries those spots again.
                        roads_.push_back({u, v});
                    }
            }
        }
    }

    void Pit()
    {
        int32_t u = rng_.Range(3, std::max(3, style_.width - 6)), v = rng_.Range(3, std::max(3, style_.height - 6));
        // Covers the 4 x 4 cells from (u - 1, v - 1) to (u + 2, v + 2).
        for (int32_t dv = -1; dv <= 2; ++dv)
            for (int32_t du = -1; du <= 2; ++du) {
                if (!Inside(u + du, v + dv))
                    continue;
                Cell& c = At(u + du, v + dv);
                // The inner 2 x 2 becomes a hole ringed by stone; every cell is claimed, so no
                // prop stands on or reaches any of them.
                bool hole = du >= 0 && du <= 1 && dv >= 0 && dv <= 1;
                c.kind = hole ? CellKind::Empty : CellKind::Ground;
                c.ground = Ground::Stone;
                c.variant = static_cast<uint8_t>(HashInts(u + du, v + dv, 10) % 3);
                c.claimed = true;
            }
    }

    void Plaza()
    {
        // Needs three blocks each way, because the block is drawn from 1 to blocksX - 2, away from
        // the edge blocks.
        if (map_.blocksX < 3 || map_.blocksY < 3)
            return;
        int32_t bx = rng_.Range(1, map_.blocksX - 2), by = rng_.Range(1, map_.blocksY - 2);
        // The style may fix the first plaza's block; this applies only while no own list exists
        // yet.
        if (map_.ownLists.empty() && style_.firstPlazaX >= 0)
            bx = style_.firstPlazaX, by = style_.firstPlazaY;
        size_t block = static_cast<size_t>(by * map_.blocksX + bx);
        if (map_.ownList[block] >= 0)
            return;
        int32_t u0 = bx * CellsPerBlock, v0 = by * CellsPerBlock;
        // A partial block at the map edge is skipped.
        if (!Inside(u0 + CellsPerBlock - 1, v0 + CellsPerBlock - 1))
            return;
        // Set before any props are placed, because Place compares own lists; an overhang from this
        // block onto a shared-list cell is therefore refused.
        map_.ownList[block] = static_cast<int32_t>(map_.ownLists.size());
        map_.ownLists.push_back(PlazaPanels());
        for (int32_t r = 0; r < CellsPerBlock; ++r)
            for (int32_t c = 0; c < CellsPerBlock; ++c) {
                Cell& cell = At(u0 + c, v0 + r);
                // Resets each cell, which also clears roads, pits and earlier claims inside the
                // block.
                cell = Cell{};
                // ring is the distance to the nearest block edge; e.g. (r, c) = (1, 5) has ring 1.
                // Rings 0 and 1 are grass and the rest is cobble.
                int32_t ring = std::min({r, c, CellsPerBlock - 1 - r, CellsPerBlock - 1 - c});
                cell.ground = ring < 2 ? Ground::Grass : Ground::Cobble;
                // One outer-ring cell in three by hash shows flowers, which OwnId maps to
                // PlazaFlowers.
                cell.variant = ring < 2 ? (ring == 0 && HashInts(u0 + c, v0 + r, 12) % 3 == 0 ? 1 : 0)
                                        : static_cast<uint8_t>(HashInts(u0 + c, v0 + r, 11) % 3);
            }
        // Fountain and Lamp need cobble, so Place refuses them on a spot outside the cobble area.
        Place(u0 + 6, v0 + 6, Prop::Fountain);
        for (int32_t r : {3, 9})
            for (int32_t c : {3, 9})
                Place(u0 + c, v0 + r, Prop::Lamp);
        // Only tries that land in the grass rings place anything: Percent(40) picks oak, otherwise
        // bush.
        for (int32_t k = 0; k < 24; ++k) {
            int32_t c = rng_.Range(0, CellsPerBlock - 1), r = rng_.Range(0, CellsPerBlock - 1);
            if (std::min({r, c, CellsPerBlock - 1 - r, CellsPerBlock - 1 - c}) < 2)
                Place(u0 + c, v0 + r, rng_.Percent(40) ? Prop::Oak : Prop::Bush);
        }
    }

    void WalledYard()
    {
        int32_t w = rng_.Range(5, 8), h = rng_.Range(5, 8);
        // The map must exceed the yard by six cells each way.
        if (style_.width < w + 6 || style_.height < h + 6)
            return;
        // Keeps the whole area up to u1 + 1 and v1 + 1 inside the map, two cells from the far
        // edges.
        int32_t u0 = rng_.Range(2, style_.width - w - 3), v0 = rng_.Range(2, style_.height - h - 3);
        int32_t u1 = u0 + w, v1 = v0 + h;
        // Free non-land ground outside plazas turns to plain grass, so walls and buildings fit
        // there.
        for (int32_t v = v0; v <= v1 + 1; ++v)
            for (int32_t u = u0; u <= u1 + 1; ++u) {
                Cell& c = At(u, v);
                if (c.kind == CellKind::Ground && !c.claimed && !Land(c.ground) && map_.ownList[static_cast<size_t>(BlockOf(u, v))] < 0)
                    c.ground = Ground::Grass, c.variant = 0;
            }
        // Back walls run along the upper-left edges of row v0 and the lower-left edges of column
        // u0; front walls along those of row v1 + 1 and column u1 + 1, with a gate in front.
        Place(u0, v0, Prop::WallCorner);
        // The front row skips gate and gate + 1, leaving a two-cell opening; e.g. u0 10 with w 6
        // leaves cells 13 and 14 open.
        int32_t gate = u0 + w / 2;
        for (int32_t u = u0 + 1; u <= u1; ++u) {
            Place(u, v0, Prop::WallU);
            if (u != gate && u != gate + 1)
                Place(u, v1 + 1, Prop::WallU);
        }
        Place(u0, v1 + 1, Prop::WallU);
        for (int32_t v = v0 + 1; v <= v1; ++v) {
            Place(u0, v, Prop::WallV);
            Place(u1 + 1, v, Prop::WallV);
        }
        // Each Place here may fail silently; the yard then lacks that piece.
        Place(u0 + w / 2, v0 + h / 2, rng_.Percent(50) ? Prop::Cottage : Prop::House);
        Place(u0 + 1, v0 + 2, Prop::Oak);
    }

    void Houses()
    {
        for (const auto& [u, v] : roads_) {
            for (auto [du, dv] : {std::pair{2, 0}, std::pair{-2, 0}, std::pair{0, 2}, std::pair{0, -2}}) {
                // Each of the four cells two steps from a road cell gets Percent(30) on paved
                // maps, else Percent(9), to try a house.
                if (!rng_.Percent(style_.paved ? 30 : 9))
                    continue;
                Place(u + du, v + dv, rng_.Percent(55) ? Prop::House : Prop::Cottage);
            }
        }
    }

    void Vegetation()
    {
        // An offset seed keeps the woodland pattern apart from the terrain noise.
        uint32_t seed = static_cast<uint32_t>(style_.seed) + 77;
        for (int32_t v = 0; v < style_.height; ++v)
            for (int32_t u = 0; u < style_.width; ++u) {
                const Cell& c = At(u, v);
                // Also skips cells claimed by props placed earlier in this same scan.
                if (c.kind != CellKind::Ground || c.claimed)
                    continue;
                double wood = Noise(u, v, 9, seed);
                // Each free ground cell draws exactly one roll, whether or not it gets a prop.
                int roll = rng_.Range(0, 999);
                if (c.ground == Ground::Stone) {
                    if (roll < 90)
                        Place(u, v, Prop::Boulder);
                    continue;
                }
                if (c.ground != Ground::Grass)
                    continue;
                // Inside woods, rolls below 600 place a pine or an oak, chosen by a second noise.
                if (wood > style_.forest) {
                    if (roll < 600)
                        Place(u, v, Noise(u, v, 6, seed + 1) > 0.5 ? Prop::Pine : Prop::Oak);
                } else if (roll < 28) {
                    Place(u, v, Prop::Oak);
                } else if (roll < 40) {
                    Place(u, v, Prop::Pine);
                } else if (roll < 70) {
                    Place(u, v, Prop::Bush);
                } else if (roll < 85) {
                    Place(u, v, Prop::Rock);
                } else if (roll < 88) {
                    Place(u, v, Prop::Boulder);
                }
            }
    }

    // Ids from the plaza's own list; every ground besides cobble and flowered grass shows plain
    // grass.
    uint16_t OwnId(const Cell& c) const
    {
        switch (c.kind) {
        case CellKind::Prop:
            return PlazaPropId(c.prop, false);
        case CellKind::Neighbour:
            return PlazaPropId(c.prop, true);
        default:
            if (c.ground == Ground::Cobble)
                return static_cast<uint16_t>(PlazaCobble + c.variant);
            return c.ground == Ground::Grass && c.variant == 1 ? PlazaFlowers : PlazaGrass;
        }
    }

    SampleMap Finish()
    {
        // panelIds uses the same row-major layout as cells_.
        map_.panelIds.assign(cells_.size(), 0);
        for (int32_t v = 0; v < style_.height; ++v)
            for (int32_t u = 0; u < style_.width; ++u) {
                const Cell& c = At(u, v);
                uint32_t id = 0;
                // Holes come first, so an empty cell inside a plaza still gets 0.
                if (c.kind == CellKind::Empty)
                    id = 0;
                else if (map_.ownList[static_cast<size_t>(BlockOf(u, v))] >= 0)
                    id = OwnId(c);
                else if (c.kind == CellKind::Prop)
                    id = PropId(c.prop);
                else if (c.kind == CellKind::Neighbour)
                    id = NeighbourId(c.prop);
                else
                    id = GroundId(c.ground, c.variant);
                map_.panelIds[static_cast<size_t>(v) * static_cast<size_t>(style_.width) + static_cast<size_t>(u)] = id;
            }
        // Leaves map_ moved-from; LayOutMap makes a new Builder for each map.
        return std::move(map_);
    }

    // A copy of the style, so the builder keeps no reference to the caller's style.
    MapStyle style_;
    Random rng_;
    SampleMap map_;
    std::vector<Cell> cells_;
    // Road cells in stamping order, repeats included; only Houses reads them.
    std::vector<std::pair<int32_t, int32_t>> roads_;
};

}  // namespace

// Ids 1..18 for ground, 32..43 for props and 64 + k only for props needing a neighbour picture.
// These are the only props whose placement creates Neighbour cells, because both depend on (1, 0)
// being in reach.
const std::vector<PanelArt>& SharedPanels()
{
    static const std::vector<PanelArt> panels = [] {
        std::vector<PanelArt> list;
        for (int g = 0; g < GroundKinds; ++g)
            for (int v = 0; v < GroundVariants; ++v)
                list.push_back(Panel(3, GroundId(static_cast<Ground>(g), v), GroundTile(static_cast<Ground>(g), v)));
        const auto& props = Props();
        for (int k = 0; k < PropCount; ++k)
            list.push_back(Panel(4, PropId(static_cast<Prop>(k)), props[static_cast<size_t>(k)].composed));
        for (int k = 0; k < PropCount; ++k)
            if (props[static_cast<size_t>(k)].needsNeighbour)
                list.push_back(Panel(3, NeighbourId(static_cast<Prop>(k)), props[static_cast<size_t>(k)].neighbour));
        return list;
    }();
    return panels;
}

SampleMap LayOutMap(const MapStyle& style) { return Builder(style).Build(); }

}  // namespace pellomir
