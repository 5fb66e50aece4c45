// `pellomir storyboard` on the sample game: which lines make scenes, what the pictures and the
// contact sheet hold, per-line failures, and the run-level errors that leave nothing behind.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "GuiApplication.h"
#include "SampleGameSuite.h"
#include "StandardInputFrom.h"
#include "TempFolder.h"
#include "app/scene/Commands.h"
#include "formats/D2m.h"
#include "app/cli/ContactSheet.h"
#include "app/scene/PreviewPicture.h"
#include "app/cli/RenderCommand.h"
#include "app/scene/SceneInputs.h"
#include "app/cli/StoryboardCommand.h"
#include "platform/Cp932.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/Surface16.h"
#include "platform/Utf16.h"
#include "sample/PackedWriter.h"
#include "ErrorOf.h"

namespace pellomir {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// One entry of the sheet, in the order the sheet has them.
struct SheetEntry {
    bool failed = false;
    int64_t line = 0;
    std::string picture;               // scenes: the img src
    std::vector<std::string> written;  // scenes: the commands as written (dialogue first); failures: the line
    std::string message;               // failures
    std::string html;
};

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::string Unescape(std::string text)
{
    for (const auto& [from, to] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}})
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
            text.replace(at, std::strlen(from), to);
    return text;
}

// The text between `open` and the next `close` at or after `from`, moving `from` past it; empty
// when there is none.
std::string Between(const std::string& text, const std::string& open, const std::string& close, size_t& from)
{
    const size_t start = text.find(open, from);
    if (start == std::string::npos) return from = std::string::npos, "";
    const size_t end = text.find(close, start + open.size());
    if (end == std::string::npos) return from = std::string::npos, "";
    from = end + close.size();
    return text.substr(start + open.size(), end - start - open.size());
}

std::vector<SheetEntry> ParseSheet(const std::string& html)
{
    std::vector<SheetEntry> entries;
    for (size_t at = html.find("<article class=\""); at != std::string::npos; at = html.find("<article class=\"", at)) {
        const size_t end = html.find("</article>", at);
        if (end == std::string::npos) break;
        const std::string article = html.substr(at, end - at);
        at = end;
        SheetEntry entry;
        entry.failed = article.rfind("<article class=\"failed\"", 0) == 0;
        size_t from = 0;
        const std::string id = Between(article, "id=\"L", "\"", from);
        from = 0;
        EXPECT_EQ(Between(article, "data-line=\"", "\"", from), id);
        entry.line = std::stoll(id);
        entry.html = article;
        from = 0;
        if (entry.failed) {
            entry.message = Unescape(Between(article, "<p class=\"message\">", "</p>", from));
            entry.written.push_back(Unescape(Between(article, "<p class=\"cmd\">", "</p>", from)));
        } else {
            entry.picture = Between(article, "<img src=\"", "\"", from);
            for (from = 0; from != std::string::npos;) {
                const std::string written = Between(article, "<span class=\"written\">", "</span>", from);
                if (from != std::string::npos) entry.written.push_back(Unescape(written));
            }
        }
        entries.push_back(entry);
    }
    return entries;
}

QImage ReadPicture(const fs::path& path)
{
    return QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB16);
}

class StoryboardTest : public testing::SampleGameSuite {
protected:
    struct Run {
        StoryboardResult result;
        std::string messages;
        std::vector<SheetEntry> sheet;
    };

    // Runs the storyboard of `script` (bytes) into out_, on the sample game unless told otherwise.
    Run Storyboard(const std::string& script, const std::string& gameDir = "")
    {
        const std::string path = scratch_.Path() + "script.txt";
        std::ofstream(path, std::ios::binary) << script;
        return StoryboardOf(path, gameDir);
    }

    Run StoryboardOf(const std::string& scriptPath, const std::string& gameDir = "")
    {
        std::ostringstream messages;
        Run run;
        run.result = RunStoryboard({.script = scriptPath, .gameDir = gameDir.empty() ? sample_->Path() : gameDir,
                                    .outFolder = Out(), .workers = 2},
                                   messages);
        run.messages = messages.str();
        run.sheet = ParseSheet(ReadText(Out() + "index.html"));
        return run;
    }

    std::string Out() const { return scratch_.Path() + "out/"; }

    TempFolder scratch_{"pellomir-storyboard"};
};

