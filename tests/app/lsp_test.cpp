// The language server's pieces: the framing, the one place positions are converted, the
// protocol's manners, and diagnostics that agree with `check` however a script is edited.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "SampleGameSuite.h"
#include "TempFolder.h"
#include "app/cli/CheckCommand.h"
#include "app/lsp/LanguageServer.h"
#include "app/lsp/LineDiagnostics.h"
#include "app/lsp/MessageReader.h"
#include "app/lsp/PictureCache.h"
#include "app/lsp/Positions.h"
#include "app/lsp/Uri.h"
#include "app/scene/DialogueTextFit.h"
#include "platform/Cp932.h"
#include "platform/Error.h"
#include "platform/PendingFile.h"
#include "platform/Utf16.h"
#include "scenario/NpcDefs.h"

namespace pellomir {
namespace {

using testing::SampleGameSuite;
using testing::TempFolder;

TEST(LspMessageReader, FramesBodiesFedInAnySplit)
{
    const std::string stream = "Content-Length: 2\r\n\r\n{}" "content-length:3\r\nContent-Type: x\r\n\r\n[1]"
                               "Content-Length: 1\n\n7";
    for (size_t piece : {1u, 2u, 5u, 100u}) {
        MessageReader reader;
        std::vector<std::string> bodies;
        std::string body;
        for (size_t at = 0; at < stream.size(); at += piece) {
            reader.Feed(stream.substr(at, piece));
            while (reader.Next(body) == MessageReader::Result::Message) bodies.push_back(body);
        }
        EXPECT_EQ(bodies, (std::vector<std::string>{"{}", "[1]", "7"})) << "pieces of " << piece;
        EXPECT_EQ(reader.Pending(), 0u);
    }
}

TEST(LspMessageReader, EndsTheConnectionOnAnUnframableHeader)
{
    const struct {
        std::string input;
        const char* problem;
    } cases[] = {
        {"Content-Type: x\r\n\r\n{}", "without Content-Length"},
        {"Content-Length: twelve\r\n\r\n", "not a number"},
        {"Content-Length: -1\r\n\r\n", "not a number"},
        {"Content-Length: 67108865\r\n\r\n", "over 64 MiB"},
        {"garbage without colon\r\n\r\n", "without a colon"},
        {std::string(9000, 'x'), "too long"},
    };
    for (const auto& c : cases) {
        MessageReader reader;
        reader.Feed(c.input);
        std::string body;
        EXPECT_EQ(reader.Next(body), MessageReader::Result::Broken) << c.input.substr(0, 40);
        EXPECT_NE(reader.Problem().find(c.problem), std::string::npos) << reader.Problem();
    }
    MessageReader exact;
    exact.Feed("Content-Length: 67108864\r\n\r\n");
    std::string body;
    EXPECT_EQ(exact.Next(body), MessageReader::Result::NeedMore);  // 64 MiB itself is taken
}

// "\tあ😀b": a tab, a three-byte character, a four-byte one (two UTF-16 units), an ASCII letter.
TEST(LspPositions, ConvertBothWaysOnCharacterBoundaries)
{
    const std::string line = "\t\xE3\x81\x82\xF0\x9F\x98\x80" "b";
    const struct {
        size_t offset;
        int64_t utf16, utf8;
    } boundaries[] = {{0, 0, 0}, {1, 1, 1}, {4, 2, 4}, {8, 4, 8}, {9, 5, 9}};
    for (const auto& b : boundaries) {
        EXPECT_EQ(UnitsBefore(line, b.offset, PositionEncoding::Utf16), b.utf16) << b.offset;
        EXPECT_EQ(UnitsBefore(line, b.offset, PositionEncoding::Utf8), b.utf8) << b.offset;
        EXPECT_EQ(OffsetOfUnits(line, b.utf16, PositionEncoding::Utf16), b.offset);
        EXPECT_EQ(OffsetOfUnits(line, b.utf8, PositionEncoding::Utf8), b.offset);
    }
    // Inside a character: its start. Past the end, or negative: the line's ends.
    EXPECT_EQ(OffsetOfUnits(line, 3, PositionEncoding::Utf16), 4u);   // between the surrogates
    EXPECT_EQ(OffsetOfUnits(line, 6, PositionEncoding::Utf8), 4u);    // inside the emoji's bytes
    EXPECT_EQ(OffsetOfUnits(line, 999, PositionEncoding::Utf16), line.size());
    EXPECT_EQ(OffsetOfUnits(line, -5, PositionEncoding::Utf8), 0u);
    EXPECT_EQ(UnitsBefore(line, 2, PositionEncoding::Utf16), 1);
    EXPECT_EQ(UnitsBefore(line, 99, PositionEncoding::Utf16), 5);
}

TEST(LspPositions, CheckerColumnsLandOnTheSameCharacter)
{
    const std::string line = "2,3,\xE5\x90\x8D,\t\xE3\x81\x82x";  // 2,3,名,<tab>あx
    const std::string sjis = Utf8ToCp932(line);
    const size_t x = line.find('x');
    EXPECT_EQ(OffsetOfCheckedColumn(line, sjis, ScriptEncoding::ShiftJis, static_cast<int64_t>(sjis.find('x')) + 1), x);
    EXPECT_EQ(OffsetOfCheckedColumn(line, line, ScriptEncoding::Utf8, static_cast<int64_t>(x) + 1), x);
    EXPECT_EQ(OffsetOfCheckedColumn(line, sjis, ScriptEncoding::ShiftJis, 1), 0u);
    EXPECT_EQ(OffsetOfCheckedColumn(line, sjis, ScriptEncoding::ShiftJis, 1000), line.size());
}

TEST(LspUri, FilePathsBothWays)
{
    const std::string path = "/tmp/台本 #1%.txt";
    EXPECT_EQ(PathOfFileUri(FileUriOf(path)), path);
    EXPECT_EQ(PathOfFileUri("file:///a/%E5%8F%B0.txt"), "/a/台.txt");
    EXPECT_EQ(PathOfFileUri("FILE://localhost/a"), "/a");
    for (const char* bad : {"untitled:1", "file://host/a", "file:///a%2", "file:///a%00b", "file:///a%zz"})
        EXPECT_EQ(PathOfFileUri(bad), "") << bad;
}

TEST(LspPictureCache, KeepsUnderItsLimitOldestFirst)
{
    TempFolder folder("lsp_cache");
    PictureCache cache(folder.Path() + "/pictures", 3000);
    for (int i = 0; i < 5; ++i) {
        cache.Prepare();
        const std::string key = "p" + std::to_string(i);
        WriteFileAtomically(cache.PathOf(key), std::string(1000, 'x'));
        timespec times[2] = {{1000 + i, 0}, {1000 + i, 0}};
        ::utimensat(AT_FDCWD, cache.PathOf(key).c_str(), times, 0);
        cache.Added(key);
        EXPECT_LE(cache.Bytes(), 3000u);
    }
    // Over the limit at the fourth: down to nine tenths of it, the oldest out.
    EXPECT_FALSE(cache.Find("p0"));
    EXPECT_FALSE(cache.Find("p1"));
    EXPECT_TRUE(cache.Find("p2"));
    EXPECT_TRUE(cache.Find("p3"));
    EXPECT_TRUE(cache.Find("p4"));
}

// Side effects that are none: the game folder as given, pictures named but not drawn.
class QuietServices : public SceneServices {
public:
    std::string FindGameDir(const std::optional<std::string>& given) override
    {
        if (!given) throw Error("no game folder");
        return *given;
    }
    StringList NpcDefs() override { return BuiltinNpcDefs(); }
    MeasureTextFit Measure() override { return MeasureDialogueTextFit; }
    std::string ScenePicture(const std::string& key, const MapStepInput*, const DialogueStepInput*, Scenario&) override
    {
        return "/pictures/" + key + ".png";
    }
    std::string PortraitPicture(const std::string& key, const TDtxImage&) override { return "/pictures/" + key + ".png"; }
    std::string ShowLine(const std::string& path, int64_t line, const std::string&) override
    {
        shown = path + ":" + std::to_string(line);
        return {};
    }
    std::optional<ScriptEncoding> FileEncoding(const std::string&, ScriptEncoding asked) override
    {
        return fileEncoding ? fileEncoding : std::optional(asked);
    }
    std::optional<ScriptEncoding> fileEncoding;
    std::string shown;
};

class Session {
public:
    explicit Session(LanguageServerOptions options = {}, SceneServices* services = nullptr)
        : server_(std::move(options), services ? *services : quiet_, [this](const std::string& body) {
              sent.push_back(Json::parse(body));
          })
    {
    }
    void Send(const Json& message) { server_.Handle(message.dump()); }
    void Raw(const std::string& body) { server_.Handle(body); }
    Json Call(int id, const std::string& method, Json params = Json::object())
    {
        Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
        for (const Json& message : sent)
            if (message.contains("id") && message["id"] == id) return message;
        return nullptr;
    }
    void Notify(const std::string& method, Json params) { Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}); }
    // The last diagnostics published for `uri`.
    Json Diagnostics(const std::string& uri) const
    {
        for (auto at = sent.rbegin(); at != sent.rend(); ++at)
            if ((*at).value("method", "") == "textDocument/publishDiagnostics" && (*at)["params"]["uri"] == uri)
                return (*at)["params"];
        return nullptr;
    }
    LanguageServer& Server() { return server_; }

