#include <gtest/gtest.h>

#include <climits>

#include "D2mRandomMaps.h"
#include "formats/D2m.h"
#include "formats/D2mGeometry.h"
#include "reference/D2mReference.h"

namespace pellomir {
namespace {

using d2m::Point;
using testing::RandomMaps;

// A type-3 image that fills the rectangle [left, right) x [top, bottom) with palette entry 1.
TD2mPanelImage Rect(uint16_t id, uint16_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    TD2mPanelImage image;
    image.Type = 3;
    image.Id = id;
    image.Palette[1] = colour;
    const std::vector<uint8_t> row(static_cast<size_t>(right - left), 1);
    for (int32_t y = top; y < bottom; ++y) image.AddRun(left, y, row);
    return image;
}

// One pixel at the anchor; a type-0 image, as loaded, has no runs.
TD2mPanelImage Dot(uint16_t id, uint16_t colour, uint8_t type = 3)
{
    TD2mPanelImage image = type == 0 ? TD2mPanelImage{} : Rect(id, colour, 0, 0, 1, 1);
    image.Type = type;
    image.Id = id;
    return image;
}

TEST(D2mGeometry, AnchorsOfTheWorkedExample)
{
    // BlocksY 2, view (0, 0), an 800 x 480 surface.
    const struct {
        int32_t blockX, blockY, c, r;
        uint16_t pixelHeight;
        Point anchor;
    } cases[] = {
        {0, 0, 0, 0, 0, {400, 840}},     {0, 0, 1, 0, 0, {448, 816}},       {0, 0, 0, 1, 0, {448, 864}},
        {1, 0, 0, 0, 0, {1024, 528}},    {0, 0, 0, 0, 3744, {400, 840}},    {0, 0, 1, 0, 101, {448, 816}},
        {0, 1, 12, 12, 0, {400 + 624 + 1152, 840 + 312}}, {1, 1, 0, 0, 7, {1648, 840}},
    };
    for (const auto& c : cases) {
        const Point origin = d2m::BlockOrigin(c.blockX, c.blockY, 2, c.pixelHeight);
        const Point plan = d2m::MapToSurface(origin, 0, 0, 800, 480);
        EXPECT_EQ(d2m::CellAnchor(plan, c.c, c.r, c.pixelHeight), c.anchor) << c.blockX << "," << c.blockY << " " << c.c << "," << c.r;
        const Point map = d2m::CellMapAnchor(13 * c.blockX + c.c, 13 * c.blockY + c.r, 2);
        EXPECT_EQ(d2m::MapToSurface(map, 0, 0, 800, 480), c.anchor);
        EXPECT_EQ(d2m::SurfaceToMap(c.anchor, 0, 0, 800, 480), map);
    }
    // Odd surface sizes halve toward zero.
    EXPECT_EQ(d2m::MapToSurface({0, 0}, 10, 20, 801, 481), (Point{390, 220}));
    EXPECT_EQ(d2m::BlockOrigin(INT32_MAX, 0, 0, 0).x, Wrap32(int64_t{624} * INT32_MAX));
}

TEST(D2mGeometry, VisibilityEdges)
{
    EXPECT_TRUE(d2m::BlockVisible(d2m::BlockOrigin(0, 0, 2, 3742), 0, 0));
    EXPECT_FALSE(d2m::BlockVisible(d2m::BlockOrigin(0, 0, 2, 3744), 0, 0));
    const Point o{1000, -300};
    const struct {
        int32_t viewX, viewY;
        bool visible;
    } cases[] = {
        {o.x - 2496, o.y, true},  {o.x - 2497, o.y, false}, {o.x + 2495, o.y, true},  {o.x + 2496, o.y, false},
        {o.x, o.y - 2496, true},  {o.x, o.y - 2497, false}, {o.x, o.y + 1247, true},  {o.x, o.y + 1248, false},
    };
    for (const auto& c : cases) EXPECT_EQ(d2m::BlockVisible(o, c.viewX, c.viewY), c.visible) << c.viewX << "," << c.viewY;
}

// The view's range is the map's cells in map pixels, wrapping past 32 bits as the game's
// integers do.
TEST(D2mGeometry, ViewRange)
{
    const struct {
        int32_t width, height;
        Point range;
    } cases[] = {
        {100, 80, {9600, 3840}},
        {0, 0, {0, 0}},
        {-12, 10, {-1152, 480}},
        {INT32_MAX, INT32_MIN, {Wrap32(int64_t{96} * INT32_MAX), Wrap32(int64_t{48} * INT32_MIN)}},
    };
    for (const auto& c : cases) EXPECT_EQ(d2m::ViewRange(c.width, c.height), c.range) << c.width << "x" << c.height;
}

// Draws `map` with both renderers on surfaces pre-filled with a pattern; they must agree.
Surface16 DrawBoth(const TD2m& map, int32_t viewX, int32_t viewY, int32_t width = 800, int32_t height = 480)
{
    Surface16 fast(width, height);
    for (size_t i = 0; i < fast.Pixels().size(); ++i) fast.Data()[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    Surface16 literal = fast;
    map.DrawMap(viewX, viewY, fast);
    reference::DrawMap(map, viewX, viewY, literal);
    EXPECT_TRUE(fast == literal) << "view " << viewX << "," << viewY;
    return fast;
}

TEST(D2mRender, WorkedExampleOnTheSurface)
{
    TD2m map;
    map.SetSize(26, 26);
    map.AddPanelImage(Dot(1, 0xF800));
    map.AddPanelImage(Dot(2, 0x07E0));
    map.AddPanelImage(Dot(3, 0x001F));
    map.AddPanelImage(Dot(4, 0xFFFF));
    TD2mPlan& first = map.Plan(0, 0);
    first.SetCellSize(2, 2);
    first.Cell(0, 0).PanelId = 1;
    first.Cell(1, 0).PanelId = 2;
    first.Cell(0, 1).PanelId = 3;
    map.Plan(1, 0).SetCellSize(1, 1);
    map.Plan(1, 0).Cell(0, 0).PanelId = 4;

    // A larger surface than the preview, so every anchor is on it: (dx, dy) from the 800 x 480 case.
    Surface16 surface(1300, 1400);
    const int32_t dx = 1300 / 2 - 400, dy = 1400 / 2 - 240;
    map.DrawMap(0, 0, surface);
    EXPECT_EQ(surface.Pixel(400 + dx, 840 + dy), 0xF800);
    EXPECT_EQ(surface.Pixel(448 + dx, 816 + dy), 0x07E0);
    EXPECT_EQ(surface.Pixel(448 + dx, 864 + dy), 0x001F);
    EXPECT_EQ(surface.Pixel(1024 + dx, 528 + dy), 0xFFFF);
    size_t drawn = 0;
    for (uint16_t p : surface.Pixels()) drawn += p != 0;
    EXPECT_EQ(drawn, 4u);

    // PixelHeight moves the visibility test only: block (0, 0) is gone from 3744 on.
    for (uint16_t pixelHeight : {uint16_t{3742}, uint16_t{3743}, uint16_t{3744}, uint16_t{65535}}) {
        first.PixelHeight = pixelHeight;
        surface.Fill(0);
        map.DrawMap(0, 0, surface);
        EXPECT_EQ(surface.Pixel(400 + dx, 840 + dy), pixelHeight < 3744 ? 0xF800 : 0) << pixelHeight;
        EXPECT_EQ(surface.Pixel(1024 + dx, 528 + dy), 0xFFFF);
    }
}

TEST(D2mRender, CullingEdgesOnTheSurface)
{
    // One block; its origin is (0, 312 - 50) with PixelHeight 100. The image is moved so that,
    // whenever the block is drawn, its one pixel lands on the surface centre.
    TD2m map;
    map.SetSize(13, 13);
    map.Plan(0, 0).SetCellSize(1, 1);
    map.Plan(0, 0).PixelHeight = 100;
    map.Plan(0, 0).Cell(0, 0).PanelId = 9;
    map.AddPanelImage(Dot(9, 0xABCD));
    const Point o{0, 262};
    const struct {
        int32_t viewX, viewY;
        bool drawn;
    } cases[] = {
        {o.x - 2496, o.y, true},  {o.x - 2497, o.y, false}, {o.x + 2495, o.y, true},  {o.x + 2496, o.y, false},
        {o.x, o.y - 2496, true},  {o.x, o.y - 2497, false}, {o.x, o.y + 1247, true},  {o.x, o.y + 1248, false},
    };
    for (const auto& c : cases) {
        // Cell anchor = origin - view + centre + (0, 50 - 24).
        map.PanelImages[0].OffsetX = c.viewX - o.x;
        map.PanelImages[0].OffsetY = c.viewY - o.y - 26;
        const Surface16 surface = DrawBoth(map, c.viewX, c.viewY);
        EXPECT_EQ(surface.Pixel(400, 240) == 0xABCD, c.drawn) << c.viewX << "," << c.viewY;
    }
}

TEST(D2mRender, IdLookup)
{
    TD2m map;
    map.SetSize(26, 13);
    map.AddPanelImage(Dot(0, 0x1111));       // never drawn: PanelId 0 is an empty cell
    map.AddPanelImage(Dot(5, 0x5555));
    map.AddPanelImage(Dot(6, 0x6666, 0));    // first of two with Id 6, and of type 0
    map.AddPanelImage(Dot(6, 0x6667));
    map.AddPanelImage(Dot(7, 0x7777));
    map.AddPanelImage(Dot(7, 0x7778));
    TD2mPlan& shared = map.Plan(0, 0);
    shared.SetCellSize(6, 1);
    const uint32_t sharedIds[] = {0, 5, 6, 7, 65536 + 5, 0xFFFFFFFF};
    for (uint32_t c = 0; c < 6; ++c) shared.Cell(c, 0).PanelId = sharedIds[c];
    TD2mPlan& own = map.Plan(1, 0);
    own.SetCellSize(2, 1);
    own.AddPanelImage(Dot(7, 0x0707));
    own.Cell(0, 0).PanelId = 5;  // only in the shared list: no fallback
    own.Cell(1, 0).PanelId = 7;  // own entry wins

    DrawBoth(map, 1000, 400, 2000, 1000);
    Surface16 surface(2000, 1000);
    map.DrawMap(1000, 400, surface);
    auto at = [&](int32_t blockX, int32_t c) {
        const Point p = d2m::CellAnchor(
            d2m::MapToSurface(d2m::BlockOrigin(blockX, 0, 1, 0), 1000, 400, 2000, 1000), c, 0, 0);
        return surface.Pixel(p.x, p.y);
    };
    const uint16_t expected[] = {0, 0x5555, 0, 0x7777, 0, 0};
    for (int32_t c = 0; c < 6; ++c) EXPECT_EQ(at(0, c), expected[c]) << c;
    EXPECT_EQ(at(1, 0), 0);
    EXPECT_EQ(at(1, 1), 0x0707);
    size_t drawn = 0;
    for (uint16_t p : surface.Pixels()) drawn += p != 0;
    EXPECT_EQ(drawn, 3u);
}

TEST(D2mRender, RunsClipAtEveryEdge)
{
    TD2mPanelImage image;
    image.Type = 4;
    for (uint32_t i = 0; i < 256; ++i) image.Palette[i] = static_cast<uint16_t>(0x100 + i);
    image.OffsetX = 1;
    image.OffsetY = -1;
    std::vector<uint8_t> wide(20);
    for (uint8_t i = 0; i < 20; ++i) wide[i] = i;
    image.AddRun(-3, 1, std::vector<uint8_t>{1, 2, 3, 4});  // crosses the left edge
    image.AddRun(3, 2, std::vector<uint8_t>{5, 6, 7});      // crosses the right edge
    image.AddRun(0, 0, std::vector<uint8_t>{8});            // row -1
    image.AddRun(0, 5, std::vector<uint8_t>{8});            // row 4 = H
    image.AddRun(-11, 4, wide);                             // both edges
    image.AddRun(1, 3, {});                                 // nothing
    image.AddRun(1, 3, std::vector<uint8_t>{0});            // index 0 is a colour like any other

    Surface16 fast(6, 4), literal(6, 4);
    TD2m::DrawPanelImage(0, 0, image, fast);
    reference::DrawPanelImage(0, 0, image, literal);
    const std::vector<uint16_t> expected = {
        0x103, 0x104, 0,     0,     0,     0,      //
        0,     0,     0,     0,     0x105, 0x106,  //
        0,     0,     0x100, 0,     0,     0,      //
        0x10A, 0x10B, 0x10C, 0x10D, 0x10E, 0x10F,  //
    };
    EXPECT_EQ(fast.Pixels(), expected);
    EXPECT_EQ(literal.Pixels(), expected);
}

TEST(D2mRender, PainterOrder)
{
    // Cells of one block: 60 x 30 rectangles around each anchor overlap their neighbours.
    TD2m map;
    map.SetSize(13, 13);
    TD2mPlan& block = map.Plan(0, 0);
    block.SetCellSize(2, 2);
    for (uint16_t id = 1; id <= 4; ++id) map.AddPanelImage(Rect(id, static_cast<uint16_t>(id * 0x1111), -30, -15, 30, 15));
    block.Cell(0, 0).PanelId = 1;
    block.Cell(1, 0).PanelId = 2;
    block.Cell(0, 1).PanelId = 3;
    block.Cell(1, 1).PanelId = 4;
    Surface16 surface(300, 200);
    map.DrawPlan(100, 124, block, surface);  // cell (0, 0) anchored at (100, 100)
    EXPECT_EQ(surface.Pixel(120, 88), 0x2222);   // (0,0) under (1,0): higher column covers
    EXPECT_EQ(surface.Pixel(120, 112), 0x3333);  // (0,0) under (0,1): higher row covers
    EXPECT_EQ(surface.Pixel(170, 88), 0x4444);   // (1,0) under (1,1)

    // Blocks: 800 x 400 rectangles around the first cell of each of 2 x 2 blocks; the surface
    // shows map pixels one to one.
    TD2m blocks;
    blocks.SetSize(26, 26);
    for (uint16_t id = 1; id <= 4; ++id)
        blocks.AddPanelImage(Rect(id, static_cast<uint16_t>(id * 0x1111), -400, -200, 400, 200));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) {
            blocks.Plan(x, y).SetCellSize(1, 1);
            blocks.Plan(x, y).Cell(0, 0).PanelId = static_cast<uint32_t>(1 + x + 2 * y);
        }
    const Surface16 big = DrawBoth(blocks, 700, 500, 1400, 1000);
    EXPECT_EQ(big.Pixel(312, 444), 0x2222);  // blocks (0,0) and (1,0): the higher column covers
    EXPECT_EQ(big.Pixel(312, 756), 0x3333);  // blocks (0,0) and (0,1): the higher row covers
    EXPECT_EQ(big.Pixel(1248, 600), 0x4444);
}

TEST(D2mRender, EmptyMapDrawsNothing)
{
    TD2m map;
    Surface16 surface(8, 8);
    surface.Fill(0x1234);
    map.DrawMap(0, 0, surface);
    Surface16 same(8, 8);
    same.Fill(0x1234);
    EXPECT_TRUE(surface == same);
}

TEST(D2mRender, EqualsTheLiteralRendererOnRandomMaps)
{
    RandomMaps random(20261216);
    for (int iteration = 0; iteration < 100; ++iteration) {
        const TD2m map = random.Map();
        const int32_t sizes[][2] = {{800, 480}, {64, 40}, {1, 1}, {33, 7}};
        const auto& size = sizes[random.Int(0, 3)];
        std::vector<std::pair<int32_t, int32_t>> views = {{random.Int(-500, 3000), random.Int(-500, 3000)},
                                                          {INT32_MIN, INT32_MAX}};
        if (map.BlocksX > 0 && map.BlocksY > 0) {
            const int32_t bx = random.Int(0, map.BlocksX - 1), by = random.Int(0, map.BlocksY - 1);
            const Point o = d2m::BlockOrigin(bx, by, map.BlocksY, map.Plan(bx, by).PixelHeight);
            const int32_t xs[] = {o.x - 2497, o.x - 2496, o.x + 2495, o.x + 2496, o.x};
            const int32_t ys[] = {o.y - 2497, o.y - 2496, o.y + 1247, o.y + 1248, o.y};
            for (int i = 0; i < 3; ++i) views.emplace_back(xs[random.Int(0, 4)], ys[random.Int(0, 4)]);
        }
        for (const auto& [viewX, viewY] : views) DrawBoth(map, viewX, viewY, size[0], size[1]);

        // The two lower operations on their own, at positions around and beyond the edges.
        for (int i = 0; i < 4; ++i) {
            Surface16 fast(size[0], size[1]), literal(size[0], size[1]);
            const int32_t x = random.Far(-200, size[0] + 200), y = random.Far(-200, size[1] + 200);
            const TD2mPanelImage image = random.Image();
            TD2m::DrawPanelImage(x, y, image, fast);
            reference::DrawPanelImage(x, y, image, literal);
            ASSERT_TRUE(fast == literal) << iteration;
            if (map.Plans.empty()) continue;
            const TD2mPlan& block = map.Plans[static_cast<size_t>(random.Int(0, static_cast<int32_t>(map.Plans.size()) - 1))];
            map.DrawPlan(x, y, block, fast);
            reference::DrawPlan(map, x, y, block, literal);
            ASSERT_TRUE(fast == literal) << iteration;
        }
    }
}

}  // namespace
}  // namespace pellomir