TEST_F(StoryboardTest, SampleScriptDrawsEveryScene)
{
    const std::string script = sample_->Path() + "script.txt";
    const Run run = StoryboardOf(script);
    EXPECT_EQ(run.result.scenes, 18);
    EXPECT_EQ(run.result.skipped, 15);
    EXPECT_EQ(run.result.failed, 0);
    EXPECT_EQ(run.result.encoding, "Shift-JIS");
    EXPECT_EQ(run.messages, "");

    // The script's own lines, decoded apart from the reader, are what the sheet shows.
    std::vector<std::string> lines;
    std::istringstream text(Cp932ToUtf8(ReadText(script)));
    for (std::string line; std::getline(text, line);) lines.push_back(line.substr(0, line.find('\r')));
    const auto at = [&](int64_t line) { return lines.at(static_cast<size_t>(line - 1)); };

    // Each dialogue line, and the one background line that another background line follows.
    const std::vector<int64_t> sceneLines = {8, 9, 10, 12, 13, 14, 16, 17, 23, 24, 25, 28, 29, 32, 35, 36, 37, 39};
    ASSERT_EQ(run.sheet.size(), sceneLines.size());
    for (size_t i = 0; i < sceneLines.size(); ++i) {
        const SheetEntry& entry = run.sheet[i];
        const int64_t line = sceneLines[i];
        EXPECT_FALSE(entry.failed);
        EXPECT_EQ(entry.line, line);
        EXPECT_EQ(entry.picture, Format("L%05d.png", static_cast<int>(line)));
        EXPECT_TRUE(fs::is_regular_file(Out() + entry.picture)) << entry.picture;
        ASSERT_FALSE(entry.written.empty());
        EXPECT_EQ(entry.written.front(), at(line)) << line;
        if (entry.written.size() == 2) {
            EXPECT_EQ(entry.written[1].rfind("bg,", 0), 0u) << line;
        }
    }
    EXPECT_EQ(run.sheet[13].written, std::vector<std::string>{"bg,900,14000,5000"});  // a scene of its own
    EXPECT_EQ(run.sheet[14].written, (std::vector<std::string>{at(35), "bg,900,16000,8200"}));

    // The commands travel in the picture; Japanese ones as UTF-8.
    const QImage npc(QString::fromStdString(Out() + "L00010.png"));
    EXPECT_EQ(npc.text(kBackgroundKey).toStdString(), "bg,100,4800,1920");
    EXPECT_EQ(npc.text(kDialogueKey).toStdString(), "16,1,村人,旅の方ですか？</n>宿なら広場の向こうですよ。");
    const QImage alone(QString::fromStdString(Out() + "L00032.png"));
    EXPECT_EQ(alone.text(kBackgroundKey).toStdString(), "bg,900,14000,5000");
    EXPECT_FALSE(alone.textKeys().contains(kDialogueKey));

    // Drawn exactly as `render` draws the same commands.
    struct Same {
        const char* picture;
        std::optional<std::string> bg, dialogue;
    } same[] = {
        {"L00010.png", "bg,100,4800,1920", at(10)},
        {"L00032.png", "bg,900,14000,5000", std::nullopt},
        {"L00028.png", "bg,120,3400,1200", at(28)},
    };
    for (const Same& s : same) {
        const std::string rendered = scratch_.Path() + "render.png";
        std::ostringstream printed;
        RunRender({.gameDir = sample_->Path(), .bg = s.bg, .dialogue = s.dialogue, .out = rendered}, printed);
        EXPECT_TRUE(ReadPicture(rendered) == ReadPicture(Out() + s.picture)) << s.picture;
    }
}