    std::vector<Json> sent;

private:
    QuietServices quiet_;
    LanguageServer server_;
};

TEST(LspProtocol, Manners)
{
    Session session;
    EXPECT_EQ(session.Call(1, "textDocument/hover")["error"]["code"], -32002);
    EXPECT_EQ(session.Call(2, "initialize", {{"capabilities", Json::object()}})["result"]["capabilities"]["positionEncoding"],
              "utf-16");
    EXPECT_EQ(session.Call(3, "no/suchMethod")["error"]["code"], -32601);
    const size_t before = session.sent.size();
    session.Notify("no/suchNotification", Json::object());
    session.Notify("$/cancelRequest", {{"id", 3}});
    EXPECT_EQ(session.sent.size(), before);
    session.Raw("{not json");
    EXPECT_EQ(session.sent.back()["error"]["code"], -32700);
    EXPECT_TRUE(session.sent.back()["id"].is_null());
    for (const char* shape : {R"([])", R"(5)", R"({"jsonrpc":"2.0","id":{},"method":"x"})", R"({"id":4,"method":7})"}) {
        session.Raw(shape);
        EXPECT_EQ(session.sent.back()["error"]["code"], -32600) << shape;
    }
    EXPECT_EQ(session.Call(5, "textDocument/hover", {{"textDocument", 3}})["error"]["code"], -32602);
    EXPECT_EQ(session.Call(6, "textDocument/hover",
                           {{"textDocument", {{"uri", "file:///none"}}}, {"position", {{"line", 0}, {"character", 0}}}})["error"]["code"],
              -32602);
    EXPECT_FALSE(session.Server().ExitStatus());
    EXPECT_TRUE(session.Call(7, "shutdown")["result"].is_null());
    EXPECT_EQ(session.Call(8, "textDocument/hover")["error"]["code"], -32600);
    session.Notify("exit", Json::object());
    EXPECT_EQ(session.Server().ExitStatus(), 0);

    Session abrupt;
    abrupt.Notify("exit", Json::object());
    EXPECT_EQ(abrupt.Server().ExitStatus(), 1);
}

