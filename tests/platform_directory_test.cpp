// Listing and finding entries without regard to letter case, on a temporary folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/Directory.h"

#include "TempFolder.h"

namespace pellomir {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder. root_ is read from temp_, so temp_ must stay declared
// first. The tests treat root_ as ending in '/': they append names to it directly and strip that
// last character to get the bare form.
class DirectoryTest : public ::testing::Test {
protected:
    // Writing one byte makes a regular file; the temporary stream closes at the end of the
    // statement.
    void Touch(const std::string& name) { std::ofstream(root_ + name) << "x"; }
    void MakeDir(const std::string& name) { fs::create_directory(root_ + name); }

    testing::TempFolder temp_{"pellomir_dir"};
    std::string root_ = temp_.Path();
};

// A '/' is appended to directory names, so one vector comparison checks both the name and the kind
// of entry; for example, a folder "Map" becomes "Map/".
std::vector<std::string> Names(const std::vector<DirEntry>& entries)
{
    std::vector<std::string> names;
    for (const DirEntry& e : entries) names.push_back(e.name + (e.isDirectory ? "/" : ""));
    return names;
}

// Matching ignores letter case. For "a.d2m.d2m.zip", the '*' must grow past its first fit "a" to
// "a.d2m" before the rest matches ".d2m.zip".
TEST(Wildcard, Matching)
{
    struct Case { const char* name; const char* pattern; bool match; };
    const Case cases[] = {
        {"0100.d2m.zip", "*.d2m.zip", true},
        {"0001.D2M.ZIP", "*.d2m.zip", true},
        {".d2m.zip", "*.d2m.zip", true},
        {"0100.d2m.zip.bak", "*.d2m.zip", false},
        {"0100.d2m", "*.d2m.zip", false},
        {"a.d2m.d2m.zip", "*.d2m.zip", true},  // needs the '*' to backtrack
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"anything", "*", true},
        {"", "*", true},
        {"x", "", false},
        {"abc", "a**c", true},
        {"abcd", "*b*d", true},
        {"abce", "*b*d", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

// Hidden files are listed, and "0003.d2m" is not. Where names differ only in case, "B.d2m.zip"
// comes before "b.D2m.zip". A directory, and a link to one, carry '/'. A dangling link is still
// listed, but as a non-directory.
TEST_F(DirectoryTest, ListsMatchesInCaseInsensitiveOrder)
{
    Touch("0100.d2m.zip");
    Touch("0001.D2M.ZIP");
    Touch("0002.d2m.zip");
    Touch(".hidden.d2m.zip");
    Touch("0003.d2m");
    Touch("b.D2m.zip");
    Touch("B.d2m.zip");
    Touch("a.d2m.zip");
    MakeDir("0050.d2m.zip");
    fs::create_symlink(root_ + "0050.d2m.zip", root_ + "link.d2m.zip");
    fs::create_symlink(root_ + "nowhere", root_ + "dangling.d2m.zip");

    const std::vector<std::string> expected = {
        ".hidden.d2m.zip", "0001.D2M.ZIP", "0002.d2m.zip", "0050.d2m.zip/", "0100.d2m.zip",
        "a.d2m.zip", "B.d2m.zip", "b.D2m.zip", "dangling.d2m.zip", "link.d2m.zip/",
    };
    EXPECT_EQ(Names(ListDirectory(root_, "*.d2m.zip")), expected);
    // The folder may be given without its trailing '/'.
    EXPECT_EQ(Names(ListDirectory(root_.substr(0, root_.size() - 1), "*.D2M.zip")), expected);
}

// A missing path and a regular file both give an empty list rather than an error, with or without
// a trailing '/'.
TEST_F(DirectoryTest, MissingOrUnreadableFolderListsNothing)
{
    EXPECT_TRUE(ListDirectory(root_ + "missing/", "*").empty());
    Touch("file");
    EXPECT_TRUE(ListDirectory(root_ + "file/", "*").empty());
    EXPECT_TRUE(ListDirectory(root_ + "file", "*").empty());
}

TEST_F(DirectoryTest, EmptyFolderMeansTheCurrentFolder)
{
    Touch("Here.txt");
    // The working folder is restored before any expectation, so later tests run where they began.
    const std::string saved = fs::current_path();
    fs::current_path(root_);
    const auto names = Names(ListDirectory("", "*.TXT"));
    // No "Map" exists here, so the result is the asked name plus '/', taken relative to the
    // current folder.
    const std::string sub = FindSubfolder("", "Map");
    fs::current_path(saved);
    EXPECT_EQ(names, std::vector<std::string>{"Here.txt"});
    EXPECT_EQ(sub, "Map/");
}

TEST_F(DirectoryTest, FindSubfolderIgnoresCase)
{
    // The file "tex" is skipped. Of the two directories matching "tex", the expectation is "TEX/".
    // A name with no match comes back as given, with '/' added, and a bare folder gets its '/'
    // too.
    Touch("tex");  // a file with the name does not count
    MakeDir("TEX");
    MakeDir("Tex");
    MakeDir("map");
    EXPECT_EQ(FindSubfolder(root_, "tex"), root_ + "TEX/");
    EXPECT_EQ(FindSubfolder(root_, "Map"), root_ + "map/");
    EXPECT_EQ(FindSubfolder(root_, "Sound"), root_ + "Sound/");
    const std::string bare = root_.substr(0, root_.size() - 1);
    EXPECT_EQ(FindSubfolder(bare, "MAP"), root_ + "map/");
    EXPECT_EQ(FindSubfolder(bare, "Sound"), root_ + "Sound/");
}

TEST_F(DirectoryTest, FileAndDirectoryExist)
{
    Touch("Orlavane.dat");
    MakeDir("Map");
    fs::create_symlink(root_ + "Orlavane.dat", root_ + "link.dat");
    fs::create_symlink(root_ + "Map", root_ + "link.dir");
    fs::create_symlink(root_ + "nowhere", root_ + "dangling");

    // FileExists follows links to regular files only. It is false for directories, dangling links,
    // names differing in case and the empty path. DirectoryExists follows links and accepts a
    // trailing '/'.
    EXPECT_TRUE(FileExists(root_ + "Orlavane.dat"));
    EXPECT_TRUE(FileExists(root_ + "link.dat"));
    EXPECT_FALSE(FileExists(root_ + "Map"));
    EXPECT_FALSE(FileExists(root_ + "link.dir"));
    EXPECT_FALSE(FileExists(root_ + "dangling"));
    EXPECT_FALSE(FileExists(root_ + "orlavane.dat"));  // exact name only
    EXPECT_FALSE(FileExists(""));

    EXPECT_TRUE(DirectoryExists(root_));
    EXPECT_TRUE(DirectoryExists(root_ + "Map"));
    EXPECT_TRUE(DirectoryExists(root_ + "Map/"));
    EXPECT_TRUE(DirectoryExists(root_ + "link.dir"));
    EXPECT_FALSE(DirectoryExists(root_ + "Orlavane.dat"));
    EXPECT_FALSE(DirectoryExists(root_ + "missing"));
    EXPECT_FALSE(DirectoryExists(""));
}

}  // namespace
}  // namespace pellomir