TEST_F(StoryboardTest, ScenesFollowTheBackgroundRules)
{
    const Run run = Storyboard(
        "2,0,A,before any background\n"   // 1  a scene on black
        "bg,100,4800,1920\n"              // 2  used by 3
        "2,1,B,\"over the village\"\n"    // 3
        "bg,120,2200,900\n"               // 4  another background follows: a scene of its own
        "bg,900,14000,5000\n"             // 5  only a failed dialogue follows: a scene of its own
        "5,0,C,no such character\n"       // 6  failed
        "2,2,D,still_on_900\n"            // 7  over 5
        "bg,4242,1,2\n"                   // 8  failed
        "2,3,E,on black\n"                // 9  no background: 8 failed
        "wait,30\n"                       // 10 skipped
        "bg,100,100,100\n");              // 11 the end follows: a scene of its own
    struct Expected {
        int64_t line;
        bool failed;
        std::vector<std::string> written;
    } expected[] = {
        {1, false, {"2,0,A,before any background"}},
        {3, false, {"2,1,B,\"over the village\"", "bg,100,4800,1920"}},
        {4, false, {"bg,120,2200,900"}},
        {5, false, {"bg,900,14000,5000"}},
        {6, true, {"5,0,C,no such character"}},
        {7, false, {"2,2,D,still_on_900", "bg,900,14000,5000"}},
        {8, true, {"bg,4242,1,2"}},
        {9, false, {"2,3,E,on black"}},
        {11, false, {"bg,100,100,100"}},
    };
    ASSERT_EQ(run.sheet.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(run.sheet[i].line, expected[i].line);
        EXPECT_EQ(run.sheet[i].failed, expected[i].failed) << expected[i].line;
        EXPECT_EQ(run.sheet[i].written, expected[i].written) << expected[i].line;
    }
    EXPECT_EQ(run.result.scenes, 7);
    EXPECT_EQ(run.result.skipped, 1);
    EXPECT_EQ(run.result.failed, 2);
    EXPECT_NE(run.sheet[7].html.find("no background: <a href=\"#L8\">L8</a> failed"), std::string::npos);

    // The text chunks name only what the scene has.
    struct Keys {
        const char* picture;
        bool background, dialogue;
    } keys[] = {{"L00001.png", false, true}, {"L00003.png", true, true}, {"L00004.png", true, false}, {"L00009.png", false, true}};
    for (const Keys& k : keys) {
        const QImage image(QString::fromStdString(Out() + k.picture));
        EXPECT_EQ(image.textKeys().contains(kBackgroundKey), k.background) << k.picture;
        EXPECT_EQ(image.textKeys().contains(kDialogueKey), k.dialogue) << k.picture;
    }
    const QImage black(QString::fromStdString(Out() + "L00009.png"));
    EXPECT_EQ(black.pixel(400, 100), qRgb(0, 0, 0));
}

TEST_F(StoryboardTest, FailedLinesAreReportedAndTheRunGoesOn)
{
    // A copy of the game with one map and one portrait archive damaged.
    const std::string game = scratch_.Path() + "game/";
    fs::copy(sample_->Path(), game, fs::copy_options::recursive);
    const std::string garbage = "not a packed file";
    std::ofstream(game + "Map/0120.d2m.zip", std::ios::binary) << garbage;
    std::ofstream(game + "TEX/1147.dtx.zip", std::ios::binary) << garbage;

    const std::string longText(kMaxScriptLineBytes, 'x');
    const Run run = Storyboard(
        "bg,120,1,1\n"                                 // 1 damaged map
        "bg,120,2,2\n"                                 // 2 the same map, the same message
        "1,0,Q,damaged archive\n"                      // 3
        "2,0,D,fine\n"                                 // 4 a scene
        "bg,100,99999999999,1\n"                       // 5
        "2,2147483647,A,B\n"                           // 6
        "16,-2147483648,A,B\n"                         // 7
        "bg,100,2147483647,-2147483648\n"              // 8 a scene: far outside the map, black
        + std::string("2,0,A,B\0C\n", 10)              // 9
        + "2,0,A," + longText + "\n"                   // 10
        + "2,0,A,\xFF\n"                               // 11
        + "bg ,100,1,1\n",                             // 12
        game);
    std::vector<int64_t> failedLines;
    for (const SheetEntry& entry : run.sheet)
        if (entry.failed) failedLines.push_back(entry.line);
    EXPECT_EQ(failedLines, (std::vector<int64_t>{1, 2, 3, 5, 6, 7, 9, 10, 11, 12}));
    EXPECT_EQ(run.result.failed, 10);
    EXPECT_EQ(run.result.scenes, 2);
    EXPECT_TRUE(fs::exists(Out() + "L00004.png"));
    EXPECT_TRUE(fs::exists(Out() + "L00008.png"));

    // One stderr line per failure, SCRIPT:LINE: message, the same message in the sheet; the scene
    // outside its map is drawn with a warning.
    const std::string prefix = scratch_.Path() + "script.txt:";
    std::istringstream messages(run.messages);
    std::vector<std::string> reported;
    std::vector<std::string> warned;
    for (std::string line; std::getline(messages, line);)
        (line.find(": warning: ") != std::string::npos ? warned : reported).push_back(line);
    EXPECT_EQ(warned, std::vector<std::string>{prefix + "8:8: warning: the view 2147483647,-2147483648 lies outside "
                                                        "the map, whose view runs from 0,0 to 9600,3840"});
    ASSERT_EQ(reported.size(), failedLines.size()) << run.messages;
    for (size_t i = 0; i < reported.size(); ++i) {
        EXPECT_EQ(reported[i].rfind(prefix + std::to_string(failedLines[i]) + ": ", 0), 0u) << reported[i];
    }
    const auto messageOf = [&](int64_t line) {
        for (const SheetEntry& entry : run.sheet)
            if (entry.line == line) return entry.message;
        return std::string("(none)");
    };
    EXPECT_EQ(messageOf(1), messageOf(2));
    EXPECT_EQ(messageOf(5), "'99999999999' is not a valid integer value");
    EXPECT_EQ(messageOf(6), "image 2147483647 is not in 0421.dtx.zip, which holds 8 images");
    EXPECT_EQ(messageOf(7), "NPC id -2147483648 is not in the NPC table");
    EXPECT_EQ(messageOf(9), "the line holds a NUL byte");
    EXPECT_EQ(messageOf(10), "the line is longer than 65536 bytes");
    EXPECT_EQ(messageOf(11), "the line is not valid Shift-JIS");
    EXPECT_EQ(messageOf(12), "the background command must read bg,MAP,X,Y: bg ,100,1,1");
    // The NUL shows in the sheet as a visible sign, never as a raw byte.
    for (const SheetEntry& entry : run.sheet)
        if (entry.line == 9) {
            EXPECT_EQ(entry.written, std::vector<std::string>{"2,0,A,B\u2400C"});
        }
}