TEST(LspProtocol, NegotiatesThePositionEncoding)
{
    const struct {
        Json capabilities;
        const char* encoding;
        bool oldStyle;
    } cases[] = {
        {Json::object(), "utf-16", false},
        {{{"general", {{"positionEncodings", {"utf-16"}}}}}, "utf-16", false},
        {{{"general", {{"positionEncodings", {"utf-32", "utf-8"}}}}}, "utf-8", false},
        {{{"offsetEncoding", {"utf-8", "utf-16"}}}, "utf-8", true},
        {{{"general", {{"positionEncodings", "utf-8"}}}}, "utf-16", false},  // not a list
    };
    for (const auto& c : cases) {
        Session session;
        const Json result = session.Call(1, "initialize", {{"capabilities", c.capabilities}})["result"];
        EXPECT_EQ(result["capabilities"]["positionEncoding"], c.encoding) << c.capabilities;
        EXPECT_EQ(result.contains("offsetEncoding"), c.oldStyle) << c.capabilities;
    }
}

class LspScripts : public SampleGameSuite {
protected:
    // Lines of a script with Japanese, an emoji, tabs and faults in every field.
    static std::vector<std::string> Lines()
    {
        return {"bg,100,4800,1920",
                "2,3,ドヴィク,\tこんにちは",
                "\t2,99,ドヴィク,画像がない",
                "16,83,村人,\"Good day\"",
                "5,1,誰,いない人",
                "bg,7777,1,1",
                "bg 100,1,2",
                "２，３，名前，全角",
                "2,3,名前😀,あ😀い",
                "; comment",
                "2,3,長い,1</n>2</n>3</n>4</n>5</n>6</n>7</n>8",
                "bg,100,x,5"};
    }
    static std::string Joined(const std::vector<std::string>& lines, const char* end)
    {
        std::string text;
        for (const std::string& line : lines) text += line + end;
        return text;
    }
};

