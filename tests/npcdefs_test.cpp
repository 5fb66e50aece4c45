// The NPC table: line reading, field splitting, the built-in table and its replacement file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "platform/Error.h"
#include "platform/StrToInt.h"
#include "scenario/NpcDefs.h"

#include "ScopedEnv.h"
#include "TempFolder.h"

namespace pellomir {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const StringList& list)
{
    std::vector<std::string> lines;
    for (int32_t i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
    return lines;
}

std::vector<std::string> ReadLines(std::string_view text)
{
    return Lines(ReadTextLines({reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
}

using Strings = std::vector<std::string>;

TEST(NpcDefsLines, EndsAndEmptyLines)
{
    struct Case { std::string text; Strings lines; };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc\r\n", {"a", "b", "c"}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},  // a lone CR, then CR LF
        {"a\n\r", {"a", ""}},          // LF CR is two line ends, not one
        {" 1 = x \t\r\n", {" 1 = x \t"}},
        {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
        {std::string("\0a", 2), {}},
        {"\xEF\xBB\xBF" "1=x\r\n", {"\xEF\xBB\xBF" "1=x"}},
        {"\x95\x5C\r\n\x83\x0A", {"\x95\x5C", "\x83"}},  // no line end hides behind a lead byte
    };
    for (const Case& c : cases) EXPECT_EQ(ReadLines(c.text), c.lines) << ::testing::PrintToString(c.text);
}

TEST(NpcDefsFields, Splitting)
{
    struct Case { std::string value; Strings fields; };
    const Case cases[] = {
        {"1134,3,Name", {"1134", "3", "Name"}},
        {"1134,3,Big Bob", {"1134", "3", "Big", "Bob"}},
        {"", {}},
        {" \t\x01\x1F", {}},
        {",", {"", ""}},
        {",,", {"", "", ""}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"a, ", {"a"}},  // the comma is not the last byte, so no empty field follows
        {" 1134 ,\t3 ,  Name  ", {"1134", "3", "Name"}},
        {"\x01" "a\x1F" "b\x7F" "c", {"a", "b\x7F" "c"}},
        {"x\"y,z", {"x\"y", "z"}},
        {"1,2,\"Big Bob\"", {"1", "2", "Big Bob"}},
        {"1,2,\"a, b\"\"c\"\"\",d", {"1", "2", "a, b\"c\"", "d"}},
        {"\"\",x", {"", "x"}},
        {"\"\"\"\"", {"\""}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"\"ab\" ,cd", {"ab", "cd"}},
        {"1,2,\"Big Bob", {"1", "2", "Big Bob"}},  // unclosed: runs to the end
        {"\"a\"\"", {"a\""}},
        {"\"", {""}},
        // Double-byte names: trail bytes 0x5C, 0x40 and 0x7C are kept inside the field.
        {"1,2,\x95\x5C\x83\x40\x83\x7C", {"1", "2", "\x95\x5C\x83\x40\x83\x7C"}},
        // A lead byte takes the next byte along even when that byte would end a field.
        {"A\x81,B,C", {"A\x81,B", "C"}},
        {"A\x81 B C", {"A\x81 B", "C"}},
        {"ab\x81", {"ab\x81"}},
        // Half-width katakana are single bytes: a space after one still ends the field.
        {"\xB1 \xB2", {"\xB1", "\xB2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(SplitNpcFields(c.value)), c.fields) << ::testing::PrintToString(c.value);
}

TEST(NpcDefsFields, MissingFieldIsTheListIndexError)
{
    const StringList fields = SplitNpcFields("1134");
    EXPECT_EQ(fields.Strings(0), "1134");
    try {
        fields.Strings(1);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "リストのインデックスが範囲を超えています (1)");
    }
}

// The shipped stand-in for the game's table keeps the game table's shape, so that everything
// sized or tested against the real table behaves the same.
TEST(NpcDefsBuiltin, HasTheShapeOfTheGameTable)
{
    const StringList table = BuiltinNpcDefs();
    ASSERT_EQ(table.Count(), 155);

    int32_t previousId = 0;
    size_t bytes = 0;
    std::map<int32_t, int> linesPerArchive;
    std::set<std::pair<int32_t, int32_t>> portraits;
    for (int32_t i = 0; i < table.Count(); ++i) {
        const std::string& line = table.Strings(i);
        bytes += line.size() + 2;
        int32_t id = 0;
        ASSERT_TRUE(TryStrToInt(table.Names(i), id)) << line;
        EXPECT_EQ(table.Names(i), std::to_string(id)) << line;
        EXPECT_GT(id, previousId) << line;
        EXPECT_NE(id, 2);
        previousId = id;

        const StringList fields = SplitNpcFields(table.ValueFromIndex(i));
        ASSERT_EQ(fields.Count(), 3) << line;
        EXPECT_EQ(table.ValueFromIndex(i), fields.Strings(0) + "," + fields.Strings(1) + "," + fields.Strings(2));
        const int32_t archive = StrToInt(fields.Strings(0));
        const int32_t image = StrToInt(fields.Strings(1));
        EXPECT_TRUE(image >= 0 && image <= 24) << line;
        ++linesPerArchive[archive];
        portraits.insert({archive, image});

        const std::string name = fields.Strings(2);
        ASSERT_FALSE(name.empty()) << line;
        EXPECT_EQ(Cp932ToUtf8(name).find("\xEF\xBF\xBD"), std::string::npos) << line;  // no U+FFFD
        for (char c : name) EXPECT_TRUE(static_cast<uint8_t>(c) > 32 && c != '"' && c != ',') << line;
    }
    EXPECT_EQ(table.Names(0), "1");
    EXPECT_EQ(previousId, 497);
    EXPECT_EQ(bytes, 3532u);
    const std::map<int32_t, int> expected = {{1134, 26}, {1164, 4},  {1458, 24}, {1512, 28},
                                              {1578, 23}, {1667, 23}, {1692, 22}, {1715, 5}};
    EXPECT_EQ(linesPerArchive, expected);
    EXPECT_EQ(portraits.size(), 147u);
}

class NpcDefsFile : public ::testing::Test {
protected:
    void Write(const std::string& bytes) { std::ofstream(folder_ + "npcdef.txt", std::ios::binary) << bytes; }

    testing::TempFolder temp_{"pellomir_npcdef"};
    std::string folder_ = temp_.Path();
    // No table of the user's running the tests takes part.
    testing::ScopedEnv config_{"XDG_CONFIG_HOME", temp_.Path() + "config"};
};

// Beside the program first, then the user's configuration folder, then the system's: the first
// file found is the table.
TEST_F(NpcDefsFile, TheUsersAndTheSystemsTablesComeAfterTheOneBesideTheProgram)
{
    const std::string etc = "/etc/pellomir/npcdef.txt";
    const std::string user = folder_ + "config/pellomir/npcdef.txt";
    EXPECT_EQ(NpcDefsFiles(folder_), (Strings{folder_ + "npcdef.txt", user, etc}));
    {
        const testing::ScopedEnv unset("XDG_CONFIG_HOME", std::nullopt);
        const testing::ScopedEnv home("HOME", "/home/writer");
        EXPECT_EQ(NpcDefsFiles("/usr/bin/"), (Strings{"/usr/bin/npcdef.txt", "/home/writer/.config/pellomir/npcdef.txt", etc}));
        const testing::ScopedEnv relative("XDG_CONFIG_HOME", "config");  // not absolute: not used
        EXPECT_EQ(NpcDefsFiles("/usr/bin/")[1], "/home/writer/.config/pellomir/npcdef.txt");
    }

    fs::create_directories(folder_ + "config/pellomir");
    std::ofstream(user, std::ios::binary) << "1=1134,0,user\r\n";
    EXPECT_EQ(Lines(LoadNpcDefs(folder_)), Strings{"1=1134,0,user"});
    Write("2=1134,0,beside\r\n");
    EXPECT_EQ(Lines(LoadNpcDefs(folder_)), Strings{"2=1134,0,beside"});
    EXPECT_EQ(Lines(LoadNpcDefsFrom({folder_ + "missing", folder_ + "config", user})), Strings{"1=1134,0,user"});
    EXPECT_EQ(LoadNpcDefsFrom({folder_ + "missing"}).Count(), BuiltinNpcDefs().Count());
}

TEST_F(NpcDefsFile, ReplacesTheBuiltinTableWholly)
{
    Write("7=1512,12,Name\r\n\r\n" "\xEF\xBB\xBF");
    EXPECT_EQ(Lines(LoadNpcDefs(folder_)), (Strings{"7=1512,12,Name", "", "\xEF\xBB\xBF"}));

    Write("");
    EXPECT_EQ(LoadNpcDefs(folder_).Count(), 0);
}

TEST_F(NpcDefsFile, OnlyARegularFileReplacesIt)
{
    const int32_t builtinLines = BuiltinNpcDefs().Count();
    EXPECT_EQ(LoadNpcDefs(folder_).Count(), builtinLines);   // no file
    EXPECT_EQ(LoadNpcDefs("").Count(), builtinLines);        // no folder: no look in the current one
    fs::create_directory(folder_ + "npcdef.txt");
    EXPECT_EQ(LoadNpcDefs(folder_).Count(), builtinLines);
}

TEST_F(NpcDefsFile, UnreadableFileIsAnError)
{
    Write("1=1134,0,x\r\n");
    // Someone writing the file holds it exclusively; a reader that shares only reading must fail.
    const int fd = ::open((folder_ + "npcdef.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    try {
        LoadNpcDefs(folder_);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "ファイル " + folder_ + "npcdef.txt は開けません");
    }
    ::close(fd);
    EXPECT_EQ(LoadNpcDefs(folder_).Count(), 1);
}

}  // namespace
}  // namespace pellomir