TEST_F(StoryboardTest, SheetEscapesWhatTheScriptSays)
{
    const Run run = Storyboard("2,0,<b>Bob</b>,\"a & b</n>'c' <script>\"\n<x>,1,2,3\n");
    ASSERT_EQ(run.sheet.size(), 1u);
    EXPECT_EQ(run.sheet[0].written.front(), "2,0,<b>Bob</b>,\"a & b</n>'c' <script>\"");
    const std::string html = ReadText(Out() + "index.html");
    EXPECT_EQ(html.find("<b>Bob"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;Bob&lt;/b&gt;"), std::string::npos);

    struct Case {
        std::string text, html;
    } cases[] = {
        {"a<b>&\"'", "a&lt;b&gt;&amp;&quot;&#39;"},
        {std::string("\0\x1B\t\r\x7F", 5), "\u2400\u241B\t\u240D\u2421"},
        {"村人", "村人"},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeHtml(c.text), c.html);
}

// A name or a text without spaces, longer than a card is wide, wraps inside its card: every card
// breaks a run where it must (the rule is inherited by all it holds) and never grows past its
// column, and nothing inside one asks for the opposite.
TEST_F(StoryboardTest, ACardWrapsLongRunsInsideIt)
{
    const std::string name(300, 'N'), text(600, 'T');
    const Run run = Storyboard("bg,100,4800,1920\n2,0," + name + "," + text + "\nbg,555,1,1" + text + "\n");
    ASSERT_EQ(run.sheet.size(), 2u);
    EXPECT_TRUE(run.sheet[1].failed);
    const std::string html = ReadText(Out() + "index.html");
    EXPECT_NE(run.sheet[0].html.find("<span class=\"who\">" + name + "</span>" + text), std::string::npos);

    const std::string style = html.substr(html.find("<style>"), html.find("</style>") - html.find("<style>"));
    const size_t cardRule = style.find("\narticle {");
    ASSERT_NE(cardRule, std::string::npos);
    const std::string card = style.substr(cardRule, style.find('}', cardRule) - cardRule);
    EXPECT_NE(card.find("overflow-wrap: anywhere"), std::string::npos) << card;
    EXPECT_NE(card.find("min-width: 0"), std::string::npos) << card;
    EXPECT_EQ(style.find("overflow-wrap: normal"), std::string::npos);
    EXPECT_EQ(style.find("nowrap"), std::string::npos);
}

TEST_F(StoryboardTest, OnlyTheRunsOwnFilesAreReplaced)
{
    fs::create_directories(Out());
    std::ofstream(Out() + "notes.txt") << "mine";
    std::ofstream(Out() + "index.html") << "old sheet";
    std::ofstream(Out() + "L00001.png") << "old picture";
    Storyboard("bg,100,4800,1920\n");
    EXPECT_EQ(ReadText(Out() + "notes.txt"), "mine");
    EXPECT_NE(ReadText(Out() + "index.html"), "old sheet");
    EXPECT_EQ(ReadPicture(Out() + "L00001.png").width(), 800);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Out())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"L00001.png", "index.html", "notes.txt"}));
}