// What `check` says of the file, line by line: (line, column in the line's UTF-16 units, severity, message).
std::vector<std::string> CheckedFindings(const std::string& file, const std::string& game,
                                         const std::vector<std::string>& utf8Lines)
{
    std::ostringstream out;
    CheckRequest request;
    request.script = file;
    request.gameDir = game;
    RunCheck(request, out);
    std::vector<std::string> findings;
    std::istringstream lines(out.str());
    std::string text;
    while (std::getline(lines, text)) {
        // FILE:LINE:COLUMN: severity: message
        const size_t a = text.find(':', file.size()), b = text.find(':', a + 1), c = text.find(':', b + 1);
        const int line = std::stoi(text.substr(a + 1, b - a - 1));
        findings.push_back(std::to_string(line - 1) + "|" + text.substr(b + 1, c - b - 1) + "|" + text.substr(c + 2));
    }
    (void)utf8Lines;
    return findings;
}

std::vector<std::string> Published(const Json& diagnostics)
{
    std::vector<std::string> findings;
    for (const Json& d : diagnostics["diagnostics"]) {
        EXPECT_EQ(d["source"], "pellomir");
        findings.push_back(std::to_string(d["range"]["start"]["line"].get<int>()) + "|"
                           + (d["severity"] == 1 ? "error" : "warning") + "|" + d["message"].get<std::string>());
    }
    return findings;
}

std::vector<std::string> WithoutColumns(std::vector<std::string> findings)
{
    for (std::string& finding : findings) {
        // "LINE|COLUMN|severity: message" from check -> "LINE|severity|message"
        const size_t bar = finding.find('|');
        const std::string rest = finding.substr(bar + 1);
        const size_t colon = rest.find(": ");
        finding = finding.substr(0, bar) + "|" + rest.substr(rest.find('|') + 1, colon - rest.find('|') - 1) + "|"
            + rest.substr(colon + 2);
    }
    return findings;
}

