// Where the Wine prefix the game runs in lies, and which Linux folder a Windows folder path
// names there: a drive letter is a link in the prefix's dosdevices/ folder, and the names below
// it are found as Wine finds them, without regard to letter case.
#pragma once

#include <string>
#include <string_view>

namespace pellomir {

// $HOME when set and not empty, else the home folder of the user's account; empty when there is none.
std::string HomeFolder();

// $WINEPREFIX when set and not empty, else ~/.wine ($HOME, else the home folder of the user's
// account); ends in '/'. Empty when there is no home folder either.
std::string WinePrefixFolder();

// The Linux folder that the absolute Windows folder path `windowsFolder` ("C:\Games\Orlavane\")
// names inside the prefix, ending in '/'; empty when it names no existing folder. The drive is
// the link dosdevices/c: (the letter lower-cased), followed to where it points; each name below
// it is taken exactly when such a folder exists, else the first folder in the listing whose name
// equals it without regard to case. '/' separates as '\' does, and "." and ".." go where Windows
// takes them, never above the drive.
std::string LocalFolderOfWindowsPath(const std::string& prefixFolder, std::string_view windowsFolder);

// The same walk, with where it went, so a person can be told where it stopped.
struct WindowsPathWalk {
    enum class Stop { Found, NotFromADrive, NoDriveLink, DriveLeadsNowhere, FolderMissing };
    Stop stop = Stop::NotFromADrive;
    char drive = 0;            // the drive letter, upper case
    std::string driveLink;     // PREFIX/dosdevices/c:
    std::string driveFolder;   // where that link leads, ending in '/'
    std::string reached;       // the deepest folder found, ending in '/'
    std::string missing;       // the names below it that were not found, separated by '/'
    std::string folder;        // the Linux folder when found, ending in '/'
};
WindowsPathWalk WalkWindowsPath(const std::string& prefixFolder, std::string_view windowsFolder);

}  // namespace pellomir
