#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>

#include "DtxBytes.h"
#include "formats/Dtx.h"
#include "reference/DtxReference.h"
#include "sample/DtxWriter.h"

namespace pellomir {
namespace {

constexpr uint16_t Background = 0x5555;

std::unique_ptr<TDtx> Archive(const DtxArchiveData& data)
{
    return testing::LoadDtx(WriteDtx(data));
}

DtxImageData RunImage(int32_t mirrorWidth, int32_t pixelOffset, std::vector<TDtxRun> runs)
{
    DtxImageData image;
    image.header.MirrorWidth = mirrorWidth;
    image.header.PixelOffset = pixelOffset;
    image.header.Runs = std::move(runs);
    image.header.RunCount = static_cast<int32_t>(image.header.Runs.size());
    return image;
}

DtxImageData AtlasImage(int32_t srcX, int32_t srcY, int32_t width, int32_t height)
{
    DtxImageData image;
    image.atlasHeader = {{}, srcX, srcY, width, height, {}, 0, 0, {}};
    return image;
}

// A type-0 archive whose palette entry i is 0x100 + i, and whose pool byte j is j.
DtxArchiveData Type0(std::vector<DtxImageData> images)
{
    DtxArchiveData a;
    a.dataTypeWord = 0x0205;
    for (int i = 0; i < 256; ++i) a.palette[i] = static_cast<uint16_t>(0x100 + i);
    for (int j = 0; j < 64; ++j) a.pixelPool.push_back(static_cast<uint8_t>(j));
    a.images = std::move(images);
    return a;
}

// A type-1 archive whose pool pixel j (bytes 2j, 2j + 1) is 0xA000 + j.
DtxArchiveData Type1(std::vector<DtxImageData> images)
{
    DtxArchiveData a;
    a.dataTypeWord = 0x0105;
    for (int j = 0; j < 32; ++j) {
        a.pixelPool.push_back(static_cast<uint8_t>(j));
        a.pixelPool.push_back(0xA0);
    }
    a.images = std::move(images);
    return a;
}

// The row `y` of a surface drawn on, as a vector for readable comparisons.
std::vector<uint16_t> DrawnRow(const TDtxImage& image, int32_t x, bool mirrored, int32_t width = 8)
{
    Surface16 surface(width, 1);
    surface.Fill(Background);
    image.Draw(x, 0, surface, mirrored);
    return {surface.Row(0), surface.Row(0) + width};
}

constexpr uint16_t B = Background;

TEST(DtxPixels, Argb4444ToRgb565)
{
    const std::pair<uint16_t, uint16_t> cases[] = {
        {0x0F00, 0xF000}, {0x00F0, 0x0780}, {0x000F, 0x001E}, {0x0FFF, 0xF79E}, {0xF000, 0x0000}, {0x8F84, 0xF408},
    };
    for (auto [c, expected] : cases) EXPECT_EQ(Argb4444ToRgb565(c), expected) << std::hex << c;
}

TEST(DtxPixels, Blend)
{
    const std::tuple<uint16_t, uint16_t, uint16_t> cases[] = {
        {0x8F84, 0x07FF, 0x85D2},  // the worked example
        {0x0ABC, 0x1234, 0x1234},  // alpha 0 writes nothing
        {0xFABC, 0x1234, 0xA598},  // alpha 15 is the converted colour
        {0xF000, 0xFFFF, 0x0000},
    };
    for (auto [c, d, expected] : cases) {
        uint16_t dest = d;
        BlendArgb4444(c, dest);
        EXPECT_EQ(dest, expected) << std::hex << c << " onto " << d;
    }
    // Every source value against a spread of surface values.
    std::mt19937 random(7);
    std::vector<uint16_t> surfaces = {0x0000, 0xFFFF, 0x07FF, 0xF800, 0x001F, 0x07E0};
    for (int i = 0; i < 26; ++i) surfaces.push_back(static_cast<uint16_t>(random()));
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        for (uint16_t d : surfaces) {
            uint16_t ours = d, literal = d;
            BlendArgb4444(static_cast<uint16_t>(c), ours);
            reference::BlendArgb4444(static_cast<uint16_t>(c), literal);
            ASSERT_EQ(ours, literal) << std::hex << c << " onto " << d;
        }
    }
}

// Mirrored, source column c lands on x + W - c: a W-wide image covers x + 1 .. x + W.
TEST(DtxDraw, MirroredAtZeroLeavesColumnZero)
{
    auto type0 = Archive(Type0({RunImage(4, 10, {{0, 0, 4}})}));
    EXPECT_EQ(DrawnRow(type0->Images(0), 0, false), (std::vector<uint16_t>{0x10A, 0x10B, 0x10C, 0x10D, B, B, B, B}));
    EXPECT_EQ(DrawnRow(type0->Images(0), 0, true), (std::vector<uint16_t>{B, 0x10D, 0x10C, 0x10B, 0x10A, B, B, B}));

    DtxArchiveData a;
    a.dataTypeWord = 0x0005;
    a.atlasWidth = a.atlasHeight = 256;
    a.atlas.assign(256 * 256, 0);
    for (uint16_t i = 0; i < 4; ++i) a.atlas[1 + i] = static_cast<uint16_t>(0xF001 + i);
    a.images = {AtlasImage(1, 0, 4, 1)};
    auto type2 = Archive(a);
    EXPECT_EQ(DrawnRow(type2->Images(0), 0, true), (std::vector<uint16_t>{B, 8, 6, 4, 2, B, B, B}));
    EXPECT_EQ(DrawnRow(type2->Images(0), 0, false), (std::vector<uint16_t>{2, 4, 6, 8, B, B, B, B}));
}

// Unmirrored, a 16-bit run is one block: dropped when its first pixel is off the surface,
// trimmed only at the right. Mirrored, the same runs are clipped pixel by pixel.
TEST(DtxDraw, Type1RunsAsBlocks)
{
    auto dtx = Archive(Type1({RunImage(2, 0, {{-1, 0, 4}}), RunImage(0, 2, {{5, 0, 10}}), RunImage(-12, 2, {{5, 0, 10}})}));
    EXPECT_EQ(DrawnRow(dtx->Images(0), 0, false), std::vector<uint16_t>(8, B));
    // c = -1 .. 2 land on 3 .. 0.
    EXPECT_EQ(DrawnRow(dtx->Images(0), 0, true), (std::vector<uint16_t>{0xA003, 0xA002, 0xA001, 0xA000, B, B, B, B}));
    EXPECT_EQ(DrawnRow(dtx->Images(1), 0, false), (std::vector<uint16_t>{B, B, B, B, B, 0xA001, 0xA002, 0xA003}));
    // c = 5 .. 14 land on -5 .. -14 with W = 0, and at x = 19 with W = -12 on 2 .. -7.
    EXPECT_EQ(DrawnRow(dtx->Images(1), 0, true), std::vector<uint16_t>(8, B));
    EXPECT_EQ(DrawnRow(dtx->Images(2), 19, true), (std::vector<uint16_t>{0xA003, 0xA002, 0xA001, B, B, B, B, B}));
    // The type-0 runs are clipped per pixel in both directions.
    auto type0 = Archive(Type0({RunImage(0, 0, {{-1, 0, 3}})}));
    EXPECT_EQ(DrawnRow(type0->Images(0), 0, false), (std::vector<uint16_t>{0x101, 0x102, B, B, B, B, B, B}));
}

TEST(DtxDraw, CursorAndPaletteRules)
{
    auto dtx = Archive(Type0({
        RunImage(0, 0, {{0, 0, 2}}),                         // palette index 0 is a colour
        RunImage(0, 3, {{0, 0, -5}, {2, 0, 2}}),             // a negative run leaves the cursor
        RunImage(0, 1, {{6, 0, 1}, {0, 0, 0}, {1, 0, 1}}),    // the cursor runs on over runs
        RunImage(0, 62, {{0, 0, 4}}),                         // past the pool's end: skipped
        RunImage(0, -2, {{0, 0, 4}}),                         // before the pool's start: skipped
        RunImage(0, 0, {{0, 0, 0}, {3, 0, 0}}),               // zero-length runs draw nothing
    }));
    EXPECT_EQ(DrawnRow(dtx->Images(0), 0, false), (std::vector<uint16_t>{0x100, 0x101, B, B, B, B, B, B}));
    EXPECT_EQ(DrawnRow(dtx->Images(1), 0, false), (std::vector<uint16_t>{B, B, 0x103, 0x104, B, B, B, B}));
    EXPECT_EQ(DrawnRow(dtx->Images(2), 0, false), (std::vector<uint16_t>{B, 0x102, B, B, B, B, 0x101, B}));
    EXPECT_EQ(DrawnRow(dtx->Images(3), 0, false), (std::vector<uint16_t>{0x13E, 0x13F, B, B, B, B, B, B}));
    EXPECT_EQ(DrawnRow(dtx->Images(4), 0, false), (std::vector<uint16_t>{B, B, 0x100, 0x101, B, B, B, B}));
    EXPECT_EQ(DrawnRow(dtx->Images(5), 0, false), std::vector<uint16_t>(8, B));

    auto wide = Archive(Type1({RunImage(0, 61, {{0, 0, 3}})}));  // pixel 1 straddles the end
    EXPECT_EQ(DrawnRow(wide->Images(0), 0, false), (std::vector<uint16_t>{0x1FA0, B, B, B, B, B, B, B}));
    EXPECT_EQ(DrawnRow(wide->Images(0), 2, true), (std::vector<uint16_t>{B, B, 0x1FA0, B, B, B, B, B}));
    auto odd = Archive(Type1({RunImage(0, 1, {{0, 0, 2}})}));   // unaligned pixels
    EXPECT_EQ(DrawnRow(odd->Images(0), 0, false), (std::vector<uint16_t>{0x01A0, 0x02A0, B, B, B, B, B, B}));
}

TEST(DtxDraw, AtlasAlphaAndEmptyRectangles)
{
    DtxArchiveData a;
    a.dataTypeWord = 0x0005;
    a.atlasWidth = 300;
    a.atlasHeight = 256;
    a.atlas.assign(300 * 256, 0);
    a.atlas[0] = 0x0FFF;  // alpha 0
    a.atlas[1] = 0xFFFF;  // alpha 15
    a.atlas[2] = 0x8F84;  // the worked example
    a.atlas[255] = 0xF00F;
    a.images = {AtlasImage(0, 0, 3, 1), AtlasImage(0, 0, 0, 1), AtlasImage(0, 0, 3, 0), AtlasImage(254, 0, 4, 1),
                AtlasImage(-1, 0, 2, 1)};
    auto dtx = Archive(a);
    Surface16 surface(4, 1);
    surface.Fill(0x07FF);
    dtx->Images(0).Draw(0, 0, surface, false);
    EXPECT_EQ(surface.Pixels(), (std::vector<uint16_t>{0x07FF, 0xF79E, 0x85D2, 0x07FF}));
    for (int i : {1, 2}) EXPECT_EQ(DrawnRow(dtx->Images(i), 0, false), std::vector<uint16_t>(8, B));
    // Columns 256 and up were never in the file and are transparent; column -1 is no pixel.
    EXPECT_EQ(DrawnRow(dtx->Images(3), 0, false), (std::vector<uint16_t>{B, 0x1E, B, B, B, B, B, B}));
    EXPECT_EQ(DrawnRow(dtx->Images(4), 0, false), (std::vector<uint16_t>{B, B, B, B, B, B, B, B}));
}

TEST(DtxDraw, DisplayHeight)
{
    DtxImageData image = RunImage(5, 0, {{0, 40, 1}});
    image.header.DisplayHeight = 17;
    image.atlasHeader.Height = 23;
    for (uint16_t word : DtxDataTypeWords) {
        DtxArchiveData a = Type0({image});
        a.dataTypeWord = word;
        EXPECT_EQ(Archive(a)->Images(0).DisplayHeight(), word == 0x0005 ? 23 : 17);
    }
}

// Randomised archives and positions, drawn by the shipped routine and by the literal rules.
class DtxDrawRandom : public ::testing::Test {
protected:
    int32_t Pick(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); }
    // Mostly small values around the surface, sometimes extremes that overflow 32-bit sums.
    int32_t Coordinate(int32_t lo, int32_t hi)
    {
        switch (Pick(0, 19)) {
        case 0: return std::numeric_limits<int32_t>::max() - Pick(0, 3);
        case 1: return std::numeric_limits<int32_t>::min() + Pick(0, 3);
        default: return Pick(lo, hi);
        }
    }