TEST_F(StoryboardTest, RunsThatCannotBeMadeLeaveNoSheet)
{
    const std::string script = scratch_.Path() + "script.txt";
    std::ofstream(script) << "bg,100,4800,1920\n2,0,A,B\n";
    const std::string aFile = scratch_.Path() + "a-file";
    std::ofstream(aFile) << "x";
    const auto run = [&](StoryboardRequest request) {
        std::ostringstream messages;
        return testing::ErrorOf([&] { RunStoryboard(request, messages); });
    };
    EXPECT_EQ(run({.script = scratch_.Path() + "missing.txt", .gameDir = sample_->Path(), .outFolder = Out()}),
              "cannot read " + scratch_.Path() + "missing.txt: No such file or directory");
    EXPECT_EQ(run({.script = scratch_.Path(), .gameDir = sample_->Path(), .outFolder = Out()}),
              "cannot read " + scratch_.Path() + ": Is a directory");
    EXPECT_EQ(run({.script = script, .gameDir = scratch_.Path() + "no-game", .outFolder = Out()}),
              "the game folder " + scratch_.Path() + "no-game does not exist");
    EXPECT_EQ(run({.script = script, .gameDir = sample_->Path(), .outFolder = aFile}), aFile + " is not a folder");
    EXPECT_EQ(run({.script = script, .gameDir = sample_->Path(), .outFolder = aFile + "/below"}),
              "cannot create the folder " + aFile + "/below: Not a directory");
    EXPECT_FALSE(fs::exists(Out()));

    // A picture that cannot be written ends the run: no sheet, no temporary file left.
    fs::create_directories(Out() + "L00002.png");
    EXPECT_EQ(run({.script = script, .gameDir = sample_->Path(), .outFolder = Out(), .workers = 1}),
              "cannot write " + Out() + "L00002.png: Is a directory");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Out())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"L00002.png"});
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(StoryboardTest, RerunsRemoveTheirOwnPicturesThatNoLongerBelong)
{
    Storyboard("bg,100,4800,1920\n2,0,A,B\n2,1,C,D\n2,2,E,F\n");
    EXPECT_EQ(Names(Out()), (std::vector<std::string>{"L00002.png", "L00003.png", "L00004.png", "index.html"}));

    // What the writer put there stays, whatever its name: a picture without the program's text
    // chunks, a picture of the program under a name not its own, a link to one, notes.
    QImage mine(8, 8, QImage::Format_RGB32);
    mine.fill(Qt::blue);
    ASSERT_TRUE(mine.save(QString::fromStdString(Out() + "L00009.png")));
    SavePreviewPicture(Surface16(800, 480), Out() + "L9.png", "bg,100,1,1", "");
    SavePreviewPicture(Surface16(800, 480), Out() + "L000010.png", "bg,100,1,1", "");
    SavePreviewPicture(Surface16(800, 480), Out() + "kept.png", "bg,100,1,1", "");
    fs::create_symlink("kept.png", Out() + "L00011.png");
    std::ofstream(Out() + "L00012.png") << "notes";

    // Line 3 fails now and line 4 is gone: their pictures go with them.
    const Run run = Storyboard("bg,100,4800,1920\n2,0,A,B\n5,0,C,D\n");
    EXPECT_EQ(run.result.scenes, 1);
    EXPECT_EQ(Names(Out()), (std::vector<std::string>{"L000010.png", "L00002.png", "L00009.png", "L00011.png",
                                                      "L00012.png", "L9.png", "index.html", "kept.png"}));
    EXPECT_EQ(QImage(QString::fromStdString(Out() + "L00009.png")).pixel(0, 0), qRgb(0, 0, 255));

    // A run that ends with an error changes nothing it did not write.
    std::ostringstream messages;
    EXPECT_NE(testing::ErrorOf([&] {
                  RunStoryboard({.script = scratch_.Path() + "script.txt", .gameDir = scratch_.Path() + "none",
                                 .outFolder = Out()},
                                messages);
              }),
              "(no error)");
    EXPECT_TRUE(fs::exists(Out() + "L00002.png"));
}

