// The editor's map list over a game folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "scenario/MapList.h"

#include "TempFolder.h"

namespace pellomir {
namespace {

namespace fs = std::filesystem;

TEST(MapList, ListsPackedMapsButTheGamesOwnThreeAndFolders)
{
    const testing::TempFolder temp("pellomir_maplist");
    const std::string root = temp.Path();
    const fs::path maps = fs::path(root) / "map";  // the game's folder names come in any letter case
    fs::create_directory(maps);
    for (const char* name : {"0001.d2m.zip", "0002.d2m.zip", "0003.d2m.zip", "0100.d2m.zip", "0001.D2M.ZIP",
                             ".0300.d2m.zip", "0130.d2m", "0140.d2m.zip.bak"})
        std::ofstream(maps / name) << "x";
    fs::create_directory(maps / "0200.d2m.zip");

    // Excluded byte for byte only, so the upper-case 0001.D2M.ZIP stays; hidden files count.
    const std::vector<std::string> expected = {".0300.d2m.zip", "0001.D2M.ZIP", "0100.d2m.zip"};
    EXPECT_EQ(ListMapFiles(root), expected);
    EXPECT_EQ(MapFilePath(root, "0100.d2m.zip"), (maps / "0100.d2m.zip").string());

    EXPECT_TRUE(ListMapFiles(root + "missing/").empty());
}

}  // namespace
}  // namespace pellomir
