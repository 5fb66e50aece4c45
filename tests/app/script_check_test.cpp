// The script checker on the sample game: what it finds on each kind of line and where, that a
// line checked on its own finds what it finds within its script, and that `check` and
// `storyboard` report the same findings for every line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "SampleGameSuite.h"
#include "TempFolder.h"
#include "app/cli/CheckCommand.h"
#include "app/cli/StoryboardCommand.h"
#include "app/scene/ControlPictures.h"
#include "app/scene/DialogueTextFit.h"
#include "app/scene/ScriptCheck.h"
#include "app/scene/ScriptDocument.h"
#include "formats/D2m.h"
#include "formats/D2mGeometry.h"
#include "platform/Cp932.h"
#include "platform/Stream.h"
#include "scenario/Scenario.h"

namespace pellomir {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

constexpr auto E = FindingSeverity::Error;
constexpr auto W = FindingSeverity::Warning;

// A finding as the tests state it: the message's beginning is enough.
struct Expected {
    FindingSeverity severity;
    int64_t column;
    std::string message;
};

std::string Describe(const LineCheck& check)
{
    std::string text;
    for (const ScriptFinding& f : check.findings)
        text += (f.severity == E ? "error " : "warning ") + std::to_string(f.column) + ": " + f.message + "\n";
    return text.empty() ? "(nothing)" : text;
}

void ExpectFindings(const LineCheck& check, const std::vector<Expected>& expected, const std::string& context)
{
    ASSERT_EQ(check.findings.size(), expected.size()) << context << "\n" << Describe(check);
    for (size_t i = 0; i < expected.size(); ++i) {
        const ScriptFinding& got = check.findings[i];
        EXPECT_EQ(got.severity, expected[i].severity) << context;
        EXPECT_EQ(got.column, expected[i].column) << context << "\n" << Describe(check);
        EXPECT_EQ(got.message.substr(0, expected[i].message.size()), expected[i].message) << context;
    }
}

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

class ScriptCheckTest : public testing::SampleGameSuite {
protected:
    ScriptCheckTest() : scenario_(Game(), ""), maps_(Game(), kScriptKeptMaps) {}

    LineCheck CheckLine(const std::string& bytes, ScriptEncoding encoding = ScriptEncoding::Utf8)
    {
        return checker_.CheckBytes(7, bytes, encoding);
    }

