// File name parts of Linux paths and of Shift-JIS Windows paths.
#include <gtest/gtest.h>

#include "platform/Path.h"

namespace pellomir {
namespace {

TEST(Path, ExtractFileExt)
{
    struct Case { const char* path; const char* ext; };
    const Case cases[] = {
        {"/games/Map/0001.d2m.zip", ".zip"},
        {"0001.D2M", ".D2M"},
        {"/games/v1.2/readme", ""},    // the dot belongs to a folder
        {"C:\\v1.2\\readme", ""},
        {"C:readme", ""},
        {"C:a.b:readme", ""},
        {"name.", "."},
        {".hidden", ".hidden"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
}

TEST(Path, ExtractFilePath)
{
    struct Case { const char* path; const char* folder; };
    const Case cases[] = {
        {"/games/orlavane/Orlavane.dat", "/games/orlavane/"},
        {"/games/orlavane/", "/games/orlavane/"},
        {"Orlavane.dat", ""},
        {"/x", "/"},
        {"C:\\Games\\x.dat", ""},  // a backslash is a name byte on Linux
    };
    for (const Case& c : cases) EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
}

TEST(Path, ExtractFilePathCp932)
{
    struct Case { const char* path; const char* folder; };
    const Case cases[] = {
        {"D:\\Data\\Orlavane.dat", "D:\\Data\\"},
        {"D:Orlavane.dat", "D:"},
        {"Orlavane.dat", ""},
        {"C:\\\x95\x5C\\Orlavane.dat", "C:\\\x95\x5C\\"},       // folder "表"
        {"C:\\\x95\x5C" "Orlavane.dat", "C:\\"},                // "表" then the name: 0x5C is no separator
        {"C:\\\x83\x5C\x83\x5C.dat", "C:\\"},                  // "ソソ"
        {"C:\\\xB1\\a.dat", "C:\\\xB1\\"},                      // half-width katakana, then a real '\'
        {"C:\\a\\\x95", "C:\\a\\"},                             // a lone lead byte at the end
        {"C:/a/b.dat", "C:"},                                   // '/' is not a Windows separator here
    };
    for (const Case& c : cases) EXPECT_EQ(ExtractFilePathCp932(c.path), c.folder) << c.path;
}

}  // namespace
}  // namespace pellomir