    void Compare(const TDtx& dtx, int draws)
    {
        for (int32_t i = 0; i < dtx.ImageCount(); ++i) {
            for (int d = 0; d < draws; ++d) {
                Surface16 ours(Pick(0, 40), Pick(0, 24));
                for (size_t p = 0; p < ours.Pixels().size(); ++p) ours.Data()[p] = static_cast<uint16_t>(random());
                Surface16 literal = ours;
                const int32_t x = Coordinate(-50, 50), y = Coordinate(-30, 30);
                const bool mirrored = Pick(0, 1) == 1;
                dtx.Images(i).Draw(x, y, ours, mirrored);
                reference::Draw(dtx.Images(i), x, y, literal, mirrored);
                ASSERT_EQ(ours, literal) << "type " << int(dtx.DataType()) << " image " << i << " at " << x << ","
                                         << y << (mirrored ? " mirrored" : "");
            }
        }
    }

    std::mt19937 random{20261216};
};

TEST_F(DtxDrawRandom, RunImagesEqualTheReference)
{
    for (int archive = 0; archive < 60; ++archive) {
        DtxArchiveData a;
        a.dataTypeWord = archive % 2 == 0 ? 0x0205 : 0x0105;
        for (auto& colour : a.palette) colour = static_cast<uint16_t>(random());
        a.pixelPool.resize(static_cast<size_t>(Pick(0, 300)));
        for (auto& byte : a.pixelPool) byte = static_cast<uint8_t>(random());
        for (int i = Pick(1, 5); i > 0; --i) {
            std::vector<TDtxRun> runs;
            for (int r = Pick(0, 10); r > 0; --r)
                runs.push_back({Coordinate(-60, 60), Pick(-30, 50), Pick(0, 9) == 0 ? Pick(-5, -1) : Pick(0, 80)});
            a.images.push_back(RunImage(Coordinate(-20, 80), Coordinate(-40, 320), std::move(runs)));
        }
        Compare(*Archive(a), 20);
    }
}

TEST_F(DtxDrawRandom, AtlasImagesEqualTheReference)
{
    for (auto [w, h] : {std::pair{300, 520}, {256, 256}, {255, 600}, {0, 0}}) {
        DtxArchiveData a;
        a.dataTypeWord = 0x0005;
        a.atlasWidth = w;
        a.atlasHeight = h;
        a.atlas.resize(static_cast<size_t>(w) * h);
        // Alpha 0 and 15 as often as all soft values together.
        for (auto& pixel : a.atlas) {
            const int kind = Pick(0, 3);
            const uint16_t alpha = kind == 0 ? 0 : kind == 1 ? 15 : static_cast<uint16_t>(Pick(1, 14));
            pixel = static_cast<uint16_t>(alpha << 12 | (random() & 0x0FFF));
        }
        for (int i = 0; i < 80; ++i) {
            a.images.push_back(AtlasImage(Coordinate(-40, w + 40), Coordinate(-40, h + 40), Pick(-2, 70), Pick(-2, 50)));
        }
        Compare(*Archive(a), 12);
    }
}

}  // namespace
}  // namespace pellomir