TEST_F(StoryboardTest, AScriptWithoutSceneCommandsIsAnError)
{
    std::string random(20000, '\0');
    uint32_t state = 7;
    for (char& c : random) c = static_cast<char>((state = state * 1103515245 + 12345) >> 24);
    const std::string script = scratch_.Path() + "script.txt";
    struct Case {
        std::string bytes, message;
    } cases[] = {
        {"", script + " has no scene command (bg,MAP,X,Y or CHARA,IMAGE,NAME,TEXT): it is empty"},
        {"prose\r\n; bg is a command\r\nwait,30\r\n",
         script + " has no scene command (bg,MAP,X,Y or CHARA,IMAGE,NAME,TEXT): 3 lines read as ASCII, all skipped"},
        {random, script + " has no scene command (bg,MAP,X,Y or CHARA,IMAGE,NAME,TEXT): "
                     + std::to_string(std::count(random.begin(), random.end(), '\n') + (random.back() != '\n'))
                     + " lines read as Shift-JIS, all skipped"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testing::ErrorOf([&] { Storyboard(c.bytes); }), c.message);
        EXPECT_FALSE(fs::exists(Out()));  // found before anything is written
    }
}

TEST_F(StoryboardTest, Utf16ScriptsAreRead)
{
    // The sample script as a Windows editor saves "Unicode" text: UTF-16LE, with and without a mark.
    const std::string utf8 = Cp932ToUtf8(ReadText(sample_->Path() + "script.txt"));
    const std::optional<std::u16string> units = Utf8ToUtf16(utf8);
    ASSERT_TRUE(units);
    for (const bool mark : {true, false}) {
        std::string bytes = mark ? "\xFF\xFE" : "";
        for (const char16_t unit : *units) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        const Run run = Storyboard(bytes);
        EXPECT_EQ(run.result.scenes, 18);
        EXPECT_EQ(run.result.failed, 0);
        EXPECT_EQ(run.result.encoding, "UTF-16LE");
        const QImage npc(QString::fromStdString(Out() + "L00010.png"));
        EXPECT_EQ(npc.text(kDialogueKey).toStdString(), "16,1,村人,旅の方ですか？</n>宿なら広場の向こうですよ。");
    }
}

TEST_F(StoryboardTest, StandardInputIsReadOnce)
{
    const std::string script = ReadText(sample_->Path() + "script.txt") + "5,0,C,D\r\n";
    const testing::StandardInputFrom input(script);
    std::ostringstream messages;
    const StoryboardResult result = RunStoryboard(
        {.script = "-", .gameDir = sample_->Path(), .outFolder = Out(), .progress = true, .workers = 2}, messages);
    EXPECT_EQ(result.scenes, 18);
    EXPECT_EQ(result.failed, 1);
    EXPECT_NE(messages.str().find("-:41: character number 5 is not one of"), std::string::npos)
        << messages.str();
    EXPECT_NE(ReadText(Out() + "index.html").find("Storyboard: -"), std::string::npos);
}

// The progress counts toward the scenes the run ends with, not those it would make if no line
// failed.
TEST_F(StoryboardTest, TheProgressTotalIsTheScenesTheRunMakes)
{
    std::string script = "bg,100,4800,1920\n";
    for (int i = 0; i < 6; ++i) script += "2,0,A,fine\n5,0,B,fails\n";
    script += "bg,4242,1,1\n";  // would be a scene of its own
    const std::string path = scratch_.Path() + "script.txt";
    std::ofstream(path, std::ios::binary) << script;
    std::ostringstream messages;
    const StoryboardResult result = RunStoryboard(
        {.script = path, .gameDir = sample_->Path(), .outFolder = Out(), .progress = true, .workers = 1}, messages);
    ASSERT_EQ(result.scenes, 6);
    const std::string shown = messages.str();
    std::vector<std::pair<int64_t, int64_t>> progress;  // done, total
    for (size_t at = shown.find("pellomir storyboard: "); at != std::string::npos;
         at = shown.find("pellomir storyboard: ", at + 1)) {
        long long done = 0, total = 0;
        ASSERT_EQ(std::sscanf(shown.c_str() + at, "pellomir storyboard: %lld of %lld scenes", &done, &total), 2);
        progress.emplace_back(done, total);
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().second, 6);
    for (const auto& [done, total] : progress) EXPECT_LE(done, total);
}