TEST_F(LspScripts, DiagnosticsAreCheckFindingsInEveryEncodingAndPositionsStayInTheirLines)
{
    TempFolder folder("lsp_scripts");
    const std::vector<std::string> lines = Lines();
    const std::string utf8 = Joined(lines, "\r\n");
    std::u16string units = *Utf8ToUtf16(utf8);
    std::string utf16 = "\xFF\xFE";
    for (const char16_t unit : units) utf16 += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    const struct {
        const char* name;
        std::string bytes;
        ScriptEncoding encoding;
    } files[] = {
        {"utf8.txt", utf8, ScriptEncoding::Utf8},
        {"sjis.txt", Utf8ToCp932(Joined(lines, "\r\n")), ScriptEncoding::ShiftJis},
        {"utf16.txt", utf16, ScriptEncoding::Utf16Le},
    };
    for (const auto& file : files) {
        const std::string path = folder.Path() + "/" + file.name;
        WriteFileAtomically(path, file.bytes);
        for (const char* encoding : {"utf-16", "utf-8"}) {
            QuietServices services;
            services.fileEncoding = file.encoding;
            Session session({}, &services);
            session.Call(1, "initialize", {{"capabilities", {{"general", {{"positionEncodings", {encoding}}}}}},
                                           {"initializationOptions", {{"gameDir", Game()}}}});
            const std::string uri = FileUriOf(path);
            // The client's text: what the editor decoded; the Shift-JIS file cannot hold the emoji.
            const std::string text = file.encoding == ScriptEncoding::ShiftJis ? Cp932ToUtf8(file.bytes) : utf8;
            session.Notify("textDocument/didOpen",
                           {{"textDocument", {{"uri", uri}, {"languageId", "pellomir"}, {"version", 1}, {"text", text}}}});
            const Json published = session.Diagnostics(uri);
            ASSERT_FALSE(published.is_null());
            EXPECT_EQ(Published(published), WithoutColumns(CheckedFindings(path, Game(), lines))) << file.name << " " << encoding;
            const std::vector<std::string> held = SplitProtocolLines(text);
            const PositionEncoding unit = std::string(encoding) == "utf-8" ? PositionEncoding::Utf8 : PositionEncoding::Utf16;
            for (const Json& d : published["diagnostics"]) {
                const auto line = d["range"]["start"]["line"].get<size_t>();
                const int64_t start = d["range"]["start"]["character"], end = d["range"]["end"]["character"];
                const int64_t length = UnitsBefore(held[line], held[line].size(), unit);
                EXPECT_LE(0, start);
                EXPECT_LE(start, end);
                EXPECT_LE(end, length) << file.name << " line " << line;
                // On a character's start: converting back gives the same units.
                EXPECT_EQ(UnitsBefore(held[line], OffsetOfUnits(held[line], start, unit), unit), start);
            }
        }
    }
}

