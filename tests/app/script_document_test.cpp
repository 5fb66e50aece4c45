// A script written back: only the changed line differs, in the script's own encoding, line ends
// and byte-order mark, and the file is replaced whole or not at all.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ErrorOf.h"
#include "TempFolder.h"
#include "app/scene/ScriptDocument.h"

namespace pellomir {
namespace {

using testing::ErrorOf;
using testing::TempFolder;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ScriptDocument, ReplacingALineChangesThatLineOnly)
{
    struct Case {
        const char* name;
        std::string file;
        size_t line;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"Shift-JIS CR LF", "bg,100,1,2\r\n\x83\x65\x83\x58\x83\x67\r\n2,5,A,B\r\nend", 2, "2,5,\xE5\x85\xB5,\xE3\x81\x82",
         "bg,100,1,2\r\n\x83\x65\x83\x58\x83\x67\r\n2,5,\x95\xBA,\x82\xA0\r\nend"},
        {"UTF-8 LF with a byte-order mark", "\xEF\xBB\xBF" "bg,100,1,2\n\xE3\x83\x86\n2,5,A,B\n", 0, "bg,200,3,4",
         "\xEF\xBB\xBF" "bg,200,3,4\n\xE3\x83\x86\n2,5,A,B\n"},
        {"mixed line ends stay", "a\r\nb\nc", 1, "x", "a\r\nx\nc"},
        {"plain ASCII takes Shift-JIS", "a\nb\n", 1, "\xE3\x81\x82", "a\n\x82\xA0\n"},
    };
    for (const Case& c : cases) {
        ScriptDocument document(c.file);
        document.ReplaceLine(c.line, c.text);
        EXPECT_EQ(document.Bytes(), c.expected) << c.name;
        EXPECT_EQ(document.LineText(c.line), c.text) << c.name;
    }
}

TEST(ScriptDocument, ReadsEveryLineWithItsTextAndKeepsTheBytesUnchanged)
{
    const std::string files[] = {"", "\n", "a", "a\r\n\r\n", "\xEF\xBB\xBF", "x\r", "\x82\xA0\n\xFF\xFF\n"};
    for (const std::string& file : files) EXPECT_EQ(ScriptDocument(file).Bytes(), file);

    ScriptDocument sjis("1,2,\x95\xBA,\x82\xA0\r\n\x82");
    EXPECT_EQ(sjis.Encoding(), ScriptEncoding::ShiftJis);
    ASSERT_EQ(sjis.LineCount(), 2u);
    EXPECT_EQ(sjis.LineText(0), "1,2,\xE5\x85\xB5,\xE3\x81\x82");
    EXPECT_EQ(sjis.LineText(1), "\xEF\xBF\xBD");
    // --encoding decides against the bytes.
    EXPECT_EQ(ScriptDocument("\xE3\x81\x82", ScriptEncoding::ShiftJis).Encoding(), ScriptEncoding::ShiftJis);
}

TEST(ScriptDocument, InsertedLinesTakeTheScriptsLineEnds)
{
    ScriptDocument document("a\r\nb");
    document.InsertLineAfter(1, "c");
    document.InsertLineAfter(0, "d");
    EXPECT_EQ(document.Bytes(), "a\r\nd\r\nb\r\nc");
    document.RemoveLine(1);
    EXPECT_EQ(document.Bytes(), "a\r\nb\r\nc");

    ScriptDocument empty("");
    empty.InsertLineAfter(0, "bg,1,2,3");
    EXPECT_EQ(empty.Bytes(), "bg,1,2,3");
    empty.InsertLineAfter(0, "x");
    EXPECT_EQ(empty.Bytes(), "bg,1,2,3\nx");
}

TEST(ScriptDocument, TextTheEncodingCannotHoldIsRefusedAndChangesNothing)
{
    ScriptDocument document("a\r\n\x82\xA0\r\n");
    const std::string before = document.Bytes();
    EXPECT_EQ(ErrorOf([&] { document.ReplaceLine(0, "2,5,A,smile \xF0\x9F\x98\x80"); }),
              "the script is Shift-JIS, which cannot hold the character \xF0\x9F\x98\x80 (U+1F600)");
    EXPECT_EQ(ErrorOf([&] { document.InsertLineAfter(0, "a\nb"); }), "a script line cannot hold a line break");
    EXPECT_EQ(document.Bytes(), before);

    ScriptDocument utf8("\xEF\xBB\xBF" "a\n");
    utf8.ReplaceLine(0, "\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8.Bytes(), "\xEF\xBB\xBF\xF0\x9F\x98\x80\n");
}

TEST(WriteFileAtomically, ReplacesTheFileKeepingItsPermissionsAndLeavesNoTemporaryFile)
{
    TempFolder folder("script_document");
    const std::string path = folder.Path() + "script.txt";
    std::ofstream(path) << "old";
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    WriteFileAtomically(path, "new\r\n");
    EXPECT_EQ(ReadAll(path), "new\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);

    EXPECT_EQ(ErrorOf([&] { WriteFileAtomically(folder.Path() + "no/such/file", "x"); }),
              "cannot write " + folder.Path() + "no/such/file: No such file or directory");
}

}  // namespace
}  // namespace pellomir
