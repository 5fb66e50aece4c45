/*
 * Builds DTX byte streams field by field with DtxBytes, or writes whole archives with WriteDtx and
 * PackBytes, and checks what TDtx reads back through LoadFromStream and LoadFromFile. Successful
 * loads are compared against the expected fields, palette, pixel pool and atlas. Failed loads are
 * compared by the exact what() text of the thrown Error, and then by the images the archive still
 * holds. The DtxFile fixture gives each test its own temporary folder, which the file tests use
 * for plain and packed archives, for refused paths, and for two processes loading one archive at
 * the same time.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "DtxBytes.h"
#include "formats/Dtx.h"
#include "platform/Error.h"
#include "sample/DtxWriter.h"
#include "sample/PackedWriter.h"

namespace pellomir {
namespace {

using testing::DtxBytes;

// Compared exactly against what() in many cases below, so this text must match the loader's
// stream-read failure byte for byte.
constexpr const char* ReadError = "ストリームからの読み込みエラー";
// The DamagedFiles cases expect this text for negative sizes and for size products that do not fit
// in int32.
constexpr const char* RangeError = "Range check error";

// Returns an empty string on success, so success and each failure can be checked with one
// EXPECT_EQ; the archive keeps whatever the failed load left, and callers inspect that afterwards.
std::string MessageOf(TDtx& dtx, const DtxBytes& bytes)
{
    MemoryStream stream = bytes.Stream();
    try {
        dtx.LoadFromStream(stream);
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// No catch here: any Error escapes and fails the calling test.
void Load(TDtx& dtx, const DtxBytes& bytes)
{
    MemoryStream stream = bytes.Stream();
    dtx.LoadFromStream(stream);
}

// Every field of both records lands where the layout puts it; trailing bytes are ignored.
TEST(DtxLoad, Type0RecordsPaletteAndPool)
{
    DtxBytes b;
    b.U8({0x05, 0x02}).I32(2);
    b.Palette(0x1000);
    // 0xFFFE comes back as ExtentX -2, so the extents are signed 16-bit; the fields follow in the
    // order checked below: extents, ten reserved bytes, MirrorWidth, DisplayHeight, RunCount,
    // PixelOffset.
    b.U16(0xFFFE).U16(7).U8({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).I32(-12).I32(34).I32(2).I32(5);
    // Each run is three int32 values, kept unclamped: 0x7FFFFFFF and the negative values come back
    // unchanged.
    b.Run(-1, 2, 3).Run(4, -5, 0x7FFFFFFF);
    // The third argument is the RunCount, so this second image has no run records after it.
    b.Header(1, 2, 0, 3);
    // A pool length of 3 and its bytes; the two 0xEE bytes after it are never read, which shows
    // that trailing data is ignored.
    b.I32(3).U8({9, 8, 7}).U8({0xEE, 0xEE});

    TDtx dtx;
    Load(dtx, b);
    EXPECT_EQ(dtx.DataType(), 0);
    EXPECT_EQ(dtx.Palette()[0], 0x1000);
    EXPECT_EQ(dtx.Palette()[255], 0x10FF);
    EXPECT_EQ(dtx.PixelPool(), (std::vector<uint8_t>{9, 8, 7}));
    ASSERT_EQ(dtx.ImageCount(), 2);
    const TDtxHeader& h = dtx.Images(0).Header();
    EXPECT_EQ(h.ExtentX, -2);
    EXPECT_EQ(h.ExtentY, 7);
    EXPECT_EQ(h.Reserved, (std::array<uint8_t, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(h.MirrorWidth, -12);
    EXPECT_EQ(h.DisplayHeight, 34);
    EXPECT_EQ(h.RunCount, 2);
    EXPECT_EQ(h.PixelOffset, 5);
    EXPECT_EQ(h.Runs, (std::vector<TDtxRun>{{-1, 2, 3}, {4, -5, 0x7FFFFFFF}}));
    EXPECT_TRUE(dtx.Images(1).Header().Runs.empty());
    EXPECT_EQ(&dtx.Images(1).Owner(), &dtx);
    // A type-0 image leaves its atlas record value-initialised; type 2 does the reverse with the
    // run header.
    EXPECT_EQ(dtx.Images(0).AtlasHeader(), TDtxAtlasHeader{});
}

TEST(DtxLoad, Type2AtlasHeaderFields)
{
    DtxBytes b;
    b.U8({0x05, 0x00}).I32(1);
    // Atlas record layout: 4 reserved bytes, SrcX, SrcY, Width, Height, 8 reserved bytes, then
    // ExtentX and ExtentY as signed 16-bit (0x8000 reads as -32768), then 8 more reserved bytes.
    b.U8({1, 2, 3, 4}).I32(-1).I32(2).I32(3).I32(-4).U8({5, 6, 7, 8, 9, 10, 11, 12}).U16(0x8000).U16(13);
    b.U8({14, 15, 16, 17, 18, 19, 20, 21});
    // Atlas width and height of 0, so no pixel data follows.
    b.I32(0).I32(0);

    TDtx dtx;
    Load(dtx, b);
    const TDtxAtlasHeader& h = dtx.Images(0).AtlasHeader();
    EXPECT_EQ(h.Reserved0, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(h.SrcX, -1);
    EXPECT_EQ(h.SrcY, 2);
    EXPECT_EQ(h.Width, 3);
    EXPECT_EQ(h.Height, -4);
    EXPECT_EQ(h.Reserved20, (std::array<uint8_t, 8>{5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(h.ExtentX, -32768);
    EXPECT_EQ(h.ExtentY, 13);
    EXPECT_EQ(h.Reserved32, (std::array<uint8_t, 8>{14, 15, 16, 17, 18, 19, 20, 21}));
    EXPECT_EQ(dtx.Images(0).Header(), TDtxHeader{});
    // For type 2, DisplayHeight comes from the atlas Height, negative values included.
    EXPECT_EQ(dtx.Images(0).DisplayHeight(), -4);
}

// 300 x 600 holds one tile across and two down; the rest of the atlas stays transparent.
TEST(DtxLoad, AtlasReadsWholeTilesOnly)
{
    DtxBytes b;
    // Only whole 256 x 256 tiles are read: 300 / 256 gives 1 across and 600 / 256 gives 2 down, so
    // 2 * 65536 pixels follow, one tile after the other, row by row.
    b.U8({0x05, 0x00}).I32(0).I32(300).I32(600);
    for (int tile = 0; tile < 2; ++tile)
        for (int v = 0; v < 256; ++v)
            for (int u = 0; u < 256; ++u) b.U16(static_cast<uint16_t>(tile << 15 | v << 7 | (u & 0x7F)));
    TDtx dtx;
    Load(dtx, b);
    EXPECT_EQ(dtx.AtlasWidth(), 300);
    EXPECT_EQ(dtx.AtlasHeight(), 600);
    EXPECT_EQ(dtx.Atlas(0, 0), 0);
    EXPECT_EQ(dtx.Atlas(5, 3), 3 << 7 | 5);
    EXPECT_EQ(dtx.Atlas(255, 255), 255 << 7 | 127);
    // Tile 1 lands at rows 256 to 511 of the same columns.
    EXPECT_EQ(dtx.Atlas(1, 256), 0x8000 | 1);
    EXPECT_EQ(dtx.Atlas(200, 511), 0x8000 | 511 << 7 | (200 & 0x7F));
    // Row 512 and column 256 onward stay 0 because no whole tile covers them.
    for (int x = 0; x < 300; ++x) EXPECT_EQ(dtx.Atlas(x, 512), 0);
    for (int y = 0; y < 600; y += 7) EXPECT_EQ(dtx.Atlas(256, y), 0);
    EXPECT_EQ(dtx.Atlas(299, 599), 0);

    // One byte short of the second tile fails as the stream would.
    b.bytes.pop_back();
    TDtx cut;
    // Dropping the last byte cuts the last pixel of tile 1, and the load fails instead of using
    // the partial data.
    EXPECT_EQ(MessageOf(cut, b), ReadError);
}

TEST(DtxLoad, SmallAtlasReadsNoTiles)
{
    // A side below 256 gives zero whole tiles, so nothing after the two sizes is read; 0 x -7 also
    // loads without error.
    for (auto [w, h] : {std::pair{255, 4096}, {4096, 255}, {0, -7}, {0, 300}}) {
        DtxBytes b;
        b.U8({0x05, 0x00}).I32(0).I32(w).I32(h);
        TDtx dtx;
        Load(dtx, b);
        EXPECT_EQ(dtx.AtlasWidth(), w);
        EXPECT_EQ(dtx.AtlasHeight(), h);
        // With width 0 there is no column to probe.
        if (w > 0) {
            EXPECT_EQ(dtx.Atlas(w - 1, h - 1), 0);
        }
    }
}

TEST(DtxLoad, DataTypeWord)
{
    struct Case {
        std::vector<uint8_t> start;
        std::string message;
        int dataType;
    };
    // The first two bytes form a little-endian word: 05 02 is type 0, 05 01 is type 1, 05 00 is
    // type 2; any other word is shown as four uppercase hex digits, e.g. CD AB becomes ABCD.
    const Case cases[] = {
        {{0x05, 0x02}, "", 0},
        {{0x05, 0x01}, "", 1},
        {{0x05, 0x00}, "", 2},
        {{0x05, 0x03}, "未対応のファイルです (DataType=0305)", -1},
        {{0xCD, 0xAB}, "未対応のファイルです (DataType=ABCD)", -1},
        {{0x02, 0x05}, "未対応のファイルです (DataType=0502)", -1},
        {{0x05}, ReadError, -1},
    };
    for (const Case& c : cases) {
        // Zero images and an empty pool or atlas: only a type-0 file has a palette before them.
        DtxBytes b;
        b.bytes = c.start;
        // With fewer than two bytes the load fails on the word itself, so nothing else needs to be
        // appended.
        if (c.start.size() < 2) {
            TDtx dtx;
            EXPECT_EQ(MessageOf(dtx, b), c.message);
            continue;
        }
        // The image count 0, then a palette for type 0 only, then the pool size for types 0 and 1,
        // or atlas width and height for type 2; unsupported words fail before any of these are
        // read.
        b.I32(0);
        if (c.dataType == 0) b.Palette(0x4321);
        b.I32(0);
        if (c.dataType == 2) b.I32(0);
        TDtx dtx;
        EXPECT_EQ(MessageOf(dtx, b), c.message) << c.dataType;
        if (c.dataType >= 0) {
            EXPECT_EQ(dtx.DataType(), c.dataType);
            // Palette(0x4321) makes entry 1 equal 0x4322; types 1 and 2 read no palette, so it
            // stays zero.
            EXPECT_EQ(dtx.Palette()[1], c.dataType == 0 ? 0x4322 : 0);
        }
    }
}

// A damaged file fails with its message; the images read whole before the failure stay.
TEST(DtxLoad, DamagedFiles)
{
    auto type1 = [](int32_t count) { return DtxBytes().U8({0x05, 0x01}).I32(count); };
    auto type2 = [](int32_t count) { return DtxBytes().U8({0x05, 0x00}).I32(count); };
    struct Case {
        const char* what;
        DtxBytes bytes;
        std::string message;
        int imagesLeft;
    };
    // The imagesLeft column shows that records are kept one by one as each completes. An image
    // count of 0x7FFFFFFF fails only at the first missing record. 0x0AAAAAAB runs of 12 bytes need
    // 0x80000004 bytes, which overflows int32, while 0x0A000000 runs (0x78000000 bytes) fit but
    // hit the memory limit. A 29-byte fill is one short of the 30-byte header.
    const Case cases[] = {
        {"negative RunCount", type1(2).Header(0, 0, 1, 0).Run(0, 0, 1).Header(0, 0, -1, 0), RangeError, 1},
        {"RunCount bytes overflow int32", type1(1).Header(0, 0, 0x0AAAAAAB, 0), RangeError, 0},
        {"RunCount past the end", type1(1).Header(0, 0, 1000, 0).Run(0, 0, 0), ReadError, 0},
        {"header cut short", type1(2).Header(0, 0, 0, 0).Fill(29, 0), ReadError, 1},
        {"image count past the end", type1(0x7FFFFFFF).Header(0, 0, 0, 0), ReadError, 1},
        {"negative pool size", type1(0).I32(-1), RangeError, 0},
        {"pool too large for memory", type1(0).I32(0x7FFFFFFF).Fill(100, 0), "Out of memory", 0},
        {"pool past the end", type1(0).I32(1000000).Fill(100, 0), ReadError, 0},
        {"runs too large for memory", type1(1).Header(0, 0, 0x0A000000, 0), "Out of memory", 0},
        {"cut inside the pool", type1(1).Header(0, 0, 0, 0).I32(10).Fill(9, 0), ReadError, 1},
        {"pool size missing", type1(0).U8({0, 0}), ReadError, 0},
        {"atlas records past the end", type2(1000).AtlasHeader(0, 0, 1, 1).AtlasHeader(0, 0, 1, 1), ReadError, 2},
        {"negative AtlasWidth", type2(0).I32(-1).I32(0), RangeError, 0},
        {"negative AtlasHeight", type2(0).I32(1).I32(-1), RangeError, 0},
        {"atlas column bytes overflow int32", type2(0).I32(1).I32(0x40000000), RangeError, 0},
        {"atlas column count overflows int32", type2(0).I32(0x20000000).I32(1), RangeError, 0},
        {"atlas above the cap", type2(0).I32(0x8000).I32(0x8000), "Out of memory", 0},
        {"atlas columns above the cap", type2(0).I32(0x1FFFFFFF).I32(1), "Out of memory", 0},
        {"atlas column list alone above the cap", type2(0).I32(0x1FFFFFFF).I32(0), "Out of memory", 0},
    };
    for (const Case& c : cases) {
        TDtx dtx;
        EXPECT_EQ(MessageOf(dtx, c.bytes), c.message) << c.what;
        // This checks what a failure leaves, not only the message: the dtx is not cleared
        // afterwards.
        EXPECT_EQ(dtx.ImageCount(), c.imagesLeft) << c.what;
    }
}

TEST(DtxLoad, NoImagesStillReadsPoolAndAtlas)
{
    // A zero or negative image count reads no records, but the pool that follows is still read.
    for (int32_t count : {0, -5}) {
        TDtx dtx;
        Load(dtx, DtxBytes().U8({0x05, 0x01}).I32(count).I32(2).U8({0xAB, 0xCD}));
        EXPECT_EQ(dtx.ImageCount(), 0);
        EXPECT_EQ(dtx.PixelPool(), (std::vector<uint8_t>{0xAB, 0xCD}));
    }
    DtxBytes b;
    // Exactly one tile: 65536 pixels, whose last value 0xF123 must land at (255, 255).
    b.U8({0x05, 0x00}).I32(0).I32(256).I32(256).Fill(2 * 256 * 256 - 2, 0).U16(0xF123);
    TDtx dtx;
    Load(dtx, b);
    EXPECT_EQ(dtx.ImageCount(), 0);
    EXPECT_EQ(dtx.Atlas(255, 255), 0xF123);
}

TEST(DtxLoad, ParsesFromTheStreamPosition)
{
    DtxBytes b;
    b.U8({0xFF, 0xFF, 0xFF}).U8({0x05, 0x01}).I32(1).Header(0, 9, 0, 0).I32(0);
    MemoryStream stream = b.Stream();
    // Loading starts at the current position, so the three 0xFF bytes before the word are never
    // seen.
    stream.SetPosition(3);
    TDtx dtx;
    dtx.LoadFromStream(stream);
    EXPECT_EQ(dtx.Images(0).DisplayHeight(), 9);
}

TEST(DtxLoad, ImagesIndexAndClear)
{
    TDtx dtx;
    Load(dtx, DtxBytes().U8({0x05, 0x01}).I32(2).Header(0, 0, 0, 0).Header(0, 0, 0, 0).I32(1).U8({7}));
    // Below zero, one past the last image and the int32 maximum each throw an Error that names the
    // index.
    for (int32_t index : {-1, 2, 0x7FFFFFFF}) {
        try {
            dtx.Images(index);
            ADD_FAILURE() << index;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "リストのインデックスが範囲を超えています (" + std::to_string(index) + ")");
        }
    }
    dtx.Clear();
    EXPECT_EQ(dtx.ImageCount(), 0);
    // Clear drops only the images; the data type and pool from the load stay.
    EXPECT_EQ(dtx.DataType(), 1);
    EXPECT_EQ(dtx.PixelPool(), std::vector<uint8_t>{7});

    // A reload starts with Clear: the earlier images go.
    Load(dtx, DtxBytes().U8({0x05, 0x01}).I32(1).Header(0, 0, 0, 0).I32(0));
    // One image, not three: a load starts by clearing the earlier images.
    EXPECT_EQ(dtx.ImageCount(), 1);
}

// One archive shape serves every data type word; the loader reads only the record kind and the
// data that the type uses.
DtxArchiveData SampleArchive(uint16_t word)
{
    DtxArchiveData a;
    a.dataTypeWord = word;
    for (int i = 0; i < 256; ++i) a.palette[i] = static_cast<uint16_t>(i * 257);
    DtxImageData image;
    image.header.ExtentX = -3;
    image.header.Reserved[9] = 0x5A;
    image.header.MirrorWidth = 17;
    image.header.DisplayHeight = 21;
    image.header.PixelOffset = 2;
    image.header.Runs = {{0, 0, 4}, {-2, 5, 3}};
    image.header.RunCount = 2;
    image.atlasHeader.SrcX = 10;
    image.atlasHeader.Width = 20;
    image.atlasHeader.Height = 30;
    image.atlasHeader.ExtentY = 4;
    a.images = {image, image};
    a.pixelPool = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    a.atlasWidth = 520;
    a.atlasHeight = 260;
    // 520 x 260 holds 2 x 1 whole tiles, so only 512 x 256 of these pixels reach the file.
    a.atlas.resize(520 * 260);
    // i * 31 wraps in 16 bits, which spreads the values so that misplaced pixels show.
    for (size_t i = 0; i < a.atlas.size(); ++i) a.atlas[i] = static_cast<uint16_t>(i * 31);
    return a;
}

void ExpectArchive(const TDtx& dtx, const DtxArchiveData& a)
{
    ASSERT_EQ(dtx.ImageCount(), static_cast<int32_t>(a.images.size()));
    const bool atlas = a.dataTypeWord == 0x0005;
    for (int32_t i = 0; i < dtx.ImageCount(); ++i) {
        // The record kind the type does not use must come back value-initialised.
        EXPECT_EQ(dtx.Images(i).Header(), atlas ? TDtxHeader{} : a.images[i].header);
        EXPECT_EQ(dtx.Images(i).AtlasHeader(), atlas ? a.images[i].atlasHeader : TDtxAtlasHeader{});
    }
    if (a.dataTypeWord == 0x0205) {
        EXPECT_EQ(dtx.Palette(), a.palette);
    }
    if (!atlas) {
        EXPECT_EQ(dtx.PixelPool(), a.pixelPool);
    } else {
        // Only the whole tiles travel: 512 x 256 of the 520 x 260 pixels.
        for (int32_t y = 0; y < a.atlasHeight; y += 3)
            for (int32_t x = 0; x < a.atlasWidth; x += 5)
                ASSERT_EQ(dtx.Atlas(x, y), x < 512 && y < 256 ? a.atlas[y * 520 + x] : 0) << x << "," << y;
    }
}

TEST(DtxWriter, RoundTripsEveryDataType)
{
    // Writes and reloads the sample once for each known data type word.
    for (uint16_t word : DtxDataTypeWords) {
        const DtxArchiveData a = SampleArchive(word);
        TDtx dtx;
        DtxBytes b;
        b.bytes = WriteDtx(a);
        Load(dtx, b);
        ExpectArchive(dtx, a);
    }
}

class DtxFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep folders apart between parallel runs and the forked
        // process below; TearDown removes the folder.
        folder = std::filesystem::temp_directory_path()
            / ("pellomir-dtx-" + std::to_string(::getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string Path(const std::string& name) const { return (folder / name).string(); }

    // Like MessageOf, but through LoadFromFile, which applies the existence and name checks before
    // reading.
    static std::string LoadMessage(TDtx& dtx, const std::string& path)
    {
        try {
            dtx.LoadFromFile(path);
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }

    std::filesystem::path folder;
};

TEST_F(DtxFile, PackedAndPlainGiveTheSameArchive)
{
    const DtxArchiveData a = SampleArchive(0x0105);
    const std::vector<uint8_t> bytes = WriteDtx(a);
    WriteFileBytes(Path("0382.dtx"), bytes);
    WriteFileBytes(Path("0382.dtx.zip"), PackBytes(bytes));
    WriteFileBytes(Path("0383.DTX.ZIP"), PackBytes(bytes));
    WriteFileBytes(Path("0384.DTX"), bytes);
    // Plain and packed names both load, and the extensions match without regard to case.
    for (const char* name : {"0382.dtx", "0382.dtx.zip", "0383.DTX.ZIP", "0384.DTX"}) {
        TDtx dtx;
        EXPECT_EQ(LoadMessage(dtx, Path(name)), "") << name;
        ExpectArchive(dtx, a);
    }
}

// The existence and extension checks come first and leave a loaded archive as it was.
TEST_F(DtxFile, RefusedBeforeReading)
{
    const std::vector<uint8_t> bytes = WriteDtx(SampleArchive(0x0205));
    WriteFileBytes(Path("0382.dtx"), bytes);
    WriteFileBytes(Path("foo.bmp"), bytes);
    WriteFileBytes(Path("0382"), bytes);
    WriteFileBytes(Path("a.dtx.bak"), bytes);
    // A directory named like an archive is reported as not existing.
    std::filesystem::create_directories(folder / "dir.dtx");
    struct Case {
        std::string path;
        std::string message;
    } const cases[] = {
        {Path("missing.dtx"), "ファイルが存在しません"},
        {Path("dir.dtx"), "ファイルが存在しません"},
        {Path("foo.bmp"), "未対応のファイルです"},
        {Path("0382"), "未対応のファイルです"},
        {Path("a.dtx.bak"), "未対応のファイルです"},
    };
    TDtx dtx;
    // Loaded first, so the unchanged count of 2 after each refusal shows that the checks run
    // before the archive is cleared.
    dtx.LoadFromFile(Path("0382.dtx"));
    for (const Case& c : cases) {
        EXPECT_EQ(LoadMessage(dtx, c.path), c.message) << c.path;
        EXPECT_EQ(dtx.ImageCount(), 2);
    }
}

TEST_F(DtxFile, PlainFileCutInsideThePool)
{
    std::vector<uint8_t> bytes = WriteDtx(SampleArchive(0x0205));
    // For type 0 the pool comes last, so one byte less falls inside the pool, after both images
    // are complete.
    bytes.pop_back();
    WriteFileBytes(Path("cut.dtx"), bytes);
    WriteFileBytes(Path("cut.dtx.zip"), PackBytes(bytes));
    for (const char* name : {"cut.dtx", "cut.dtx.zip"}) {
        TDtx dtx;
        EXPECT_EQ(LoadMessage(dtx, Path(name)), ReadError) << name;
        // Both forms fail the same way and keep the two images read before the cut.
        EXPECT_EQ(dtx.ImageCount(), 2);
    }
}

// Two programs on one game (a window and a storyboard) read the same archives at the same moments:
// neither may make the other fail.
TEST_F(DtxFile, TwoProcessesLoadTheSameArchiveAtOnce)
{
    const DtxArchiveData a = SampleArchive(0x0105);
    WriteFileBytes(Path("0382.dtx.zip"), PackBytes(WriteDtx(a)));
    const std::string path = Path("0382.dtx.zip");
    const auto loadMany = [&] {
        int failures = 0;
        for (int i = 0; i < 300; ++i) {
            TDtx dtx;
            failures += LoadMessage(dtx, path).empty() ? 0 : 1;
        }
        return failures;
    };
    // A pipe serves as a start gate, so both processes begin their 300 loads together.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char go;
        ::close(start[1]);
        // The exit status carries the child's failure count, capped at 100; 101 means the start
        // byte never arrived.
        const bool started = ::read(start[0], &go, 1) == 1;
        ::_exit(started ? std::min(loadMany(), 100) : 101);
    }
    ::close(start[0]);
    // Writing the single byte releases the child while the parent starts its own loop.
    ASSERT_EQ(::write(start[1], "g", 1), 1);  // both begin together
    ::close(start[1]);
    EXPECT_EQ(loadMany(), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The status is read only after a normal exit; a crash fails here instead of being taken as a
    // count.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "loads that failed in the other process";
    TDtx dtx;
    dtx.LoadFromFile(path);
    // After the concurrent loads, the file still loads in full.
    ExpectArchive(dtx, a);
}

}  // namespace
}  // namespace pellomir