TEST_F(LspScripts, IncrementalEditsEndAsAFreshOpenOfTheSameText)
{
    Session session;
    session.Call(1, "initialize", {{"capabilities", Json::object()}, {"initializationOptions", {{"gameDir", Game()}}}});
    const std::string uri = "untitled:edited";
    session.Notify("textDocument/didOpen",
                   {{"textDocument", {{"uri", uri}, {"languageId", "p"}, {"version", 1}, {"text", Joined(Lines(), "\n")}}}});
    // Each: start line/character, end line/character (UTF-16), text.
    const struct {
        int sl, sc, el, ec;
        const char* text;
    } edits[] = {
        {2, 3, 2, 5, "3"},             // the faulty image mended
        {0, 0, 0, 0, "2,99,x,y\n"},    // a faulty line typed above everything
        {9, 6, 9, 8, "😀😀"},          // inside the emoji line
        {4, 0, 6, 0, ""},              // two lines joined away
        {3, 100, 4, 0, "\r\nbg,120"},  // past a line's end, a CR LF typed
        {20, 0, 30, 0, "\n16,1,村人,end"},  // past the document's end
        {5, 2, 5, 1, "x"},             // an end before its start
    };
    int version = 1;
    for (const auto& e : edits) {
        Json change = {{"range", {{"start", {{"line", e.sl}, {"character", e.sc}}}, {"end", {{"line", e.el}, {"character", e.ec}}}}},
                       {"text", e.text}};
        Json params = {{"textDocument", {{"uri", uri}, {"version", ++version}}}};
        params["contentChanges"] = Json::array({change});
        session.Notify("textDocument/didChange", params);
    }
    const Json edited = session.Diagnostics(uri);
    EXPECT_EQ(edited["version"], version);

    // The held text, asked back through a whole-text change of a second document.
    Session fresh;
    fresh.Call(1, "initialize", {{"capabilities", Json::object()}, {"initializationOptions", {{"gameDir", Game()}}}});
    OpenScript replay("u", "", ScriptEncoding::Utf8, 1, Joined(Lines(), "\n"));
    for (const auto& e : edits) replay.Replace({e.sl, e.sc}, {e.el, e.ec}, e.text, PositionEncoding::Utf16);
    std::string text;
    for (size_t i = 0; i < replay.LineCount(); ++i) text += (i ? "\n" : "") + replay.Line(i);
    fresh.Notify("textDocument/didOpen",
                 {{"textDocument", {{"uri", uri}, {"languageId", "p"}, {"version", 1}, {"text", text}}}});
    EXPECT_EQ(edited["diagnostics"], fresh.Diagnostics(uri)["diagnostics"]);
    EXPECT_FALSE(edited["diagnostics"].empty());

    session.Notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    EXPECT_TRUE(session.Diagnostics(uri)["diagnostics"].empty());
}

TEST_F(LspScripts, ANewFileHasNoFindingUntilItHoldsTextButNoSceneCommand)
{
    Session session;
    session.Call(1, "initialize", {{"capabilities", Json::object()}, {"initializationOptions", {{"gameDir", Game()}}}});
    const std::string uri = "untitled:new";
    session.Notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "p"}, {"version", 1}, {"text", "\n  \n"}}}});
    EXPECT_TRUE(session.Diagnostics(uri)["diagnostics"].empty());
    session.Notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                              {"contentChanges", {{{"text", "a note\n"}}}}});
    ASSERT_EQ(session.Diagnostics(uri)["diagnostics"].size(), 1u);
    // Worded as `check` words the same text in a file.
    TempFolder folder("lsp_new_file");
    WriteFileAtomically(folder.Path() + "/note.txt", "a note\n");
    EXPECT_EQ(Published(session.Diagnostics(uri)), WithoutColumns(CheckedFindings(folder.Path() + "/note.txt", Game(), {})));
    session.Notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 3}}},
                                              {"contentChanges", {{{"text", "a note\nbg,100,4800,1920\n"}}}}});
    EXPECT_TRUE(session.Diagnostics(uri)["diagnostics"].empty());
}

TEST_F(LspScripts, WithoutAGameOnlySyntaxIsCheckedAndTheServerSaysWhy)
{
    Session session;
    session.Call(1, "initialize", {{"capabilities", Json::object()}});
    session.Notify("initialized", Json::object());
    ASSERT_FALSE(session.sent.empty());
    EXPECT_EQ(session.sent.back()["method"], "window/showMessage");
    const std::string uri = "untitled:nogame";
    session.Notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "p"}, {"version", 1},
                                                              {"text", "bg,7777,1,1\n2,99,x,y\nbg,1,x,2\n"}}}});
    const Json diagnostics = session.Diagnostics(uri)["diagnostics"];
    ASSERT_EQ(diagnostics.size(), 1u) << diagnostics;  // the map and the image need the game
    EXPECT_EQ(diagnostics[0]["range"]["start"]["line"], 2);
}