    Scenario scenario_;
    SceneMaps maps_;
    ScriptChecker checker_{maps_, scenario_, MeasureDialogueTextFit};
};

TEST_F(ScriptCheckTest, FindsWhatEachLineHoldsAndWhere)
{
    const std::string longText = "1</n>2</n>3</n>4</n>5</n>6</n>7";
    const struct {
        std::string line;
        std::vector<Expected> findings;
    } cases[] = {
        // Lines that give their scene, and lines skipped as they should be.
        {"bg,100,4800,1920", {}},
        {"0,0,フェロ,やっと着いた。", {}},
        {"16,83,漁師,川の水がこのところ濁っておる。", {}},
        {"bgm,3", {}},
        {"; 背景の行は bg,マップ番号,X,Y、台詞の行は キャラ番号,画像番号,名前,本文", {}},
        {"＃ 第一幕　川辺の村", {}},
        {"", {}},
        // Errors: what stops the storyboard drawing the line, at the field to blame.
        {"Bg,100,1,2", {{E, 1, "the background command must read bg,MAP,X,Y: Bg,100,1,2"}}},
        {"  bg,100,1", {{E, 3, "the background command must read bg,MAP,X,Y"}}},
        {"bg,100,x,2", {{E, 8, "'x' is not a valid integer value"}}},
        {"bg,１００,1,2", {{E, 4, "'１００' is not a valid integer value"}}},
        {"bg,555,1,2", {{E, 4, "no map numbered 555 is listed"}}},
        {"0,0,A", {{E, 1, "the dialogue command must read CHARA,IMAGE,NAME,TEXT"}}},
        {"0,$zz,A,B", {{E, 3, "'$zz' is not a valid integer value"}}},
        {"5,0,A,B", {{E, 1, "character number 5 is not one of"}}},
        {"0,999,A,B", {{E, 3, "image 999 is not in "}}},
        {"16,99999,A,B", {{E, 4, "NPC id 99999 is not in the NPC table"}}},
        {"\t0,0,A,B\x82", {{E, 9, "the line is not valid UTF-8"}}},  // a blank before: columns count it
        {"0,0,A,\xFF""B", {{E, 7, "the line is not valid UTF-8"}}},
        {std::string("0,0,A,B\0C", 9), {{E, 8, "the line holds a NUL byte"}}},
        // Warnings: what the game shows otherwise than written.
        {"0,0,A,B😀", {{W, 8, "the text holds “😀” (U+1F600), which Shift-JIS cannot hold"}}},
        {"0,0,A😀,B", {{W, 6, "the name holds “😀” (U+1F600)"}}},
        {"0,0,A\u202E,B", {{W, 6, "the name holds U+202E, which"}}},
        {"0,0,A," + longText, {{W, 7, "the dialogue window does not show all of the text: 7 lines, the 5th cut off, 2 not shown"}}},
        {"0,0,A,1</n>2</n>3</n>4</n>5", {{W, 7, "the dialogue window does not show all of the text: 5 lines, the 5th cut off"}}},
        {"0,0,A,1</n>2</n>3</n>4", {}},
        {"bg 100,1,2", {{W, 3, "the line looks like a background command but is skipped"}}},
        {"BG100,1,2", {{W, 3, "the line looks like a background command but is skipped"}}},
        {"bg　100,1,2", {{W, 3, "the line looks like a background command"}}},
        {"bg，100，1，2", {{W, 3, "the line looks like a background command but is skipped: “，” is full-width"}}},
        {"ｂｇ,100,1,2", {{W, 1, "the line looks like a background command but is skipped: “ｂ” is full-width"}}},
        {"１,2,名前,テキスト", {{W, 1, "the line looks like a dialogue command but is skipped: “１” is full-width"}}},
        {"1，2，名前，テキスト", {{W, 2, "the line looks like a dialogue command but is skipped: “，” is full-width"}}},
        // An error and warnings on one line: the error first, then the warnings in line order.
        {"5,0,A😀," + longText + "😀",
         {{E, 1, "character number 5"}, {W, 6, "the name holds"}, {W, 11, "the dialogue window"}, {W, 42, "the text holds"}}},
    };
    for (const auto& c : cases) ExpectFindings(CheckLine(c.line), c.findings, c.line);

    // The sample game keeps map 130 unpacked: it is not listed, and the message says why.
    const LineCheck unpacked = CheckLine("bg,130,1,2");
    ASSERT_EQ(unpacked.findings.size(), 1u) << Describe(unpacked);
    EXPECT_TRUE(unpacked.findings[0].message.starts_with("no map numbered 130 is listed in ")) << Describe(unpacked);
    EXPECT_TRUE(unpacked.findings[0].message.ends_with("; Map/0130.d2m is there, but only packed maps (.d2m.zip) are read"))
        << Describe(unpacked);
    EXPECT_TRUE(CheckLine("bg,555,1,2").findings[0].message.ends_with("/Map/")) << "no other reason for a map that is not there";
}

TEST_F(ScriptCheckTest, ColumnsCountTheBytesTheFileHolds)
{
    // Shift-JIS: two bytes a character; no name or text can hold what Shift-JIS cannot.
    ExpectFindings(CheckLine(Utf8ToCp932("0,0,名前,1</n>2</n>3</n>4</n>5"), ScriptEncoding::ShiftJis),
                   {{W, 10, "the dialogue window"}}, "Shift-JIS text");
    ExpectFindings(CheckLine(Utf8ToCp932("１，2，名前，テキスト"), ScriptEncoding::ShiftJis),
                   {{W, 1, "the line looks like a dialogue command but is skipped: “１”"}}, "Shift-JIS full-width");
    ExpectFindings(CheckLine(Utf8ToCp932("0,0,名前,") + "\x82", ScriptEncoding::ShiftJis),
                   {{E, 10, "the line is not valid Shift-JIS"}}, "Shift-JIS lead byte at the end");

    // A whole script: a byte-order mark is not part of the first line, a CR before the LF is not
    // part of any, and a line checked alone finds what it found within the script.
    const std::string script = "\xEF\xBB\xBF" "0,0,A,B😀\r\nbg 100,1,2\r\n  0,0,A,B😀";
    MemoryStream stream;
    stream.Write(script.data(), script.size());
    stream.SetPosition(0);
    std::vector<std::pair<int64_t, int64_t>> columns;
    const ScriptEncoding encoding = checker_.CheckScript(stream, ScriptEncoding::Detect, [&](const ScriptLine& line, const LineCheck& check) {
        ASSERT_EQ(check.findings.size(), 1u) << line.number;
        columns.emplace_back(line.number, check.findings[0].column);
    });
    EXPECT_EQ(encoding, ScriptEncoding::Utf8);
    EXPECT_EQ(columns, (std::vector<std::pair<int64_t, int64_t>>{{1, 8}, {2, 3}, {3, 10}}));
    EXPECT_EQ(CheckLine("  0,0,A,B😀").findings.at(0).column, 10);
}

TEST_F(ScriptCheckTest, ALineAloneReadsAsALaterLineOfItsScript)
{
    // Bytes that would be a byte-order mark at a script's start are the line's own in its middle:
    // the line is no command.
    EXPECT_TRUE(CheckLine("0,0,A,B").dialogue.has_value());
    EXPECT_FALSE(CheckLine("\xEF\xBB\xBF" "0,0,A,B").dialogue.has_value());
    // What the lines above decided is kept: in a Shift-JIS script these bytes are a name.
    EXPECT_TRUE(CheckLine(Utf8ToCp932("0,0,名前,本文"), ScriptEncoding::ShiftJis).findings.empty());
    ExpectFindings(CheckLine(Utf8ToCp932("0,0,名前,本文"), ScriptEncoding::Utf8), {{E, 5, "the line is not valid UTF-8"}},
                   "Shift-JIS bytes in a UTF-8 script");
}

TEST_F(ScriptCheckTest, TheDialogueFrameMustLoad)
{
    // A game whose frame archive is damaged: every dialogue line fails, the whole line to blame.
    TempFolder copy("pellomir-check-game");
    fs::copy(Game(), copy.Path(), fs::copy_options::recursive);
    std::ofstream(copy.Path() + "TEX/0382.dtx.zip", std::ios::binary) << "damaged";
    Scenario scenario(copy.Path(), "");
    SceneMaps maps(copy.Path(), 1);
    ScriptChecker checker(maps, scenario, MeasureDialogueTextFit);
    const LineCheck check = checker.CheckBytes(1, " 0,0,A,B", ScriptEncoding::Utf8);
    ASSERT_NE(check.Error(), nullptr);
    EXPECT_EQ(check.Error()->column, 2);
    EXPECT_FALSE(check.dialogue.has_value());
    EXPECT_TRUE(checker.CheckBytes(2, "bg,100,1,2", ScriptEncoding::Utf8).findings.empty());
}

// A line full of NUL bytes checked on its own reads as it read within its script: the script's
// encoding is told already, and the NULs do not make that one line UTF-16.
TEST_F(ScriptCheckTest, ALineAloneIsNoScriptOfItsOwn)
{
    const std::string line("0,0,A,\0B\0C\0D\0E\0F", 16);
    for (const ScriptEncoding encoding : {ScriptEncoding::ShiftJis, ScriptEncoding::Utf8, ScriptEncoding::Detect}) {
        const LineCheck alone = checker_.CheckBytes(2, line, encoding);
        ASSERT_NE(alone.Error(), nullptr);
        EXPECT_EQ(alone.Error()->message, "the line holds a NUL byte");
    }
}

// A line of a script held whole (the script window's) checked on its own finds what the whole
// script's check finds on it: a CR of the line's own before its CR LF stays, in every encoding.
TEST_F(ScriptCheckTest, ALineOfAHeldScriptFindsWhatTheWholeScriptFinds)
{
    const std::string scripts[] = {
        "bg,100,1,2\r\r\n0,0,A,B\r\n0,0,A,B\r\r\nbg,100,1,2\r",
        "\xEF\xBB\xBF" "0,0,A,B\r\n5,0,\xE5\x90\x8D,x\r\r\n",
        std::string("\xFF\xFE" "0\0,\0" "0\0,\0A\0,\0B\0\r\0\r\0\n\0", 22),
    };
    for (const std::string& bytes : scripts) {
        const ScriptDocument document(bytes);
        MemoryStream stream;
        stream.Write(bytes.data(), bytes.size());
        stream.SetPosition(0);
        size_t index = 0;
        checker_.CheckScript(stream, ScriptEncoding::Detect, [&](const ScriptLine& line, const LineCheck& whole) {
            const LineCheck alone = checker_.CheckDocumentLine(document, index++);
            ASSERT_EQ(alone.findings.size(), whole.findings.size()) << "line " << line.number;
            for (size_t i = 0; i < whole.findings.size(); ++i) {
                EXPECT_EQ(alone.findings[i].message, whole.findings[i].message) << "line " << line.number;
                EXPECT_EQ(alone.findings[i].column, whole.findings[i].column) << "line " << line.number;
            }
        });
        EXPECT_EQ(index, document.LineCount());
    }
}

// `check` prints what the storyboard prints, line for line, and the sheet marks the warnings.
TEST_F(ScriptCheckTest, CheckAndStoryboardAgreeOnEveryLine)
{
    TempFolder scratch("pellomir-check");
    const std::string path = scratch.Path() + "script.txt";
    std::ofstream(path, std::ios::binary) << "bg,100,4800,1920\n"
                                             "0,0,フェロ,1</n>2</n>3</n>4</n>5</n>6\n"
                                             "bg 100,1,2\n"
                                             "5,0,A😀,B\n"
                                             "bg,555,1,2\n"
                                             "0,0,A,B\x1b[2J\n"
                                             "1，2，名前，テキスト\n"
                                             "0,0,B,C😀\n";

    std::ostringstream checked;
    const CheckResult result = RunCheck({.script = path, .gameDir = Game(), .executableFolder = ""}, checked);
    EXPECT_EQ(result.lines, 8);
    EXPECT_EQ(result.errors, 2);
    EXPECT_EQ(result.warnings, 5);
    EXPECT_EQ(result.encoding, "UTF-8");
    EXPECT_EQ(checked.str(),
              path + ":2:15: warning: the dialogue window does not show all of the text: 6 lines, the 5th cut off, 1 not shown\n"
              + path + ":3:3: warning: the line looks like a background command but is skipped: a background command reads bg,MAP,X,Y\n"
              + path + ":4:1: error: character number 5 is not one of 0, 1, 2, 3, 7, 8, 9, 10 and 16\n"
              + path + ":4:6: warning: the name holds “😀” (U+1F600), which Shift-JIS cannot hold: the game cannot show it\n"
              + path + ":5:4: error: no map numbered 555 is listed in " + Game() + "Map/\n"
              + path + ":7:2: warning: the line looks like a dialogue command but is skipped: “，” is full-width; write "
                       "the command's digits, commas and bg in ASCII\n"
              + path + ":8:8: warning: the text holds “😀” (U+1F600), which Shift-JIS cannot hold: the game cannot show it\n");

    // The storyboard: the errors in its own SCRIPT:LINE: form, the warnings as `check` gives them.
    std::ostringstream drawn;
    const StoryboardResult storyboard =
        RunStoryboard({.script = path, .gameDir = Game(), .outFolder = scratch.Path() + "out", .workers = 1}, drawn);
    EXPECT_EQ(storyboard.failed, result.errors);
    EXPECT_EQ(storyboard.warnings, result.warnings);
    std::istringstream checkedLines(checked.str()), drawnLines(drawn.str());
    for (std::string a, b; std::getline(checkedLines, a) && std::getline(drawnLines, b);) {
        const size_t error = a.find(" error: ");
        if (error == std::string::npos) EXPECT_EQ(b, a);
        else EXPECT_EQ(b, a.substr(0, a.rfind(':', error - 2)) + ": " + a.substr(error + 8));
    }

    // Each card carries its line's warnings; the skipped look-alikes get cards of their own.
    const std::string sheet = ReadText(scratch.Path() + "out/index.html");
    const auto card = [&](int line) {
        const size_t at = sheet.find("id=\"L" + std::to_string(line) + "\"");
        return at == std::string::npos ? std::string() : sheet.substr(at, sheet.find("</article>", at) - at);
    };
    EXPECT_NE(card(2).find("<b>warning</b>the dialogue window does not show all of the text"), std::string::npos);
    EXPECT_NE(card(3).find("<span class=\"kind\">skipped</span>"), std::string::npos);
    EXPECT_NE(card(3).find("<p class=\"cmd\">bg 100,1,2</p>"), std::string::npos);
    EXPECT_NE(card(4).find("<b>warning</b>the name holds"), std::string::npos);  // on the failed card
    EXPECT_NE(card(7).find("looks like a dialogue command"), std::string::npos);
    EXPECT_EQ(card(6).find("warning"), std::string::npos);
    EXPECT_NE(sheet.find("<span class=\"warn\"><b>5</b> warnings</span>"), std::string::npos);
}

// A view point the editor's bars cannot reach is drawn by render, and refused by the window with
// these words: the checker warns with them, at the coordinate to blame.
TEST_F(ScriptCheckTest, AViewOutsideItsMapIsWarnedAboutInTheWindowsWords)
{
    const std::string range = ", whose view runs from 0,0 to 9600,3840";
    const struct {
        std::string line;
        std::vector<Expected> findings;
    } cases[] = {
        {"bg,100,0,0", {}},
        {"bg,100,9600,3840", {}},
        {"bg,100,9601,3840", {{W, 8, "the view 9601,3840 lies outside the map" + range}}},
        {"bg,100,-1,0", {{W, 8, "the view -1,0 lies outside the map" + range}}},
        {"bg,100,4800,3841", {{W, 13, "the view 4800,3841 lies outside the map" + range}}},
        {" bg,100,9999,-5", {{W, 9, "the view 9999,-5 lies outside the map" + range}}},
    };
    for (const auto& c : cases) {
        const LineCheck check = CheckLine(c.line);
        ExpectFindings(check, c.findings, c.line);
        EXPECT_TRUE(check.background.has_value()) << c.line << ": still drawn";
    }
}

// A word wider than the dialogue window is cut at its right edge: warned about in the words of a
// text the window does not show whole, naming the line; Japanese text breaks and is not.
TEST_F(ScriptCheckTest, AWordWiderThanTheWindowIsWarnedAbout)
{
    const std::string word(120, 'W');
    std::string japanese;
    for (int i = 0; i < 100; ++i) japanese += "川";
    const struct {
        std::string line;
        std::vector<Expected> findings;
    } cases[] = {
        {"0,0,A,Hi " + word, {{W, 7, "the dialogue window does not show all of the text: 2 lines, the 2nd cut at the right"}}},
        {"0,0,A," + word + "</n>1</n>2</n>3</n>4</n>5",
         {{W, 7, "the dialogue window does not show all of the text: 6 lines, the 1st cut at the right, the 5th cut off, "
                 "1 not shown"}}},
        {"0,0,A," + japanese, {}},
        {"0,0,A," + std::string(60, 'x') + " " + std::string(60, 'y'), {}},
    };
    for (const auto& c : cases) ExpectFindings(CheckLine(c.line), c.findings, c.line.substr(0, 30));
}

// A map or an archive mended on disk while a window runs is taken at its next check; an unchanged
// damaged map keeps its message without being read again, and a kept map whose file changed is
// read again.
TEST_F(ScriptCheckTest, FilesMendedOnDiskAreReadAgain)
{
    TempFolder copy("pellomir-check-game");
    fs::copy(Game(), copy.Path(), fs::copy_options::recursive);
    const std::string map = copy.Path() + "Map/0120.d2m.zip";
    const std::string archive = copy.Path() + "TEX/1147.dtx.zip";
    fs::copy_file(map, copy.Path() + "good-map");
    fs::copy_file(archive, copy.Path() + "good-archive");
    std::ofstream(map, std::ios::binary) << "damaged";
    std::ofstream(archive, std::ios::binary) << "damaged";
    Scenario scenario(copy.Path(), "");
    SceneMaps maps(copy.Path(), kScriptKeptMaps);
    ScriptChecker checker(maps, scenario, MeasureDialogueTextFit);
    const auto check = [&](const std::string& line) { return checker.CheckBytes(1, line, ScriptEncoding::Utf8); };

    ASSERT_NE(check("bg,120,1,1").Error(), nullptr);
    ASSERT_NE(check("1,0,Q,x").Error(), nullptr);
    const int64_t loads = maps.Loads();
    EXPECT_EQ(check("bg,120,1,1").Error()->message, check("bg,120,2,2").Error()->message);
    EXPECT_EQ(maps.Loads(), loads);

    fs::copy_file(copy.Path() + "good-map", map, fs::copy_options::overwrite_existing);
    fs::copy_file(copy.Path() + "good-archive", archive, fs::copy_options::overwrite_existing);
    EXPECT_EQ(Describe(check("bg,120,1,1")), "(nothing)");
    EXPECT_EQ(Describe(check("1,0,Q,x")), "(nothing)");
    EXPECT_EQ(maps.Loads(), loads + 1);

    // Map 0120 becomes the larger map 0100: a view that lay outside it now lies inside.
    TD2m larger;
    larger.Open(copy.Path() + "Map/0100.d2m.zip");
    const std::string farCorner = "bg,120," + std::to_string(d2m::ViewRange(larger.Width, larger.Height).x) + ",0";
    ASSERT_EQ(check(farCorner).Warnings(), 1);
    fs::copy_file(copy.Path() + "Map/0100.d2m.zip", map, fs::copy_options::overwrite_existing);
    EXPECT_EQ(Describe(check(farCorner)), "(nothing)");
}

TEST(ControlPicturesTest, ControlCharactersShowAsPictures)
{
    const struct {
        std::string text, shown;
    } cases[] = {
        {"plain\ttab, 日本語", "plain\ttab, 日本語"},
        {"\x1b]0;title\x07", "␛]0;title␇"},
        {std::string("a\0b\r\n\x7f", 6), "a␀b␍␊␡"},
        {"\x1f\x20", "␟ "},
    };
    for (const auto& c : cases) EXPECT_EQ(ShowControlCharacters(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace pellomir
