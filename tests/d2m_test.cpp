#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "D2mFixture.h"
#include "formats/D2m.h"
#include "sample/D2mWriter.h"
#include "sample/PackedWriter.h"

namespace pellomir {
namespace {

using namespace pellomir::testing;

const char* const ReadError = "ストリームからの読み込みエラー";

// Two blocks across, one down; block 0 uses the shared list, block 1 has its own images and
// side items; a trailer and 3 stray bytes follow.
Bytes SampleMap()
{
    Bytes b = Header(14, 13, 2);
    b.Add(Type0Image(7)).Add(PaletteImage(3, 9, {{-1, 2, {4, 5, 6}}, {0, 3, {}}}, -48, 10));
    b.Add(Block(2, 3, {1, 2, 3, 4, 5, 6}, 40));
    b.Add(Block(1, 2, {70000, 9}, 0, {PaletteImage(4, 9, {{1, 1, {200}}}), Type0Image(1)}, 2));
    b.I32(0x04030201).I32(0x08070605);
    return b.U8(0xDE).U8(0xAD).U8(0xBF);
}

TEST(D2mLoad, ReadsEveryFieldInFileOrder)
{
    const Bytes bytes = SampleMap();
    TD2m map;
    const int64_t end = Load(map, bytes.v);
    EXPECT_EQ(end, static_cast<int64_t>(bytes.Size()) - 3);  // stray bytes are not read

    EXPECT_EQ(map.Aux1, 0xA1);
    EXPECT_EQ(map.Width, 14);
    EXPECT_EQ(map.Height, 13);
    EXPECT_EQ(map.Aux2, (std::array<uint8_t, 2>{0xB2, 0xC3}));
    ASSERT_EQ(map.PanelImageCount, 2);
    ASSERT_EQ(map.PanelImages.size(), 2u);
    ASSERT_EQ(map.BlocksX, 2);
    ASSERT_EQ(map.BlocksY, 1);
    ASSERT_EQ(map.Plans.size(), 2u);

    const TD2mPanelImage& zero = map.PanelImages[0];
    EXPECT_EQ(zero.Type, 0);
    EXPECT_EQ(zero.Id, 7);
    EXPECT_EQ(zero.Aux1, 0x1111);
    EXPECT_EQ(zero.Aux2, 0x2222);
    EXPECT_EQ(zero.Aux3, 0x3333);
    EXPECT_EQ(zero.Aux4, -4);
    EXPECT_EQ(zero.Aux5, 5);
    EXPECT_EQ(zero.RunCount, 0);
    EXPECT_TRUE(zero.Runs.empty());
    EXPECT_EQ(zero.Palette[5], 0);

    const TD2mPanelImage& three = map.PanelImages[1];
    EXPECT_EQ(three.Type, 3);
    EXPECT_EQ(three.Id, 9);
    EXPECT_EQ(three.Aux1, 0);  // not stored for type 3
    EXPECT_EQ(three.Aux4, 0x66666666);
    EXPECT_EQ(three.Aux5, -7);
    EXPECT_EQ(three.Palette[0], 0x1000);
    EXPECT_EQ(three.Palette[255], 0x10FF);
    EXPECT_EQ(three.Aux6, (std::array<uint8_t, 4>{9, 8, 7, 6}));
    ASSERT_EQ(three.RunCount, 2);
    ASSERT_EQ(three.Runs.size(), 2u);
    EXPECT_EQ(three.Runs[0].X, -1);
    EXPECT_EQ(three.Runs[0].Y, 2);
    EXPECT_EQ(three.Runs[0].Length, 3);
    EXPECT_EQ(std::vector<uint8_t>(three.Pixels(three.Runs[0]).begin(), three.Pixels(three.Runs[0]).end()),
              (std::vector<uint8_t>{4, 5, 6}));
    EXPECT_EQ(three.Runs[1].Length, 0);
    EXPECT_TRUE(three.Pixels(three.Runs[1]).empty());
    EXPECT_EQ(three.OffsetX, -48);
    EXPECT_EQ(three.OffsetY, 10);

    const TD2mPlan& first = map.Plan(0, 0);
    EXPECT_EQ(first.Width, 2);
    EXPECT_EQ(first.Height, 3);
    EXPECT_EQ(first.Aux1, 0xABCD);
    EXPECT_EQ(first.PixelHeight, 40);
    EXPECT_EQ(first.Aux2, -100);
    EXPECT_EQ(first.Aux3, 200);
    EXPECT_EQ(first.SideItemCount, 0);
    EXPECT_EQ(first.PanelImageCount, 0);
    // Stored row by row: ids 1 2 / 3 4 / 5 6, so column 1 of row 2 is the sixth cell.
    EXPECT_EQ(first.Cell(0, 0).PanelId, 1u);
    EXPECT_EQ(first.Cell(1, 0).PanelId, 2u);
    EXPECT_EQ(first.Cell(0, 1).PanelId, 3u);
    EXPECT_EQ(first.Cell(1, 2).PanelId, 6u);
    EXPECT_EQ(first.Cell(1, 2).Aux, (std::array<uint8_t, 4>{0xEE, 0xEF, 0xF0, 5}));
    EXPECT_EQ(first.Aux4, (std::array<uint8_t, 4>{1, 2, 3, 4}));

    const TD2mPlan& second = map.Plan(1, 0);
    ASSERT_EQ(second.SideItemCount, 2);
    ASSERT_EQ(second.SideItems.size(), 2u);
    EXPECT_EQ(second.SideItems[1].Data[7], 0x51);
    ASSERT_EQ(second.PanelImageCount, 2);
    EXPECT_EQ(second.PanelImages[0].Type, 4);
    EXPECT_EQ(second.PanelImages[0].Aux1, 0x4444);
    EXPECT_EQ(second.PanelImages[0].Aux2, 0x5555);
    EXPECT_EQ(second.PanelImages[1].Type, 0);
    EXPECT_EQ(second.Cell(0, 0).PanelId, 70000u);
    EXPECT_EQ(second.Cell(0, 1).PanelId, 9u);
    EXPECT_EQ(second.Aux4, (std::array<uint8_t, 4>{5, 6, 7, 8}));
}

TEST(D2mLoad, WriterGivesBackTheLoadedBytes)
{
    Bytes bytes = SampleMap();
    bytes.v.resize(bytes.v.size() - 3);
    TD2m map;
    Load(map, bytes.v);
    EXPECT_EQ(WriteD2m(map), bytes.v);
}

TEST(D2mLoad, BlockCountsFromSizes)
{
    // Width -> BlocksX with Height 0, so no block record is read; and Height -> BlocksY with
    // Width 0, which reads none either.
    const struct {
        int32_t cells;
        int32_t blocks;
    } cases[] = {{26, 2}, {27, 3}, {13, 1}, {14, 2}, {1, 1}, {0, 0}, {-1, 0}, {-12, 0}};
    for (const auto& c : cases) {
        TD2m across;
        Load(across, Header(c.cells, 0, 0).v);
        EXPECT_EQ(across.BlocksX, c.blocks) << c.cells;
        EXPECT_EQ(across.BlocksY, 0);
        EXPECT_EQ(TD2m::BlockCount(c.cells), c.blocks);
    }
    EXPECT_EQ(TD2m::BlockCount(-13), -1);
    EXPECT_EQ(TD2m::BlockCount(-14), -1);
    EXPECT_EQ(TD2m::BlockCount(INT32_MIN), INT32_MIN / 13);
    EXPECT_EQ(TD2m::BlockCount(INT32_MAX), INT32_MAX / 13 + 1);

    TD2m map;
    EXPECT_EQ(ErrorOf([&] { Load(map, Header(-13, 0, 0).v); }), "Range check error");
    EXPECT_EQ(ErrorOf([&] { Load(map, Header(13, -13, 0).v); }), "Range check error");
    // No columns: the grid stays empty whatever the rows say, and nothing more is read.
    Load(map, Header(0, -13, 0).v);
    EXPECT_EQ(map.BlocksX, 0);
    EXPECT_EQ(map.BlocksY, -1);
    EXPECT_TRUE(map.Plans.empty());
    Load(map, Header(0, 1300, 0).v);
    EXPECT_EQ(map.BlocksY, 100);
    EXPECT_TRUE(map.Plans.empty());
}

TEST(D2mLoad, NonPositiveHeightReadsNoBlocksOrTrailer)
{
    for (int32_t height : {-12, -1, 0}) {
        TD2m map;
        EXPECT_EQ(Load(map, Header(40, height, 0).v), 13) << height;
        EXPECT_EQ(map.BlocksX, 4);
        EXPECT_EQ(map.BlocksY, 0);
        EXPECT_TRUE(map.Plans.empty());
    }
}

TEST(D2mLoad, PanelImageRecordSizes)
{
    const struct {
        Bytes image;
        int64_t size;
    } cases[] = {
        {Type0Image(1), 17},
        {PaletteImage(3, 1, {}), 535},  // no Aux6 without runs
        {PaletteImage(4, 1, {}), 539},
        {PaletteImage(3, 1, {{0, 0, {}}}), 539 + 12},
        {PaletteImage(4, 1, {{0, 0, {1, 2}}, {5, 6, {3}}}), 543 + 12 + 2 + 12 + 1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(static_cast<int64_t>(c.image.Size()), c.size);
        TD2m map;
        // Followed by a byte that would be a bad type, were it read as one more image.
        EXPECT_EQ(Load(map, Header(0, 0, 1).Add(c.image).U8(5).v), 13 + c.size);
        ASSERT_EQ(map.PanelImages.size(), 1u);
        EXPECT_EQ(map.PanelImages[0].RunCount, static_cast<int32_t>(map.PanelImages[0].Runs.size()));
    }
}

TEST(D2mLoad, UnsupportedImageTypeNamesTypeAndPosition)
{
    TD2m map;
    // The file ends right after the bad byte: the type is judged before the list's size is.
    EXPECT_EQ(ErrorOf([&] { Load(map, Header(0, 0, 1).U8(5).v); }), "未対応のフォーマットです (Type=5 Pos=0000000E)");
    // The position is the stream's, so a map that starts further in reports where it really is.
    EXPECT_EQ(ErrorOf([&] { Load(map, Bytes().Fill(0x100, 0).Add(Header(0, 0, 2)).Add(Type0Image(1)).U8(255).v, 0x100); }),
              "未対応のフォーマットです (Type=255 Pos=0000011F)");
    // In a block's own list.
    Bytes inBlock = Header(1, 1, 0).Add(Block(0, 0, {}, 0, {Bytes().U8(1)}));
    EXPECT_EQ(ErrorOf([&] { Load(map, inBlock.v); }), "未対応のフォーマットです (Type=1 Pos=00000022)");
}

TEST(D2mLoad, NegativeCountsAreRangeErrors)
{
    Bytes negativeRuns = Header(0, 0, 1).U8(3).U16(1).I32(0).I32(0).Fill(512, 0).I32(-1).Fill(100, 0);
    Bytes negativeLength = Header(0, 0, 1).U8(3).U16(1).I32(0).I32(0).Fill(512, 0).I32(1).I32(0);
    negativeLength.I32(0).I32(0).I32(-5).Fill(100, 0);
    // More runs than the bytes could hold, but the first one already fails on its length.
    Bytes shortRuns = Header(0, 0, 1).U8(3).U16(1).I32(0).I32(0).Fill(512, 0).I32(1000).I32(0);
    shortRuns.I32(0).I32(0).I32(-1);
    TD2m map;
    EXPECT_EQ(ErrorOf([&] { Load(map, shortRuns.v); }), "Range check error");
    EXPECT_EQ(ErrorOf([&] { Load(map, negativeRuns.v); }), "Range check error");
    EXPECT_EQ(ErrorOf([&] { Load(map, negativeLength.v); }), "Range check error");
}

TEST(D2mLoad, EveryTruncationFailsWithTheReadError)
{
    Bytes bytes = SampleMap();
    bytes.v.resize(bytes.v.size() - 3);
    for (size_t size = 0; size < bytes.Size(); ++size) {
        TD2m map;
        const std::vector<uint8_t> prefix(bytes.v.begin(), bytes.v.begin() + static_cast<ptrdiff_t>(size));
        ASSERT_EQ(ErrorOf([&] { Load(map, prefix); }), ReadError) << size;
    }
}

TEST(D2mLoad, HugeCountsFailWithoutAllocating)
{
    const struct {
        const char* what;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"shared images", Header(0, 0, 65535).Add(Type0Image(1)), ReadError},
        {"block grid beyond the cap", Header(13 * 40000, 13 * 40000, 0), "Out of memory"},
        {"block grid beyond the bytes", Header(13 * 1000, 13 * 1000, 0).Fill(1000, 0), ReadError},
        {"side items", Header(1, 1, 0).U16(1).U16(1).Fill(12, 0).U16(65535).Fill(100, 0), ReadError},
        {"block images", Header(1, 1, 0).U16(1).U16(1).Fill(12, 0).U16(0).U16(65535).Fill(100, 0), ReadError},
        // Arrays too large for memory fail as sizing them would; smaller ones at the first short read.
        {"cells", Header(1, 1, 0).U16(65535).U16(65535).Fill(12, 0).U16(0).U16(0).Fill(100, 0), "Out of memory"},
        {"cells beyond the bytes", Header(1, 1, 0).U16(1000).U16(1000).Fill(12, 0).U16(0).U16(0).Fill(100, 0), ReadError},
        {"runs", Header(0, 0, 1).U8(4).U16(1).Fill(12, 0).Fill(512, 0).I32(INT32_MAX).Fill(100, 0), "Out of memory"},
        {"runs beyond the bytes", Header(0, 0, 1).U8(4).U16(1).Fill(12, 0).Fill(512, 0).I32(1000000).Fill(100, 0), ReadError},
        {"pixels", Header(0, 0, 1).U8(3).U16(1).Fill(8, 0).Fill(512, 0).I32(1).I32(0).I32(0).I32(0).I32(INT32_MAX).Fill(100, 0),
         "Out of memory"},
        {"pixels beyond the bytes",
         Header(0, 0, 1).U8(3).U16(1).Fill(8, 0).Fill(512, 0).I32(1).I32(0).I32(0).I32(0).I32(1000000).Fill(100, 0), ReadError},
    };
    for (const auto& c : cases) {
        TD2m map;
        EXPECT_EQ(ErrorOf([&] { Load(map, c.bytes.v); }), c.message) << c.what;
        EXPECT_EQ(map.BlocksX, 0) << c.what;
    }
}

// A damaged file fails with the message of its first bad read, and a failed load keeps nothing.
TEST(D2mLoad, DamagedFiles)
{
    // 39 x 26 cells: 3 x 2 empty blocks, then the trailer. Read as one more block, its bytes
    // 16-20 would say no side items, one panel image, and an image of type 9.
    auto sixEmptyBlocksAndTrailer = [](size_t trailerBytes) {
        Bytes b = Header(39, 26, 0);
        for (int i = 0; i < 6; ++i) b.Add(Block(0, 0, {}));
        Bytes trailer = Bytes().Fill(16, 0x11).U16(0).U16(1).U8(9).Fill(3, 0x22);
        trailer.v.resize(trailerBytes);
        return b.Add(trailer);
    };
    const struct {
        const char* what;
        Bytes bytes;
        const char* message;
        size_t blocks;
    } cases[] = {
        {"trailer one byte short", sixEmptyBlocksAndTrailer(23), ReadError, 0},
        {"whole trailer", sixEmptyBlocksAndTrailer(24), "(no error)", 6},
    };
    for (const auto& c : cases) {
        TD2m map;
        EXPECT_EQ(ErrorOf([&] { Load(map, c.bytes.v); }), c.message) << c.what;
        EXPECT_EQ(map.Plans.size(), c.blocks) << c.what;
    }
}

TEST(D2mLoad, ReloadKeepsNothingOfTheFirstMap)
{
    TD2m map;
    Load(map, SampleMap().v);
    Load(map, Header(5, 5, 0).Add(Block(1, 1, {3})).I32(0).v);
    EXPECT_TRUE(map.PanelImages.empty());
    ASSERT_EQ(map.Plans.size(), 1u);
    EXPECT_EQ(map.BlocksX, 1);
    EXPECT_TRUE(map.Plan(0, 0).PanelImages.empty());
    EXPECT_EQ(map.Plan(0, 0).Cells.size(), 1u);
}

TEST(D2mLoad, FailedLoadKeepsThePreviousMap)
{
    Bytes good = SampleMap();
    good.v.resize(good.v.size() - 3);
    TD2m map;
    Load(map, good.v);
    // Fails in the second block, after the shared images and the first block were read.
    Bytes bad = Header(14, 13, 1).Add(Type0Image(3)).Add(Block(1, 1, {3})).Add(Block(1, 1, {}, 0, {Bytes().U8(9)}));
    EXPECT_NE(ErrorOf([&] { Load(map, bad.v); }), "(no error)");
    EXPECT_EQ(WriteD2m(map), good.v);
}

class D2mOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() / ("d2m_open_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        bytes_ = SampleMap().v;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::filesystem::path folder_;
    std::vector<uint8_t> bytes_;
};

TEST_F(D2mOpen, PlainFilesInAnyLetterCase)
{
    for (const char* name : {"0001.d2m", "0001.D2M", "x.map.D2m"}) {
        TD2m map;
        map.Open(Write(name, bytes_));
        EXPECT_EQ(map.BlocksX, 2) << name;
        EXPECT_EQ(map.PanelImages.size(), 2u) << name;
    }
}

TEST_F(D2mOpen, PackedFilesInAnyLetterCase)
{
    for (const char* name : {"0100.d2m.zip", "0101.D2M.ZIP"}) {
        TD2m map;
        map.Open(Write(name, PackBytes(bytes_)));
        EXPECT_EQ(WriteD2m(map), std::vector<uint8_t>(bytes_.begin(), bytes_.end() - 3)) << name;
    }
    // A plain stream behind a ".zip" name is no packed file; the map keeps what it had.
    TD2m map;
    map.Open(Write("0102.d2m.zip", PackBytes(bytes_)));
    const std::vector<uint8_t> before = WriteD2m(map);
    EXPECT_NE(ErrorOf([&] { map.Open(Write("plain.zip", bytes_)); }), "(no error)");
    EXPECT_EQ(WriteD2m(map), before);
    // A packed map that fails to parse keeps the previous map too.
    std::vector<uint8_t> cut(bytes_.begin(), bytes_.begin() + 600);
    EXPECT_EQ(ErrorOf([&] { map.Open(Write("cut.d2m.zip", PackBytes(cut))); }), ReadError);
    EXPECT_EQ(WriteD2m(map), before);
}

TEST_F(D2mOpen, RefusalsLeaveTheMapAsItWas)
{
    TD2m map;
    map.Open(Write("keep.d2m", bytes_));
    const std::vector<uint8_t> before = WriteD2m(map);

    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {(folder_ / "missing.d2m").string(), "ファイルが存在しません"},
        {(folder_ / "missing.txt").string(), "ファイルが存在しません"},
        {Write("map.txt", bytes_), "未対応のファイルです"},
        {Write("noextension", bytes_), "未対応のファイルです"},
        {Write("d2m", bytes_), "未対応のファイルです"},
        {Write("map.d2m.bak", bytes_), "未対応のファイルです"},
        {Write("map.d2mx", bytes_), "未対応のファイルです"},
        {(folder_ / "sub.d2m").string(), "ファイルが存在しません"},  // a folder
    };
    std::filesystem::create_directories(folder_ / "sub.d2m");
    std::filesystem::create_directories(folder_ / "dir.d2m");
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] { map.Open(c.path); }), c.message) << c.path;
        EXPECT_EQ(WriteD2m(map), before) << c.path;
    }
    // The extension belongs to the file name, not to a folder above it.
    EXPECT_EQ(ErrorOf([&] { map.Open(Write("dir.d2m/plain", bytes_)); }), "未対応のファイルです");
}

TEST_F(D2mOpen, LoadFromFileParsesAPlainFile)
{
    TD2m map;
    map.LoadFromFile(Write("plain.bin", bytes_));
    EXPECT_EQ(map.BlocksX, 2);
    EXPECT_EQ(ErrorOf([&] { map.LoadFromFile(folder_.string()); }), "ファイルが存在しません");
    // A failed parse has closed the file by the time the error arrives: nobody holds a lock on it.
    const std::string bad = Write("bad.d2m", Header(0, 0, 1).U8(5).v);
    EXPECT_EQ(ErrorOf([&] { map.LoadFromFile(bad); }), "未対応のフォーマットです (Type=5 Pos=0000000E)");
    EXPECT_NO_THROW(FileStream(bad, ShareExclusive));
    EXPECT_EQ(ErrorOf([&] { map.Open(bad); }), "未対応のフォーマットです (Type=5 Pos=0000000E)");
    EXPECT_NO_THROW(FileStream(bad, ShareExclusive));
    EXPECT_EQ(map.BlocksX, 2);
    EXPECT_EQ(ErrorOf([&] { map.LoadFromFile((folder_ / "none").string()); }), "ファイルが存在しません");
}

}  // namespace
}  // namespace pellomir