TEST_F(LspScripts, AMapChangedOnDiskChecksTheOpenScriptsAgain)
{
    TempFolder folder("lsp_game");
    const std::string game = folder.Path() + "/game/";
    std::filesystem::copy(Game(), game, std::filesystem::copy_options::recursive);
    Session session;
    session.Call(1, "initialize", {{"capabilities", Json::object()}, {"initializationOptions", {{"gameDir", game}}}});
    const std::string uri = "untitled:maps";
    session.Notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "p"}, {"version", 1},
                                                              {"text", "bg,100,4800,1920\n"}}}});
    EXPECT_TRUE(session.Diagnostics(uri)["diagnostics"].empty());
    EXPECT_FALSE(session.Server().ReloadWhenGameChanged());
    std::filesystem::remove(game + "Map/0100.d2m.zip");
    EXPECT_TRUE(session.Server().ReloadWhenGameChanged());
    ASSERT_EQ(session.Diagnostics(uri)["diagnostics"].size(), 1u);
    EXPECT_EQ(session.Diagnostics(uri)["diagnostics"][0]["severity"], 1);
}

TEST_F(LspScripts, CompletionHoverSymbolsAndShowLine)
{
    QuietServices services;
    Session session({}, &services);
    session.Call(1, "initialize",
                 {{"capabilities", {{"textDocument", {{"completion", {{"completionItem", {{"snippetSupport", true}}}}},
                                                      {"documentSymbol", {{"hierarchicalDocumentSymbolSupport", true}}}}}}},
                  {"initializationOptions", {{"gameDir", Game()}}}});
    const std::string uri = "file:///nowhere/script.txt";
    session.Notify("textDocument/didOpen",
                   {{"textDocument", {{"uri", uri}, {"languageId", "p"}, {"version", 1},
                                      {"text", "bg,100,4800,1920\n2,3,ドヴィク,やあ\n2,1,ドヴィク,また\n2,1,ドヴィカ,x\n2,\nbg,\n"}}}});
    const auto complete = [&](int line, int character) {
        return session.Call(10 + line, "textDocument/completion",
                            {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}})["result"]["items"];
    };
    const Json portraits = complete(4, 2);
    ASSERT_FALSE(portraits.empty());
    EXPECT_NE(portraits[0]["documentation"]["value"].get<std::string>().find(".png"), std::string::npos);
    const Json names = complete(3, 4);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0]["label"], "ドヴィク");  // used twice, first
    EXPECT_EQ(complete(0, 0)[0]["insertTextFormat"], 2);
    EXPECT_FALSE(complete(5, 3).empty());  // maps

    const Json hover = session.Call(20, "textDocument/hover", {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 1}, {"character", 0}}}});
    const std::string value = hover["result"]["contents"]["value"];
    EXPECT_NE(value.find("2.Dovik"), std::string::npos) << value;
    EXPECT_NE(value.find("file:///pictures/"), std::string::npos) << value;

    const Json symbols = session.Call(21, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}})["result"];
    ASSERT_GE(symbols.size(), 1u);
    EXPECT_EQ(symbols[0]["name"], "bg,100,4800,1920");
    EXPECT_EQ(symbols[0]["children"].size(), 3u);  // "2," is no dialogue line yet

    const Json actions = session.Call(22, "textDocument/codeAction",
                                      {{"textDocument", {{"uri", uri}}},
                                       {"range", {{"start", {{"line", 1}, {"character", 0}}}, {"end", {{"line", 1}, {"character", 0}}}}},
                                       {"context", {{"diagnostics", Json::array()}}}})["result"];
    ASSERT_GE(actions.size(), 1u);
    EXPECT_EQ(actions[0]["title"], "Show in Pellomir");
    session.Call(23, "workspace/executeCommand", {{"command", "pellomir.showLine"}, {"arguments", actions[0]["arguments"]}});
    EXPECT_EQ(services.shown, "/nowhere/script.txt:2");
}

}  // namespace
}  // namespace pellomir