TEST_F(StoryboardTest, ControlCharactersNeverReachTheTerminal)
{
    const std::string name = scratch_.Path() + "scr\x1B[2Jipt.txt";
    std::ofstream(name, std::ios::binary) << "bg,\x1B]0;owned\x07,1,1\nbg,\xC2\x9B" "2J\rover,1,1\n5,\x1B[H,A,B\n";
    std::ostringstream messages;
    RunStoryboard({.script = name, .gameDir = sample_->Path(), .outFolder = Out(), .workers = 1}, messages);
    const std::string shown = messages.str();
    std::istringstream lines(shown);
    std::vector<std::string> reported;
    for (std::string line; std::getline(lines, line);) reported.push_back(line);
    ASSERT_EQ(reported.size(), 3u) << shown;
    for (const std::string& line : reported) {
        EXPECT_EQ(line.rfind(scratch_.Path() + "scr\u241B[2Jipt.txt:", 0), 0u) << line;
        EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20 || c == 0x7F; }))
            << line;
        EXPECT_EQ(line.find("\xC2\x9B"), std::string::npos) << line;
    }
    EXPECT_NE(reported[0].find("\u241B]0;owned\u2407"), std::string::npos) << reported[0];
    EXPECT_NE(reported[1].find("<U+009B>2J\u240Dover"), std::string::npos) << reported[1];
}

// A messages stream that raises a signal at its first line, as a user's Ctrl+C arrives while
// the run goes on.
class SignalAtFirstLine : public std::streambuf {
public:
    explicit SignalAtFirstLine(int signal) : signal_(signal) {}

protected:
    int overflow(int c) override
    {
        if (c == '\n' && !raised_) {
            raised_ = true;
            std::raise(signal_);
        }
        return c;
    }

private:
    int signal_;
    bool raised_ = false;
};

