// The Wine prefix: where it lies, and Windows folder paths found through its drive links.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/WinePrefix.h"

#include "ScopedEnv.h"
#include "TempFolder.h"

namespace pellomir {
namespace {

namespace fs = std::filesystem;

TEST(WinePrefix, FolderFromTheEnvironment)
{
    struct Case { std::optional<std::string> prefix; std::optional<std::string> home; std::string folder; };
    const Case cases[] = {
        {"/p/wine", "/h", "/p/wine/"},
        {"/p/wine/", "/h", "/p/wine/"},
        {"", "/h", "/h/.wine/"},
        {std::nullopt, "/h/", "/h/.wine/"},
    };
    for (const Case& c : cases) {
        const testing::ScopedEnv prefix("WINEPREFIX", c.prefix);
        const testing::ScopedEnv home("HOME", c.home);
        EXPECT_EQ(WinePrefixFolder(), c.folder) << c.prefix.value_or("(unset)");
    }
    // Without $HOME the account's home folder stands in.
    const testing::ScopedEnv prefix("WINEPREFIX", std::nullopt);
    const testing::ScopedEnv home("HOME", std::nullopt);
    const std::string folder = WinePrefixFolder();
    EXPECT_TRUE(folder.ends_with("/.wine/")) << folder;
}

class DriveMapping : public ::testing::Test {
protected:
    DriveMapping()
    {
        for (const char* folder : {"drive/Games/Orlavane", "drive/Games/ゲーム", "drive/games", "drive/Été",
                                   "drive/Program Files", "elsewhere/Target", "prefix/dosdevices"})
            fs::create_directories(root_ + folder);
        std::ofstream(root_ + "drive/Games/readme.txt") << "x";
        fs::create_directory_symlink("../../drive", root_ + "prefix/dosdevices/c:");
        fs::create_directory_symlink(root_ + "elsewhere/Target", root_ + "drive/Link");
        fs::create_directory_symlink(root_ + "drive/Loop", root_ + "drive/Loop");
        fs::create_directory_symlink(root_ + "prefix/dosdevices/e:", root_ + "prefix/dosdevices/e:");
        fs::create_directory_symlink(root_ + "nowhere", root_ + "prefix/dosdevices/f:");
        fs::create_directory_symlink("z:", root_ + "prefix/dosdevices/y:");
        fs::create_directory_symlink("y:", root_ + "prefix/dosdevices/z:");
        drive_ = fs::canonical(root_ + "drive").string() + "/";
    }

    testing::TempFolder temp_{"pellomir_prefix"};
    std::string root_ = temp_.Path();
    std::string prefix_ = root_ + "prefix/";
    std::string drive_;  // where the drive link points, every link on the way followed
};

TEST_F(DriveMapping, WindowsFoldersFoundThroughTheDriveLink)
{
    struct Case { std::string windows; std::string local; };
    const Case cases[] = {
        {"C:\\Games\\Orlavane\\", "Games/Orlavane/"},
        {"c:\\games\\", "games/"},                  // an exact name first, else without case
        {"C:\\GAMES\\orlavane\\", "Games/Orlavane/"},  // the first in listing order
        {"C:\\Games\\Orlavane", "Games/Orlavane/"},
        {"C:/Games//Orlavane/", "Games/Orlavane/"},
        {"C:\\Games\\.\\..\\Games\\ゲーム\\", "Games/ゲーム/"},
        {"C:\\..\\..\\Games\\", "Games/"},               // never above the drive
        {"C:\\éTÉ\\", "Été/"},
        {"C:\\program files\\", "Program Files/"},
        {"C:\\Link\\", "Link/"},
        {"C:\\", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(LocalFolderOfWindowsPath(prefix_, c.windows), drive_ + c.local) << c.windows;
    EXPECT_EQ(LocalFolderOfWindowsPath(root_ + "prefix", "C:\\Games\\"), drive_ + "Games/");
}

TEST_F(DriveMapping, PathsThatNameNoFolder)
{
    const std::string cases[] = {
        "C:\\Missing\\",
        "C:\\games\\Orlavane\\",  // "games" exists as written, and holds no Orlavane
        "C:\\Games\\readme.txt\\",  // a file
        "C:\\Loop\\",               // a link to itself inside the drive
        "D:\\Games\\",              // no such drive
        "E:\\",                     // a drive link to itself
        "F:\\",                     // a drive link that points nowhere
        "Y:\\",                     // two drive links that point at each other
        "C:Games\\",                // relative to the drive's current folder
        "\\\\server\\share\\",
        "\\Games\\",
        "1:\\Games\\",
        "",
        std::string("C:\\Games\0\\", 10),
    };
    for (const std::string& windows : cases) EXPECT_EQ(LocalFolderOfWindowsPath(prefix_, windows), "") << windows;
    EXPECT_EQ(LocalFolderOfWindowsPath("", "C:\\Games\\"), "");
    EXPECT_EQ(LocalFolderOfWindowsPath(root_ + "missing/", "C:\\Games\\"), "");
}

}  // namespace
}  // namespace pellomir
