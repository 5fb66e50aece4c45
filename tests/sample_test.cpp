/*
 * Checks what WriteSampleGame produces. The suite writes one sample game into a temporary folder
 * named after the process id, and every fixture test reads from that folder. The first test checks
 * that the file list is exact and that a second write gives the same bytes. The next tests load
 * the maps with TD2m and the archives with TDtx, then check sizes, counts and a drawn view. The
 * last test stands apart from the fixture and expects an Error when the target path lies under a
 * regular file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/D2m.h"
#include "formats/Dtx.h"
#include "platform/Error.h"
#include "sample/SampleGame.h"

namespace pellomir {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, so a
// missing file compares equal only to another missing or empty file.
std::vector<char> Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// One sample game written for the whole suite: writing it is the slow part.
class SampleGameTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process id in the name keeps parallel runs apart. The path is held on the heap so
        // that it outlives the test bodies until TearDownTestSuite. Leftovers from an earlier run
        // with the same id are removed before writing.
        folder_ = new fs::path(fs::temp_directory_path() / ("pellomir_sample_" + std::to_string(::getpid())));
        fs::remove_all(*folder_);
        // No trailing slash here, while the second write below passes one, so the byte comparison
        // also shows that both spellings of the folder give the same output.
        WriteSampleGame(folder_->string());
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*folder_);
        delete folder_;
    }
    static const fs::path& Folder() { return *folder_; }

private:
    // Null until SetUpTestSuite runs; Folder() must not be called before that.
    static inline fs::path* folder_ = nullptr;
};

// 0130 is the only map written unzipped.
const std::vector<std::string> MapNames = {"0001.d2m.zip", "0002.d2m.zip", "0003.d2m.zip", "0100.d2m.zip",
                                           "0120.d2m.zip", "0130.d2m", "0900.d2m.zip"};
const std::vector<std::string> ArchiveNames = {"1145.dtx.zip", "1147.dtx.zip", "0421.dtx.zip", "1138.dtx.zip", "1140.dtx.zip",
                                               "1136.dtx.zip", "0419.dtx.zip", "0825.dtx.zip", "0382.dtx.zip", "1134.dtx.zip",
                                               "1164.dtx.zip", "1458.dtx.zip", "1512.dtx.zip", "1578.dtx.zip", "1667.dtx.zip",
                                               "1692.dtx.zip", "1715.dtx.zip"};

// Every expected file and nothing else, and the same bytes from a second run.
TEST_F(SampleGameTest, WritesTheSameFilesEveryTime)
{
    std::vector<std::string> expected = {"Orlavane.dat", "script.txt"};
    for (const std::string& name : MapNames)
        expected.push_back("Map/" + name);
    for (const std::string& name : ArchiveNames)
        expected.push_back("TEX/" + name);
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(Folder()))
        if (entry.is_regular_file())
            found.push_back(fs::relative(entry.path(), Folder()).generic_string());
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);

    // A sibling folder ending in "_again", removed before and after so that old files cannot
    // satisfy the comparison.
    fs::path again = Folder().string() + "_again";
    fs::remove_all(again);
    WriteSampleGame(again.string() + "/");
    for (const std::string& name : found)
        EXPECT_EQ(Contents(Folder() / name), Contents(again / name)) << name;
    fs::remove_all(again);
}

TEST_F(SampleGameTest, MapsLoadWithTheirSizes)
{
    struct Case {
        std::string name;
        int32_t width, height;
    };
    for (const Case& c : std::vector<Case>{{"0001.d2m.zip", 13, 13}, {"0100.d2m.zip", 100, 80}, {"0130.d2m", 36, 40}, {"0900.d2m.zip", 300, 300}}) {
        TD2m map;
        map.Open((Folder() / "Map" / c.name).string());
        EXPECT_EQ(map.Width, c.width) << c.name;
        EXPECT_EQ(map.Height, c.height) << c.name;
    }
    for (const std::string& name : MapNames) {
        TD2m map;
        EXPECT_NO_THROW(map.Open((Folder() / "Map" / name).string())) << name;
        // Every map, zipped or not, must open without throwing and carry at least one panel image.
        EXPECT_GT(map.PanelImageCount, 0) << name;
    }

    // The map a user meets first: a village with empty cells, a block with its own panel
    // list, tall blocks, and a centre view (bg,100,4800,1920) with ground everywhere.
    TD2m map;
    map.Open((Folder() / "Map" / "0100.d2m.zip").string());
    int ownLists = 0, tall = 0, empty = 0, type4 = 0;
    for (const TD2mPlan& block : map.Plans) {
        // Each counter adds a bool, one for each block, cell or image that matches.
        ownLists += block.PanelImageCount > 0;
        tall += block.PixelHeight > 0;
        for (const TD2mCell& cell : block.Cells)
            empty += cell.PanelId == 0;
    }
    for (const TD2mPanelImage& image : map.PanelImages)
        type4 += image.Type == 4 && image.OffsetY < -24;
    EXPECT_GE(ownLists, 1);
    EXPECT_GE(tall, 10);
    EXPECT_GE(empty, 1);
    EXPECT_GE(type4, 5);

    Surface16 surface(800, 480);
    // Draws the view at 4800,1920 into an 800x480 surface; a pixel value of 0 counts as black.
    map.DrawMap(4800, 1920, surface);
    int black = 0;
    for (uint16_t pixel : surface.Pixels())
        black += pixel == 0;
    // 800*480/50 = 7680, so under 2% of the pixels may be black.
    EXPECT_LT(black, 800 * 480 / 50);
}

TEST_F(SampleGameTest, ArchivesLoadWithEveryDataType)
{
    int perType[3] = {0, 0, 0};
    for (const std::string& name : ArchiveNames) {
        TDtx dtx;
        ASSERT_NO_THROW(dtx.LoadFromFile((Folder() / "TEX" / name).string())) << name;
        // An ASSERT rather than an EXPECT, because the next line indexes perType with DataType and
        // a value of 3 or more would write past the array.
        ASSERT_LT(dtx.DataType(), 3) << name;
        ++perType[dtx.DataType()];
        EXPECT_GE(dtx.ImageCount(), 3) << name;
    }
    EXPECT_GT(perType[0], 0);
    EXPECT_GT(perType[1], 0);
    EXPECT_GT(perType[2], 0);

    TDtx frame;
    frame.LoadFromFile((Folder() / "TEX" / "0382.dtx.zip").string());
    ASSERT_GE(frame.ImageCount(), 3);
    EXPECT_EQ(frame.DataType(), 2);
    // Image 2 of this archive has an atlas width of 786 and a display height of 98.
    EXPECT_EQ(frame.Images(2).AtlasHeader().Width, 786);
    EXPECT_EQ(frame.Images(2).DisplayHeight(), 98);

    TDtx dovik;
    dovik.LoadFromFile((Folder() / "TEX" / "0421.dtx.zip").string());
    EXPECT_GE(dovik.ImageCount(), 6);
    for (const char* name : {"1134.dtx.zip", "1715.dtx.zip"}) {
        TDtx npc;
        npc.LoadFromFile((Folder() / "TEX" / name).string());
        // Both NPC archives must hold exactly 25 images.
        EXPECT_EQ(npc.ImageCount(), 25) << name;
    }
}

TEST(SampleGame, UnwritableFolderRaisesError)
{
    fs::path blocker = fs::temp_directory_path() / ("pellomir_sample_file_" + std::to_string(::getpid()));
    // A regular file at this path makes the folder below it impossible to create; it is removed
    // once the throw is checked.
    std::ofstream(blocker) << "a file, not a folder";
    EXPECT_THROW(WriteSampleGame((blocker / "game").string()), Error);
    fs::remove(blocker);
}

}  // namespace
}  // namespace pellomir