TEST_F(StoryboardTest, ASignalEndsTheRunWithoutLeavingTemporaryFiles)
{
    std::string script = "bg,100,4800,1920\n";
    for (int i = 0; i < 40; ++i) script += i == 20 ? "5,0,fails,x\n" : "2,0,A,scene " + std::to_string(i) + "\n";
    const std::string path = scratch_.Path() + "script.txt";
    std::ofstream(path, std::ios::binary) << script;
    for (const int signal : {SIGINT, SIGTERM}) {
        fs::remove_all(Out());
        SignalAtFirstLine buffer(signal);
        std::ostream messages(&buffer);
        try {
            RunStoryboard({.script = path, .gameDir = sample_->Path(), .outFolder = Out(), .workers = 2}, messages);
            ADD_FAILURE() << "the run went on";
        } catch (const StoryboardInterrupted& interrupted) {
            EXPECT_EQ(interrupted.Signal(), signal);
            const std::vector<std::string> names = Names(Out());
            EXPECT_EQ(static_cast<size_t>(interrupted.ScenesWritten()), names.size());
            EXPECT_LE(names.size(), 20u);
            for (const std::string& name : names) EXPECT_EQ(name.rfind("L000", 0), 0u) << name;  // no sheet, no .tmp
            // Of the 40 dialogue lines, the one that failed makes no scene.
            EXPECT_EQ(std::string(interrupted.what()),
                      std::string("interrupted by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + ": "
                          + std::to_string(interrupted.ScenesWritten()) + " of 39 scenes written to " + Out()
                          + "; no contact sheet written");
        }
        // The handlers are the test program's own again.
        struct sigaction now {};
        ::sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
}

TEST_F(StoryboardTest, EachMapIsReadOnceWhileKept)
{
    struct Case {
        size_t capacity;
        std::vector<int32_t> maps;
        int64_t loads;
    } cases[] = {
        {8, {100, 120, 100, 900, 120, 100}, 3},
        {2, {100, 120, 100, 900, 120}, 4},  // 900 pushes 120 out
        {1, {100, 100, 120, 100}, 3},
        {8, {120, 4242, 100}, 2},           // an unlisted number reads nothing
    };
    for (const Case& c : cases) {
        SceneMaps maps(sample_->Path(), c.capacity);
        for (const int32_t number : c.maps) {
            try {
                const LoadedBackground background = maps.BackgroundFor({number, 10, 20});
                EXPECT_EQ(background.input.map, background.map.get());
                EXPECT_EQ(MapNumberOf(background.input.mapItemText), number);
                EXPECT_EQ(background.input.viewY, 20);
            } catch (const Error&) {
                EXPECT_EQ(number, 4242);
            }
        }
        EXPECT_EQ(maps.Loads(), c.loads) << c.capacity;
    }

    // A map that failed keeps its message and is not read again.
    const std::string game = scratch_.Path() + "game/";
    fs::create_directories(game + "Map");
    std::ofstream(game + "Map/0100.d2m.zip") << "damaged";
    SceneMaps maps(game, 8);
    const std::string first = testing::ErrorOf([&] { maps.BackgroundFor({100, 0, 0}); });
    EXPECT_NE(first, "(no error)");
    EXPECT_EQ(testing::ErrorOf([&] { maps.BackgroundFor({100, 0, 0}); }), first);
    EXPECT_EQ(maps.Loads(), 1);
}

// Past the bound in bytes the maps used longest ago are dropped, the one in use never, and a map
// dropped is read again whole when a later line needs it.
TEST_F(StoryboardTest, MapsPastTheByteBoundAreDroppedAndReadAgain)
{
    // What a map shows, to tell a map read again from the one read first.
    const auto fingerprint = [](const TD2m& map) {
        uint64_t hash = 1469598103934665603ull;
        const auto mix = [&](uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
        mix(static_cast<uint32_t>(map.Width)), mix(static_cast<uint32_t>(map.Height)), mix(map.PanelImages.size());
        for (const TD2mPlan& plan : map.Plans) {
            mix(plan.PixelHeight), mix(plan.PanelImages.size());
            for (const TD2mCell& cell : plan.Cells) mix(cell.PanelId);
        }
        return hash;
    };
    SceneMaps probe(sample_->Path(), 8);
    const std::shared_ptr<const TD2m> country = probe.Load("0900.d2m.zip");
    const size_t countryBytes = MapBytes(*country), villageBytes = MapBytes(*probe.Load("0100.d2m.zip"));
    ASSERT_GT(countryBytes, villageBytes);
    EXPECT_EQ(probe.KeptBytes(), countryBytes + villageBytes);

    // Room beside the map in use for the village, not for the open country.
    SceneMaps maps(sample_->Path(), 8, villageBytes);
    const struct Step {
        const char* map;
        int64_t loads;
        size_t keptBytes;  // 0: not checked
    } steps[] = {
        {"0900.d2m.zip", 1, countryBytes},
        {"0100.d2m.zip", 2, villageBytes},  // the country dropped: beside the village it is past the bound
        {"0120.d2m.zip", 3, 0},             // the village kept beside the woods
        {"0100.d2m.zip", 3, 0},
        {"0900.d2m.zip", 4, countryBytes + villageBytes},  // read again; the woods dropped, the village kept
        {"0100.d2m.zip", 4, 0},
        {"0120.d2m.zip", 5, 0},
    };
    std::shared_ptr<const TD2m> firstCountry;
    for (const Step& step : steps) {
        const std::shared_ptr<const TD2m> map = maps.Load(step.map);
        EXPECT_EQ(maps.Loads(), step.loads) << step.map;
        if (step.keptBytes != 0) {
            EXPECT_EQ(maps.KeptBytes(), step.keptBytes) << step.map;
        }
        if (std::string(step.map) == "0900.d2m.zip") {
            EXPECT_EQ(fingerprint(*map), fingerprint(*country));
            // The map a caller still holds stays whole when the cache lets it go.
            if (firstCountry) {
                EXPECT_NE(map, firstCountry);
                EXPECT_EQ(fingerprint(*firstCountry), fingerprint(*country));
            }
            firstCountry = map;
        }
    }
    // A bound of nothing keeps the map in use alone.
    SceneMaps one(sample_->Path(), 8, 0);
    one.Load("0100.d2m.zip");
    one.Load("0120.d2m.zip");
    one.Load("0100.d2m.zip");
    EXPECT_EQ(one.Loads(), 3);
}

}  // namespace
}  // namespace pellomir
