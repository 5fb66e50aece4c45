/*
 * Feeds library-list text and files to ReadSteamLibraryList and ReadSteamLibraryListFile and
 * checks both results: the folders found, each ending in '/', and a fault message that is empty on
 * success. A damaged list still returns the libraries read before the fault. The file reader
 * reports its own faults, such as an unreadable or oversized file, without parsing anything.
 */
#include "platform/SteamLibraryList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace pellomir {
namespace {

using Folders = std::vector<std::string>;

// Each form a list comes in, and each way it can be damaged: the libraries listed before the
// fault stay, and the fault names its line.
TEST(SteamLibraryList, ReadsEachFormAndStopsAtTheFirstFault)
{
    // Libraries "0" and "1" are blocks holding a "path" key. The nested "apps" block and the
    // "label" value, which has escaped quotes and the word path, must not add folders.
    const std::string current =
        "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/p/.local/share/Steam\"\n"
        "\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"412435198\"\n\t\t}\n\t}\n"
        "\t\"1\"\n\t{\n\t\t\"label\"\t\t\"path \\\"x\\\"\"\n\t\t\"path\"\t\t\"/mnt/games/SteamLibrary\"\n\t}\n}\n";
    std::string deep = "\"libraryfolders\" {";
    for (int i = 0; i < 20; ++i) deep += " \"k\" {";
    struct Case {
        const char* name;
        std::string bytes;
        Folders folders;
        std::string fault;
    };
    const Case cases[] = {
        {"current form", current, {"/home/p/.local/share/Steam/", "/mnt/games/SteamLibrary/"}, ""},
        {"older form, comments, a condition, escapes",
         "\"LibraryFolders\" // list\n{\n \"TimeNextStatsReport\" \"1600000000\"\n \"1\" \"/media/a b\" [$LINUX]\n"
         " \"2\" \"/srv/x\\\\y\"\n}\n",
         {"/media/a b/", "/srv/x\\y/"}, ""},
        {"words without quotes, letter case of the keys", "LIBRARYFOLDERS { 0 { PATH /a/b/ } }", {"/a/b/"}, ""},
        {"a path listed twice, a relative one, an empty one",
         "\"libraryfolders\" { \"0\" { \"path\" \"/a\" } \"1\" { \"path\" \"/a/\" } \"2\" { \"path\" \"rel\" } "
         "\"3\" { \"path\" \"\" } }",
         {"/a/"}, ""},
        {"a path outside a numbered library, another root",
         "\"libraryfolders\" { \"x\" { \"path\" \"/no\" } \"path\" \"/no\" } \"other\" { \"0\" { \"path\" \"/no\" } }", {}, ""},
        {"empty file", "", {}, ""},
        {"cut inside a string", current.substr(0, current.find("/mnt/games") + 4), {"/home/p/.local/share/Steam/"},
         "line 14: a string that is never closed"},
        {"cut inside a block", current.substr(0, current.rfind('}')), {"/home/p/.local/share/Steam/", "/mnt/games/SteamLibrary/"},
         "line 16: the file ends inside a block"},
        {"a brace too many", current + "}\n", {"/home/p/.local/share/Steam/", "/mnt/games/SteamLibrary/"},
         "line 17: a '}' that closes no block"},
        {"a key without a value", "\"libraryfolders\" {\n\"0\" }", {}, "line 2: the key \"0\" has no value"},
        {"a block without a key", "{ }", {}, "line 1: a block without a key"},
        {"nested too deep", deep, {}, "line 1: blocks nested deeper than 16"},
        {"a string too long", "\"libraryfolders\" { \"0\" \"/" + std::string(5000, 'a') + "\" }", {},
         "line 1: a string longer than 4096 bytes"},
    };
    // Folders are compared even when there is a fault, so any library read before the fault must
    // still be there.
    for (const Case& c : cases) {
        const SteamLibraryList list = ReadSteamLibraryList(c.bytes);
        EXPECT_EQ(list.folders, c.folders) << c.name;
        EXPECT_EQ(list.fault, c.fault) << c.name;
    }

    // Three hundred libraries in the older form, where each numbered key holds its path directly.
    std::string many = "\"libraryfolders\" {";
    for (int i = 0; i < 300; ++i) many += " \"" + std::to_string(i) + "\" \"/l" + std::to_string(i) + "\"";
    const SteamLibraryList list = ReadSteamLibraryList(many + " }");
    // Reading stops once MaxLibraries folders are kept, and the fault says the limit was passed.
    EXPECT_EQ(list.folders.size(), SteamLibraryList::MaxLibraries);
    EXPECT_EQ(list.fault, "line 1: more than 256 libraries");
}

TEST(SteamLibraryList, AFileThatCannotBeReadListsNothing)
{
    testing::TempFolder temp("pellomir_vdf");
    const std::string file = temp.Path() + "libraryfolders.vdf";
    std::ofstream(file) << "\"libraryfolders\" { \"0\" { \"path\" \"/games\" } }";
    EXPECT_EQ(ReadSteamLibraryListFile(file).folders, Folders{"/games/"});
    EXPECT_EQ(ReadSteamLibraryListFile(temp.Path() + "missing").fault, "cannot read it: No such file or directory");
    EXPECT_EQ(ReadSteamLibraryListFile(temp.Path()).fault, "cannot read it: Is a directory");
    // The file's size alone makes it refused: the bytes that start it are still a valid list, yet
    // no folder is returned.
    std::filesystem::resize_file(file, SteamLibraryList::MaxFileBytes + 1);
    const SteamLibraryList large = ReadSteamLibraryListFile(file);
    EXPECT_TRUE(large.folders.empty());
    EXPECT_EQ(large.fault, "larger than 4 MiB, so not read");
}

}  // namespace
}  // namespace pellomir
