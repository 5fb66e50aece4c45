#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <vector>

#include "D2mRandomMaps.h"
#include "SampleGameFolder.h"
#include "formats/D2m.h"
#include "formats/D2mGeometry.h"
#include "formats/D2mOverview.h"
#include "reference/D2mOverviewReference.h"

namespace pellomir {
namespace {

using d2m::Cell64;
using d2m::Point;
using testing::RandomMaps;

TEST(D2mOverviewGeometry, CellUnderAPoint)
{
    // BlocksY 1: cell (0, 0) is anchored at (0, 288). Points relative to that anchor.
    const struct {
        int64_t dx, dy;
        Cell64 cell;
    } cases[] = {
        {0, 0, {0, 0}},     {-48, -1, {0, -1}}, {-48, 0, {-1, 0}}, {47, -1, {1, 0}},   {47, 0, {0, 1}},
        {0, -24, {0, 0}},   {0, -25, {1, -1}},  {0, 23, {0, 0}},   {0, 24, {-1, 1}},   {-1, -24, {0, 0}},
        {48, -24, {1, 0}},  {48, 24, {0, 1}},   {96, 0, {1, 1}},   {-96, 0, {-1, -1}}, {4800, 0, {50, 50}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(d2m::CellUnder(c.dx, 288 + c.dy, 1), c.cell) << c.dx << "," << c.dy;

    // Every pixel of an area lies in the diamond of the cell it is given, for any BlocksY.
    for (int32_t blocksY : {0, 3, -2}) {
        for (int64_t y = -150; y < 150; ++y)
            for (int64_t x = -200; x < 200; ++x) {
                const Cell64 cell = d2m::CellUnder(x, y, blocksY);
                const d2m::Point64 anchor = d2m::CellMapAnchor64(cell.u, cell.v, blocksY);
                ASSERT_TRUE(d2m::InDiamond(x - anchor.x, y - anchor.y)) << x << "," << y << " " << blocksY;
            }
    }
}

TEST(D2mOverviewGeometry, FitsTheGroundIntoTheBox)
{
    const struct {
        int32_t width, height, blocksY, boxWidth, boxHeight;
        d2m::OverviewScale scale;
    } cases[] = {
        // The sample's large map in the editor's free area: 230 x 115, centred across.
        {300, 300, 24, 370, 115, {-48, 264, 230, 28800, 70, 0}},
        // Wide map, square box: centred down.
        {100, 80, 7, 400, 400, {-48, -240, 400, 8640, 0, 100}},
        {100, 80, 7, 115, 370, {-48, -240, 115, 8640, 0, 156}},
        {13, 13, 1, 1, 1, {-48, -24, 1, 1248, 0, 0}},
        {13, 13, 1, 7, 3, {-48, -24, 6, 1248, 0, 0}},
        // No picture: the box's centre stands in for every map pixel.
        {13, 13, 1, 0, 5, {0, 0, 0, 1, 0, 2}},
        {13, 13, 1, -4, 10, {0, 0, 0, 1, 0, 5}},
        {0, 13, 1, 10, 7, {0, 0, 0, 1, 5, 3}},
        {13, -1, 1, 10, 7, {0, 0, 0, 1, 5, 3}},
    };
    for (const auto& c : cases) {
        const d2m::OverviewScale s = d2m::OverviewScale::Fit(c.width, c.height, c.blocksY, c.boxWidth, c.boxHeight);
        const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) + " in "
            + std::to_string(c.boxWidth) + "x" + std::to_string(c.boxHeight);
        EXPECT_EQ(s.mapLeft, c.scale.mapLeft) << where;
        EXPECT_EQ(s.mapTop, c.scale.mapTop) << where;
        EXPECT_EQ(s.num, c.scale.num) << where;
        EXPECT_EQ(s.den, c.scale.den) << where;
        EXPECT_EQ(s.left, c.scale.left) << where;
        EXPECT_EQ(s.top, c.scale.top) << where;
    }
}

TEST(D2mOverview, Conversions)
{
    // The sample's large map in the editor's free area: 1 overview pixel = 125.2 map pixels.
    TD2m map;
    map.SetSize(300, 300);
    const TD2mOverview overview = DrawOverview(map, 370, 115);
    const struct {
        Point map, overview;
    } toOverview[] = {
        {{-48, 264}, {70, 0}},         // the ground's top-left corner
        {{28751, 14663}, {299, 114}},  // its last pixel
        {{14352, 7464}, {185, 57}},    // its centre
        {{-48, 7464}, {70, 57}},       // the left corner of the map's diamond
        {{14352, 264}, {185, 0}},      // the top corner
        {{14400, 7200}, {185, 55}},    // the editor's first view point
        {{14000, 6960}, {182, 53}},    // the preview's first and last pixel there: 7 x 5
        {{14799, 7439}, {188, 57}},    // overview pixels
        {{0, 0}, {70, -3}},            // the scroll ranges' ends: the partial last block row
        {{28800, 14400}, {300, 112}},  // puts the ground 264 pixels lower
        {{INT32_MIN, INT32_MAX}, {-17149973, 17150040}},
    };
    for (const auto& c : toOverview)
        EXPECT_EQ(overview.OverviewPoint(c.map.x, c.map.y), c.overview) << c.map.x << "," << c.map.y;
    const struct {
        Point overview, map;
    } toMap[] = {
        {{70, 0}, {14, 326}},         {{299, 114}, {28689, 14601}}, {{185, 57}, {14414, 7464}},
        {{0, 0}, {-8751, 326}},       {{369, 114}, {37454, 14601}}, {{INT32_MAX, 0}, {INT32_MAX, 326}},
        {{0, INT32_MIN}, {-8751, INT32_MIN}},
    };
    for (const auto& c : toMap)
        EXPECT_EQ(overview.MapPoint(c.overview.x, c.overview.y), c.map) << c.overview.x << "," << c.overview.y;

    // Round trips, in and around the box: overview -> map -> overview is exact while the map is
    // the larger (down to 5 / 6 of it), map -> overview -> map while it is the smaller.
    for (const auto& [width, height, boxWidth, boxHeight] : std::vector<std::array<int32_t, 4>>{
             {300, 300, 370, 115}, {100, 80, 115, 370}, {13, 13, 1, 1}, {3, 2, 200, 150}, {13, 13, 2000, 1000}}) {
        TD2m m;
        m.SetSize(width, height);
        const TD2mOverview o = DrawOverview(m, boxWidth, boxHeight);
        const std::string where = std::to_string(width) + "x" + std::to_string(height) + " in "
            + std::to_string(boxWidth) + "x" + std::to_string(boxHeight);
        if (o.scale.num <= o.scale.den) {
            for (int32_t y = -3; y < boxHeight + 3; ++y)
                for (int32_t x = -3; x < boxWidth + 3; ++x) {
                    const Point there = o.MapPoint(x, y);
                    ASSERT_EQ(o.OverviewPoint(there.x, there.y), (Point{x, y})) << where;
                }
        } else {
            for (int32_t y = -30; y < height * 48 + 30; ++y)
                for (int32_t x = -60; x < width * 96 + 60; x += 7) {
                    const Point there = o.OverviewPoint(x, y);
                    ASSERT_EQ(o.MapPoint(there.x, there.y), (Point{x, y})) << where;
                }
        }
    }
}

TEST(D2mOverview, EmptyMapsAndBoxes)
{
    TD2m empty;
    TD2m narrow;
    narrow.SetSize(0, 26);
    TD2m loaded;
    loaded.SetSize(13, 13);
    loaded.Plan(0, 0).SetCellSize(1, 1);
    const struct {
        const TD2m* map;
        int32_t boxWidth, boxHeight;
        Point centre;
    } cases[] = {
        {&empty, 370, 115, {185, 57}}, {&empty, 1, 1, {0, 0}},    {&narrow, 20, 9, {10, 4}},
        {&loaded, 0, 0, {0, 0}},       {&loaded, -5, 8, {0, 4}},  {&loaded, 9, 0, {4, 0}},
    };
    for (const auto& c : cases) {
        const TD2mOverview overview = DrawOverview(*c.map, c.boxWidth, c.boxHeight);
        EXPECT_EQ(overview.pixels.Width(), std::max(c.boxWidth, 0));
        EXPECT_EQ(overview.pixels.Height(), std::max(c.boxHeight, 0));
        for (uint16_t p : overview.pixels.Pixels()) ASSERT_EQ(p, 0);
        for (const Point p : {Point{0, 0}, Point{INT32_MAX, INT32_MIN}, Point{-7, 3}}) {
            EXPECT_EQ(overview.OverviewPoint(p.x, p.y), c.centre);
            EXPECT_EQ(overview.MapPoint(p.x, p.y), (Point{0, 0}));
        }
    }
}

// An image of the given pixels in one run each, palette entry i holding colours[i].
TD2mPanelImage Image(uint16_t id, const std::vector<uint16_t>& colours, const std::vector<std::vector<uint8_t>>& runs)
{
    TD2mPanelImage image;
    image.Type = 3;
    image.Id = id;
    for (size_t i = 0; i < colours.size(); ++i) image.Palette[i] = colours[i];
    for (const auto& run : runs) image.AddRun(-1, 0, run);  // all on the anchor's row, overlapping
    return image;
}

constexpr uint16_t Rgb(uint16_t r, uint16_t g, uint16_t b) { return static_cast<uint16_t>(r << 11 | g << 5 | b); }

TEST(D2mOverview, EveryRuleOnFourCells)
{
    // Cell (0, 0): red and black, mean red 15.5 -> 16. (1, 0): green. (0, 1): an image with no
    // pixels, so it draws nothing. (1, 1): blue, blue, black (overlapping runs both count): 20.67 -> 21.
    TD2m map;
    map.SetSize(2, 2);
    map.AddPanelImage(Image(1, {Rgb(31, 0, 0), 0}, {{0, 1}}));
    map.AddPanelImage(Image(2, {Rgb(0, 63, 0)}, {{0}}));
    map.AddPanelImage(Image(3, {}, {{}}));
    map.AddPanelImage(Image(4, {Rgb(0, 0, 31), 0}, {{0, 0}, {1}}));
    map.AddPanelImage(Image(4, {Rgb(31, 31, 31)}, {{0}}));  // never: the first Id 4 wins
    TD2mPlan& block = map.Plan(0, 0);
    block.SetCellSize(2, 2);
    block.Cell(0, 0).PanelId = 1;
    block.Cell(1, 0).PanelId = 2;
    block.Cell(0, 1).PanelId = 3;
    block.Cell(1, 1).PanelId = 4;
    const uint16_t red = Rgb(16, 0, 0), green = Rgb(0, 63, 0), blue = Rgb(0, 0, 21);

    // The ground is 192 x 96 map pixels. In 1 x 1 all three drawing cells meet; in 2 x 1 the
    // anchors of (1, 0), (0, 1) and (1, 1) share the right pixel; in 4 x 2 every anchor has a
    // pixel of its own ((1, 1), (2, 0), (2, 1), (3, 1)), and the others show the cell under their
    // centre: (1, 0) lies on cell (1, 0), the rest off the grid or on the empty cell (0, 1).
    const struct {
        int32_t boxWidth, boxHeight;
        std::vector<uint16_t> pixels;
    } cases[] = {
        {1, 1, {Rgb(5, 21, 7)}},
        {2, 1, {red, Rgb(0, 32, 11)}},
        {4, 2, {0, green, green, 0, 0, red, 0, blue}},
        {4, 4, {0, 0, 0, 0, 0, green, green, 0, 0, red, 0, blue, 0, 0, 0, 0}},  // centred down
    };
    for (const auto& c : cases) {
        const TD2mOverview overview = DrawOverview(map, c.boxWidth, c.boxHeight);
        EXPECT_EQ(overview.pixels.Pixels(), c.pixels) << c.boxWidth << "x" << c.boxHeight;
        EXPECT_TRUE(overview.pixels == reference::DrawOverview(map, c.boxWidth, c.boxHeight));
    }

    // An own list hides the shared one; an id past 16 bits never matches.
    block.AddPanelImage(Image(2, {Rgb(31, 63, 31)}, {{0}}));
    block.Cell(1, 1).PanelId = 0x10004;
    const TD2mOverview own = DrawOverview(map, 4, 2);
    EXPECT_EQ(own.pixels.Pixels(), (std::vector<uint16_t>{0, Rgb(31, 63, 31), Rgb(31, 63, 31), 0, 0, 0, 0, 0}));
}

// Draws `map` both ways into each box; they must agree.
void ExpectBothAgree(const TD2m& map, int32_t boxWidth, int32_t boxHeight, const std::string& what)
{
    const TD2mOverview fast = DrawOverview(map, boxWidth, boxHeight);
    const Surface16 literal = reference::DrawOverview(map, boxWidth, boxHeight);
    ASSERT_TRUE(fast.pixels == literal) << what << " in " << boxWidth << " x " << boxHeight;
}

TEST(D2mOverview, EqualsTheReferenceOnRandomMaps)
{
    RandomMaps random(20261217);
    // Wide, tall, tiny, odd, and far larger than the map (flat diamonds).
    const int32_t boxes[][2] = {{370, 115}, {60, 200}, {1, 1}, {2, 1}, {1, 3}, {33, 7}, {700, 400}, {1000, 200}};
    for (int iteration = 0; iteration < 60; ++iteration) {
        const TD2m map = random.Map(iteration % 2 == 0 ? 7 : 15);
        for (int k = 0; k < 3; ++k) {
            const auto& box = boxes[random.Int(0, 7)];
            ExpectBothAgree(map, box[0], box[1], "map " + std::to_string(iteration));
        }
    }
}

TEST(D2mOverview, EqualsTheReferenceOnHostileMaps)
{
    // Headers that claim more than the blocks hold, grids past 32-bit positions, blocks missing.
    RandomMaps random(7);
    const struct {
        const char* what;
        int32_t width, height, blocksX, blocksY;
    } cases[] = {
        {"huge grid", INT32_MAX, INT32_MAX, 2, 2},  {"huge width", INT32_MAX, 20, 2, 2},
        {"huge BlocksY", 26, 26, 2, INT32_MAX},     {"more blocks than held", 26, 26, 3, 3},
        {"negative BlocksX", 26, 26, -1, 2},       {"grid larger than blocks", 100, 100, 2, 2},
        {"grid smaller than blocks", 3, 30, 2, 2},  {"minimum BlocksY", 26, 26, 2, INT32_MIN},
    };
    for (const auto& c : cases) {
        TD2m map = random.Map(15);
        while (map.Plans.size() < 4) map = random.Map(15);
        map.Width = c.width;
        map.Height = c.height;
        map.BlocksX = c.blocksX;
        map.BlocksY = c.blocksY;
        map.Plans.resize(4);
        for (const auto& box : {std::array<int32_t, 2>{370, 115}, {5, 300}, {1, 1}})
            ExpectBothAgree(map, box[0], box[1], c.what);
    }

    // A hand-built block whose cell grid is shorter than it claims is skipped.
    TD2m map;
    map.SetSize(13, 13);
    map.AddPanelImage(Image(1, {0xFFFF}, {{0}}));
    map.Plan(0, 0).SetCellSize(2, 2);
    map.Plan(0, 0).Cell(0, 0).PanelId = 1;
    map.Plan(0, 0).Cells.resize(3);
    ExpectBothAgree(map, 64, 32, "short cell grid");
    const TD2mOverview overview = DrawOverview(map, 64, 32);
    for (uint16_t p : overview.pixels.Pixels()) ASSERT_EQ(p, 0);
}

TEST(D2mOverview, EqualsTheReferenceOnTheSampleMaps)
{
    const SampleGameFolder game;
    for (const char* name : {"0001.d2m.zip", "0002.d2m.zip", "0003.d2m.zip", "0100.d2m.zip", "0120.d2m.zip",
                             "0130.d2m", "0900.d2m.zip"}) {
        TD2m map;
        map.Open(game.Path() + "Map/" + name);
        // The last box is larger than the small maps' ground (at most 1536 x 768 pixels).
        const bool small = map.Width + map.Height <= 32;
        for (const auto& box : {std::array<int32_t, 2>{370, 115}, {115, 370}, {1, 1}, {small ? 1600 : 640, small ? 800 : 320}})
            ExpectBothAgree(map, box[0], box[1], name);
    }
}

}  // namespace
}  // namespace pellomir
