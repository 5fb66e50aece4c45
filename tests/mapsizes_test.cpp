// A map's size from its header alone, and the sizes kept with their files' stamps: the same
// numbers as a whole load, from the first bytes of the file, read once while the file stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ErrorOf.h"
#include "SampleGameFolder.h"
#include "TempFolder.h"
#include "formats/D2m.h"
#include "formats/D2mSize.h"
#include "platform/Error.h"
#include "sample/PackedWriter.h"
#include "scenario/MapSizes.h"

namespace pellomir {
namespace {

namespace fs = std::filesystem;

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A plain map file of the given size: the header, then nothing the size needs.
std::vector<uint8_t> Header(int32_t width, int32_t height, size_t tail)
{
    std::vector<uint8_t> bytes = {1};
    for (const int32_t value : {width, height})
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
    bytes.resize(bytes.size() + tail, 0xAB);
    return bytes;
}

TEST(D2mSize, SameAsTheWholeLoadFromTheFirstBytesAlone)
{
    const SampleGameFolder game;
    const testing::TempFolder temp("pellomir_d2msize");
    for (const char* name : {"0001.d2m.zip", "0100.d2m.zip", "0120.d2m.zip", "0130.d2m", "0900.d2m.zip", "0002.d2m.zip"}) {
        TD2m map;
        map.Open(game.Path() + "Map/" + name);
        EXPECT_EQ(ReadD2mCells(game.Path() + "Map/" + name), (D2mCells{map.Width, map.Height})) << name;
        // Only the start of the file is needed: the rest cut off, the size is still there.
        std::vector<uint8_t> bytes = game.ReadFile(std::string("Map/") + name);
        ASSERT_GT(bytes.size(), 2000u);
        bytes.resize(std::string(name).ends_with(".zip") ? 1000 : 9);
        const std::string cut = temp.Path() + "cut-" + name;
        WriteBytes(cut, bytes);
        EXPECT_EQ(ReadD2mCells(cut), (D2mCells{map.Width, map.Height})) << name;
        EXPECT_NE(testing::ErrorOf([&] { TD2m whole; whole.Open(cut); }), "(no error)") << name;
    }
}

TEST(D2mSize, Failures)
{
    const testing::TempFolder temp("pellomir_d2msize");
    const std::vector<uint8_t> header = Header(40, 30, 0);
    const struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string error;
    } cases[] = {
        {"short.d2m", std::vector<uint8_t>(header.begin(), header.begin() + 8), messages::StreamRead},
        {"short.d2m.zip", PackBytes(std::vector<uint8_t>(header.begin(), header.begin() + 5)), messages::StreamRead},
        {"no-stream.d2m.zip", {1, 2}, messages::StreamRead},
        {"damaged.d2m.zip", {9, 0, 0, 0, 0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF}, "(zlib)"},
        {"map.txt", header, messages::UnsupportedFile},
        {"fine.D2M", Header(-3, 70000, 100), ""},
        {"fine.D2M.ZIP", PackBytes(Header(13, 2000, 5000)), ""},
    };
    for (const Case& c : cases) {
        WriteBytes(temp.Path() + c.name, c.bytes);
        const std::string error = testing::ErrorOf([&] { ReadD2mCells(temp.Path() + c.name); });
        if (c.error.empty()) EXPECT_EQ(error, "(no error)") << c.name;
        else if (c.error == "(zlib)") EXPECT_NE(error, "(no error)") << c.name;
        else EXPECT_EQ(error, c.error) << c.name;
    }
    EXPECT_EQ(ReadD2mCells(temp.Path() + "fine.D2M"), (D2mCells{-3, 70000}));
    EXPECT_EQ(ReadD2mCells(temp.Path() + "fine.D2M.ZIP"), (D2mCells{13, 2000}));
    EXPECT_EQ(testing::ErrorOf([&] { ReadD2mCells(temp.Path() + "missing.d2m"); }), messages::FileMissing);
    EXPECT_EQ(testing::ErrorOf([&] { ReadD2mCells(temp.Path()); }), messages::FileMissing);
}

// Each map read once while its stamp stays; a changed file, and a file that was damaged and is
// mended, read again; a missing file asked about every time.
TEST(MapSizes, ReadOnceWhileTheFileStays)
{
    const testing::TempFolder temp("pellomir_mapsizes");
    const std::string a = temp.Path() + "a.d2m", b = temp.Path() + "b.d2m.zip";
    WriteBytes(a, Header(20, 10, 50));
    WriteBytes(b, PackBytes(Header(300, 200, 1000)));
    MapSizes sizes;
    const std::string missing = temp.Path() + "missing.d2m";
    const struct Step {
        std::string path;
        std::string stamp;  // "now": FileStampText of the file
        std::optional<D2mCells> cells;
        int64_t reads;
    } steps[] = {
        {a, "1", D2mCells{20, 10}, 1},
        {b, "1", D2mCells{300, 200}, 2},
        {a, "1", D2mCells{20, 10}, 2},
        {b, "1", D2mCells{300, 200}, 2},
        {a, "2", D2mCells{20, 10}, 3},  // another stamp: read again
        {missing, "", std::nullopt, 4},
        {missing, "", std::nullopt, 5},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(sizes.Of(step.path, step.stamp), step.cells) << step.path << " " << step.stamp;
        EXPECT_EQ(sizes.Reads(), step.reads) << step.path << " " << step.stamp;
    }

    // With the file system's stamps: a file rewritten with another size is seen; a damaged file
    // is not read again until it changes.
    EXPECT_EQ(sizes.Of(a), (D2mCells{20, 10}));
    const int64_t reads = sizes.Reads();
    EXPECT_EQ(sizes.Of(a), (D2mCells{20, 10}));
    EXPECT_EQ(sizes.Reads(), reads);
    WriteBytes(a, Header(21, 11, 60));
    EXPECT_EQ(sizes.Of(a), (D2mCells{21, 11}));
    WriteBytes(a, {1, 2, 3});
    EXPECT_EQ(sizes.Of(a), std::nullopt);
    EXPECT_EQ(sizes.Of(a), std::nullopt);
    EXPECT_EQ(sizes.Reads(), reads + 2);
    WriteBytes(a, Header(22, 12, 70));
    EXPECT_EQ(sizes.Of(a), (D2mCells{22, 12}));
    EXPECT_EQ(FileStampText(missing), "");
    EXPECT_NE(FileStampText(a), FileStampText(b));
}

}  // namespace
}  // namespace pellomir
