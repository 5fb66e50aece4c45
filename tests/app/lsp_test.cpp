// The language server's pieces: the framing, the one place positions are converted, the
// protocol's manners, and diagnostics that agree with `check` however a script is edited.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <set>
#include <sstream>

#include "SampleGameSuite.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "app/cli/CheckCommand.h"
#include "app/lsp/LanguageServer.h"
#include "app/lsp/LanguageServerMain.h"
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

// The stream holds three messages framed three ways: CR LF header lines, a lower-case header name
// with no space after its colon followed by an extra header, and bare LF line ends. Feeding it in
// pieces of 1, 2, 5 and 100 bytes checks that the reader keeps half-read headers and bodies from
// one Feed call to the next.
TEST(LspMessageReader, FramesBodiesFedInAnySplit)
{
    const std::string stream = "Content-Length: 2\r\n\r\n{}" "content-length:3\r\nContent-Type: x\r\n\r\n[1]"
                               "Content-Length: 1\n\n7";
    // The stream is 23 + 40 + 20 = 83 bytes, so pieces of 100 hand it over in one Feed; that is
    // why Next is drained in a loop after every Feed, not called once.
    for (size_t piece : {1u, 2u, 5u, 100u}) {
        MessageReader reader;
        std::vector<std::string> bodies;
        std::string body;
        // The last substr may return fewer bytes than the piece size, so the final Feed carries
        // only the tail.
        for (size_t at = 0; at < stream.size(); at += piece) {
            reader.Feed(stream.substr(at, piece));
            while (reader.Next(body) == MessageReader::Result::Message) bodies.push_back(body);
        }
        // All three bodies must come out in order, whatever the split.
        EXPECT_EQ(bodies, (std::vector<std::string>{"{}", "[1]", "7"})) << "pieces of " << piece;
        // Nothing may remain buffered once the last body has been taken.
        EXPECT_EQ(reader.Pending(), 0u);
    }
}

// Each input is refused from its header alone, with no body needed. The reader's Problem text must
// name the reason, so a client sees why the connection ended.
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
    // A fresh reader for each case, so an earlier Broken state cannot carry over.
    for (const auto& c : cases) {
        MessageReader reader;
        reader.Feed(c.input);
        std::string body;
        // Only the first 40 characters go to the failure message, which keeps the 9000-byte case
        // readable.
        EXPECT_EQ(reader.Next(body), MessageReader::Result::Broken) << c.input.substr(0, 40);
        EXPECT_NE(reader.Problem().find(c.problem), std::string::npos) << reader.Problem();
    }
    // 67108864 is 64 × 1024 × 1024, exactly 64 MiB. The case list refuses one byte more, while
    // this length is accepted.
    MessageReader exact;
    exact.Feed("Content-Length: 67108864\r\n\r\n");
    std::string body;
    // The header is complete but no body byte has arrived, so the reader asks for more instead of
    // breaking.
    EXPECT_EQ(exact.Next(body), MessageReader::Result::NeedMore);  // 64 MiB itself is taken
}

// "\tあ😀b": a tab, a three-byte character, a four-byte one (two UTF-16 units), an ASCII letter.
TEST(LspPositions, ConvertBothWaysOnCharacterBoundaries)
{
    // Byte offsets: the tab at 0, the three-byte character at 1 to 3, the four-byte one at 4 to 7,
    // and the letter at 8, for 9 bytes in all.
    const std::string line = "\t\xE3\x81\x82\xF0\x9F\x98\x80" "b";
    const struct {
        size_t offset;
        int64_t utf16, utf8;
    } boundaries[] = {{0, 0, 0}, {1, 1, 1}, {4, 2, 4}, {8, 4, 8}, {9, 5, 9}};
    // Every boundary must convert both ways in both encodings, so the two functions are exact
    // inverses on character starts.
    for (const auto& b : boundaries) {
        EXPECT_EQ(UnitsBefore(line, b.offset, PositionEncoding::Utf16), b.utf16) << b.offset;
        EXPECT_EQ(UnitsBefore(line, b.offset, PositionEncoding::Utf8), b.utf8) << b.offset;
        EXPECT_EQ(OffsetOfUnits(line, b.utf16, PositionEncoding::Utf16), b.offset);
        EXPECT_EQ(OffsetOfUnits(line, b.utf8, PositionEncoding::Utf8), b.offset);
    }
    // Inside a character: its start. Past the end, or negative: the line's ends.
    EXPECT_EQ(OffsetOfUnits(line, 3, PositionEncoding::Utf16), 4u);   // between the surrogates
    // UTF-8 unit 6 lies inside bytes 4 to 7, so the offset snaps back to 4, where that character
    // starts.
    EXPECT_EQ(OffsetOfUnits(line, 6, PositionEncoding::Utf8), 4u);    // inside the emoji's bytes
    // 999 units is past the line's 9 bytes, so the result is clamped to the line's end.
    EXPECT_EQ(OffsetOfUnits(line, 999, PositionEncoding::Utf16), line.size());
    // A negative count is clamped to the line's start.
    EXPECT_EQ(OffsetOfUnits(line, -5, PositionEncoding::Utf8), 0u);
    // Byte 2 lies inside the character that starts at byte 1, so only the tab before it counts: 1
    // unit.
    EXPECT_EQ(UnitsBefore(line, 2, PositionEncoding::Utf16), 1);
    // An offset past the end counts the whole line: 5 UTF-16 units.
    EXPECT_EQ(UnitsBefore(line, 99, PositionEncoding::Utf16), 5);
}

// The checker reports 1-based columns counted in the script's own bytes. In UTF-8, x is at byte 12
// (column 13): "2,3," is 4 bytes, 名 3, the comma 1, the tab 1 and あ 3. In Shift-JIS the two wide
// characters take 2 bytes each, so x is at byte 10 (column 11). Both columns must map back to the
// same UTF-8 offset.
TEST(LspPositions, CheckerColumnsLandOnTheSameCharacter)
{
    const std::string line = "2,3,\xE5\x90\x8D,\t\xE3\x81\x82x";  // 2,3,名,<tab>あx
    const std::string sjis = Utf8ToCp932(line);
    const size_t x = line.find('x');
    EXPECT_EQ(OffsetOfCheckedColumn(line, sjis, ScriptEncoding::ShiftJis, static_cast<int64_t>(sjis.find('x')) + 1), x);
    EXPECT_EQ(OffsetOfCheckedColumn(line, line, ScriptEncoding::Utf8, static_cast<int64_t>(x) + 1), x);
    // Column 1 is the line's first byte. A column far past the end is clamped to the line's
    // length.
    EXPECT_EQ(OffsetOfCheckedColumn(line, sjis, ScriptEncoding::ShiftJis, 1), 0u);
    EXPECT_EQ(OffsetOfCheckedColumn(line, sjis, ScriptEncoding::ShiftJis, 1000), line.size());
}

// The path carries a space, '#', '%' and non-ASCII characters, so every one of them has to be
// percent-encoded and decoded back without loss.
TEST(LspUri, FilePathsBothWays)
{
    const std::string path = "/tmp/台本 #1%.txt";
    EXPECT_EQ(PathOfFileUri(FileUriOf(path)), path);
    EXPECT_EQ(PathOfFileUri("file:///a/%E5%8F%B0.txt"), "/a/台.txt");
    // The scheme is matched without regard to case, and the host "localhost" is dropped.
    EXPECT_EQ(PathOfFileUri("FILE://localhost/a"), "/a");
    // Refused, each with an empty path: a scheme other than file, a host other than localhost, a
    // cut-off escape, an escaped NUL byte and an escape that is not hex.
    for (const char* bad : {"untitled:1", "file://host/a", "file:///a%2", "file:///a%00b", "file:///a%zz"})
        EXPECT_EQ(PathOfFileUri(bad), "") << bad;
}

// Five 1000-byte pictures under a 3000-byte limit, each stamped with a modification time one
// second later than the one before, so age order is key order.
TEST(LspPictureCache, KeepsUnderItsLimitOldestFirst)
{
    TempFolder folder("lsp_cache");
    PictureCache cache(folder.Path() + "/pictures", 3000);
    for (int i = 0; i < 5; ++i) {
        // Prepare runs before each write, so the folder exists before the first picture is written
        // into it.
        cache.Prepare();
        // Keys are 31 zeros followed by the index digit, 32 characters in all.
        const std::string key = std::string(31, '0') + std::to_string(i);
        WriteFileAtomically(cache.PathOf(key), std::string(1000, 'x'));
        // Both timespecs, access and modification, are set to 1000 + i seconds, so the cache's
        // oldest-first order cannot depend on how fast the loop runs.
        timespec times[2] = {{1000 + i, 0}, {1000 + i, 0}};
        ::utimensat(AT_FDCWD, cache.PathOf(key).c_str(), times, 0);
        // After the fourth Added the total is 4000, over 3000. Trimming down to 2700, nine tenths
        // of the limit, removes key 0 (leaving 3000, still over 2700) and then key 1 (leaving
        // 2000). The fifth picture brings the total to exactly 3000, which is not over the limit,
        // so no more are removed.
        cache.Added(key);
        EXPECT_LE(cache.Bytes(), 3000u);
    }
    // Over the limit at the fourth: down to nine tenths of it, the oldest out.
    EXPECT_FALSE(cache.Find(std::string(31, '0') + "0"));
    // Key 1 went in the same trim as key 0, because one removal was not enough to reach 2700.
    EXPECT_FALSE(cache.Find(std::string(31, '0') + "1"));
    EXPECT_TRUE(cache.Find(std::string(31, '0') + "2"));
    EXPECT_TRUE(cache.Find(std::string(31, '0') + "3"));
    EXPECT_TRUE(cache.Find(std::string(31, '0') + "4"));
}

// Side effects that are none: the game folder as given, pictures named but not drawn.
class QuietServices : public SceneServices {
public:
    // The configured failure is thrown first, so a test can make the lookup fail whatever folder
    // was given. Otherwise the given folder is returned unchanged, and having none is an Error.
    std::string FindGameDir(const std::optional<std::string>& given) override
    {
        if (!gameDirFailure.empty()) throw Error(gameDirFailure);
        if (!given) throw Error("no game folder");
        return *given;
    }
    // The built-in NPC table is used, so completions and checks read no definition file.
    StringList NpcDefs() override { return BuiltinNpcDefs(); }
    // The real dialogue text measurer is used, so line-fit findings match those of `check`.
    MeasureTextFit Measure() override { return MeasureDialogueTextFit; }
    std::string gameDirFailure;
    // pictureFailure throws std::runtime_error rather than Error. EdgesAnsweredByName expects that
    // exception to reach the client as -32603 carrying its message.
    std::string ScenePicture(const std::string& key, const MapStepInput*, const DialogueStepInput*, Scenario&) override
    {
        if (!pictureFailure.empty()) throw std::runtime_error(pictureFailure);
        return "/pictures/" + key + ".png";
    }
    // No picture is drawn; the returned path is built from the key alone.
    std::string PortraitPicture(const std::string& key, const TDtxImage&) override { return "/pictures/" + key + ".png"; }
    // Records the request as "path:line" with the scene it carried. It answers with showAnswer,
    // which a test sets to a message to make the show request fail with it.
    std::string ShowLine(const ScriptJumpRequest& request, const std::string&) override
    {
        shown = request.path + ":" + std::to_string(request.line);
        shownScene = request.scene;
        return showAnswer;
    }
    // Left unset, the file's encoding is reported as whatever the server asked for, so nothing on
    // disk is read.
    std::optional<ScriptEncoding> FileEncoding(const std::string&, ScriptEncoding asked) override
    {
        return fileEncoding ? fileEncoding : std::optional(asked);
    }
    std::optional<ScriptEncoding> fileEncoding;
    std::string shown;
    std::optional<ScriptJumpScene> shownScene;
    std::string showAnswer;
    std::string pictureFailure;
};

// Wraps one LanguageServer. Every body the server sends is parsed and appended to `sent` in order,
// so a reply can be found by its id and notifications by their method.
class Session {
public:
    // With no services given, the server runs on this session's own QuietServices.
    explicit Session(LanguageServerOptions options = {}, SceneServices* services = nullptr)
        : server_(std::move(options), services ? *services : quiet_, [this](const std::string& body) {
              sent.push_back(Json::parse(body));
          })
    {
    }
    // Handle takes the serialized body, so every message goes through the same parsing a real
    // client's message would.
    void Send(const Json& message) { server_.Handle(message.dump()); }
    // Raw passes text unchanged, so malformed JSON and wrong shapes can reach the server.
    void Raw(const std::string& body) { server_.Handle(body); }
    // Replies are expected to be sent during Handle. The scan starts from the oldest message, so
    // reusing an id within one session would return the earlier reply. A null Json means no reply
    // came.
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
        // Scans backwards, so the most recent publication for the URI wins.
        for (auto at = sent.rbegin(); at != sent.rend(); ++at)
            if ((*at).value("method", "") == "textDocument/publishDiagnostics" && (*at)["params"]["uri"] == uri)
                return (*at)["params"];
        return nullptr;
    }
    LanguageServer& Server() { return server_; }

    // Grows for the session's whole life. Tests compare its size before and after a step to prove
    // that nothing was sent.
    std::vector<Json> sent;

private:
    // Declared before server_, so it is built first; the server may hold a reference to it from
    // construction on.
    QuietServices quiet_;
    LanguageServer server_;
};

// One session walks the whole life cycle: refused before initialize, answers and errors while
// running, refusals after shutdown, then the exit status.
TEST(LspProtocol, Manners)
{
    Session session;
    // Any request before initialize is refused with -32002.
    EXPECT_EQ(session.Call(1, "textDocument/hover")["error"]["code"], -32002);
    // A client that names no position encoding gets UTF-16.
    EXPECT_EQ(session.Call(2, "initialize", {{"capabilities", Json::object()}})["result"]["capabilities"]["positionEncoding"],
              "utf-16");
    // An unknown request method is answered with -32601.
    EXPECT_EQ(session.Call(3, "no/suchMethod")["error"]["code"], -32601);
    // Unknown notifications, and a cancel for a request already answered, must send nothing at
    // all.
    const size_t before = session.sent.size();
    session.Notify("no/suchNotification", Json::object());
    session.Notify("$/cancelRequest", {{"id", 3}});
    EXPECT_EQ(session.sent.size(), before);
    session.Raw("{not json");
    // Unparseable text is answered with -32700 and a null id, since no id could be read.
    EXPECT_EQ(session.sent.back()["error"]["code"], -32700);
    EXPECT_TRUE(session.sent.back()["id"].is_null());
    // An array, a bare number, an object used as an id and a non-string method each fail as an
    // invalid request, -32600.
    for (const char* shape : {R"([])", R"(5)", R"({"jsonrpc":"2.0","id":{},"method":"x"})", R"({"id":4,"method":7})"}) {
        session.Raw(shape);
        EXPECT_EQ(session.sent.back()["error"]["code"], -32600) << shape;
    }
    // A textDocument that is not an object, and a document that was never opened, are both invalid
    // params, -32602.
    EXPECT_EQ(session.Call(5, "textDocument/hover", {{"textDocument", 3}})["error"]["code"], -32602);
    EXPECT_EQ(session.Call(6, "textDocument/hover",
                           {{"textDocument", {{"uri", "file:///none"}}}, {"position", {{"line", 0}, {"character", 0}}}})["error"]["code"],
              -32602);
    // ExitStatus stays empty while the server runs.
    EXPECT_FALSE(session.Server().ExitStatus());
    // shutdown answers with a null result.
    EXPECT_TRUE(session.Call(7, "shutdown")["result"].is_null());
    // After shutdown, any further request is refused as invalid.
    EXPECT_EQ(session.Call(8, "textDocument/hover")["error"]["code"], -32600);
    session.Notify("exit", Json::object());
    // An exit that follows shutdown ends with status 0.
    EXPECT_EQ(session.Server().ExitStatus(), 0);

    // A separate session receives exit with no shutdown first, and that ends with status 1.
    Session abrupt;
    abrupt.Notify("exit", Json::object());
    EXPECT_EQ(abrupt.Server().ExitStatus(), 1);
}

// Each case gives the client's capabilities, the position encoding expected back, and whether the
// reply also carries the older offsetEncoding field.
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
        // A fresh session for each case, so one negotiation cannot leak into the next.
        const Json result = session.Call(1, "initialize", {{"capabilities", c.capabilities}})["result"];
        EXPECT_EQ(result["capabilities"]["positionEncoding"], c.encoding) << c.capabilities;
        EXPECT_EQ(result.contains("offsetEncoding"), c.oldStyle) << c.capabilities;
    }
}

// Runs on the sample game from SampleGameSuite, so map and image checks have real data to look
// things up in.
class LspScripts : public SampleGameSuite {
protected:
    // Lines of a script with Japanese, an emoji, tabs and faults in every field.
    static std::vector<std::string> Lines()
    {
        // A fixed script shared by several tests; its lines mix full-width and ASCII text, tabs,
        // an emoji, a comment and malformed commands.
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
                "bg,100,x,5",
                "1bg,900,14000,5000",
                "2,99,"};
    }
    // The line end goes after every line, the last one included, so the text always ends with a
    // line end.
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
    // Runs the real `check` command on the file and turns each line of its output into
    // "LINE|COLUMN|severity: message".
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
        // check counts lines from 1; the finding is stored 0-based to match protocol positions.
        const int line = std::stoi(text.substr(a + 1, b - a - 1));
        findings.push_back(std::to_string(line - 1) + "|" + text.substr(b + 1, c - b - 1) + "|" + text.substr(c + 2));
    }
    (void)utf8Lines;
    return findings;
}

// Turns published diagnostics into "LINE|severity|message", with severity 1 as error and anything
// else as warning. Every diagnostic must name pellomir as its source.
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

// Drops the column so check's findings can be compared with published ones, whose columns are in
// other units. For example, "4|7|error: bad" has its first bar at 1, rest "7|error: bad", a bar at
// 1 and ": " at 7, which gives "4|error|bad".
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

// Each file encoding is opened under each position encoding: six sessions, all of which must
// report exactly what `check` reports and keep every range inside its line.
TEST_F(LspScripts, DiagnosticsAreCheckFindingsInEveryEncodingAndPositionsStayInTheirLines)
{
    TempFolder folder("lsp_scripts");
    const std::vector<std::string> lines = Lines();
    const std::string utf8 = Joined(lines, "\r\n");
    // UTF-16LE is built by hand: the FF FE byte-order mark, then each code unit low byte first.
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
            // The server is told the file's real encoding, as the desktop services would report it
            // from the file's bytes.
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
            // Compares lines, severities and messages only; the column checks follow.
            EXPECT_EQ(Published(published), WithoutColumns(CheckedFindings(path, Game(), lines))) << file.name << " " << encoding;
            // Lines are split as the protocol splits them, the same way the server places its
            // positions.
            const std::vector<std::string> held = SplitProtocolLines(text).lines;
            const PositionEncoding unit = std::string(encoding) == "utf-8" ? PositionEncoding::Utf8 : PositionEncoding::Utf16;
            for (const Json& d : published["diagnostics"]) {
                const auto line = d["range"]["start"]["line"].get<size_t>();
                const int64_t start = d["range"]["start"]["character"], end = d["range"]["end"]["character"];
                // The line's full length in the negotiated unit is the largest column a range may
                // use.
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

// Seven edits are sent one by one to a live session. The same edits are then applied to an
// OpenScript, and its text is opened in a second session. The two must publish the same
// diagnostics.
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
        // The version rises by one with each change, so the final publication must carry 8.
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
    // The replay applies the same UTF-16 ranges through Replace directly, without going through
    // the protocol.
    for (const auto& e : edits) replay.Replace({e.sl, e.sc}, {e.el, e.ec}, e.text, PositionEncoding::Utf16);
    std::string text;
    // The held lines are rejoined with LF alone, so line ends that differ from the live session's
    // must not change any finding.
    for (size_t i = 0; i < replay.LineCount(); ++i) text += (i ? "\n" : "") + replay.Line(i);
    fresh.Notify("textDocument/didOpen",
                 {{"textDocument", {{"uri", uri}, {"languageId", "p"}, {"version", 1}, {"text", text}}}});
    EXPECT_EQ(edited["diagnostics"], fresh.Diagnostics(uri)["diagnostics"]);
    // At least one finding must remain, so the equality above compares something.
    EXPECT_FALSE(edited["diagnostics"].empty());

    // Closing a document publishes an empty list, clearing its findings from the client.
    session.Notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    EXPECT_TRUE(session.Diagnostics(uri)["diagnostics"].empty());
}

// Blank and whitespace-only text gets no finding. Text with no scene command gets one, worded as
// `check` words it. Once a background command is added, that finding goes away.
TEST_F(LspScripts, ANewFileHasNoFindingUntilItHoldsTextButNoSceneCommand)
{
    Session session;
    session.Call(1, "initialize", {{"capabilities", Json::object()}, {"initializationOptions", {{"gameDir", Game()}}}});
    const std::string uri = "untitled:new";
    session.Notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "p"}, {"version", 1}, {"text", "\n  \n"}}}});
    EXPECT_TRUE(session.Diagnostics(uri)["diagnostics"].empty());
    // A change without a range replaces the whole text.
    session.Notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                              {"contentChanges", {{{"text", "a note\n"}}}}});
    ASSERT_EQ(session.Diagnostics(uri)["diagnostics"].size(), 1u);
    // Worded as `check` words the same text in a file.
    TempFolder folder("lsp_new_file");
    WriteFileAtomically(folder.Path() + "/note.txt", "a note\n");
    // An empty line list is passed, since the helper does not read it.
    EXPECT_EQ(Published(session.Diagnostics(uri)), WithoutColumns(CheckedFindings(folder.Path() + "/note.txt", Game(), {})));
    session.Notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 3}}},
                                              {"contentChanges", {{{"text", "a note\nbg,100,4800,1920\n"}}}}});
    EXPECT_TRUE(session.Diagnostics(uri)["diagnostics"].empty());
}

// With no game folder the server warns on initialized. The background whose map is missing and the
// line whose image is missing both need the game to judge, so only the malformed third line is
// flagged.
TEST_F(LspScripts, WithoutAGameOnlySyntaxIsCheckedAndTheServerSaysWhy)
{
    Session session;
    session.Call(1, "initialize", {{"capabilities", Json::object()}});
    session.Notify("initialized", Json::object());
    // The message is expected as the last thing sent after initialized.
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
    // Works on a copy of the sample game, so deleting a map leaves the shared game untouched.
    const std::string game = folder.Path() + "/game/";
    std::filesystem::copy(Game(), game, std::filesystem::copy_options::recursive);
    Session session;
    session.Call(1, "initialize", {{"capabilities", Json::object()}, {"initializationOptions", {{"gameDir", game}}}});
    const std::string uri = "untitled:maps";
    session.Notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "p"}, {"version", 1},
                                                              {"text", "bg,100,4800,1920\n"}}}});
    EXPECT_TRUE(session.Diagnostics(uri)["diagnostics"].empty());
    // With nothing changed on disk, no reload happens.
    EXPECT_FALSE(session.Server().ReloadWhenGameChanged());
    std::filesystem::remove(game + "Map/0100.d2m.zip");
    // The map's removal is seen, and the open script is checked again without any edit.
    EXPECT_TRUE(session.Server().ReloadWhenGameChanged());
    ASSERT_EQ(session.Diagnostics(uri)["diagnostics"].size(), 1u);
    // The now-missing map is an error, severity 1.
    EXPECT_EQ(session.Diagnostics(uri)["diagnostics"][0]["severity"], 1);
}

// The client says it supports snippets and hierarchical symbols, which shapes the completion and
// symbol replies checked below.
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
    // Each call uses id 10 + line, so every position asked in this test gets its own id.
    const auto complete = [&](int line, int character) {
        return session.Call(10 + line, "textDocument/completion",
                            {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}})["result"]["items"];
    };
    const Json portraits = complete(4, 2);
    ASSERT_FALSE(portraits.empty());
    EXPECT_NE(portraits[0]["documentation"]["value"].get<std::string>().find(".png"), std::string::npos);
    // At character 4 of "2,1,ドヴィカ,x" the name field is completed. ドヴィク is used twice in the
    // document, so it sorts before the other name.
    const Json names = complete(3, 4);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0]["label"], "ドヴィク");  // used twice, first
    // At a line's start the command is offered as a snippet, insertTextFormat 2.
    EXPECT_EQ(complete(0, 0)[0]["insertTextFormat"], 2);
    // After "bg," map numbers are offered.
    EXPECT_FALSE(complete(5, 3).empty());  // maps

    const Json hover = session.Call(20, "textDocument/hover", {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 1}, {"character", 0}}}});
    const std::string value = hover["result"]["contents"]["value"];
    EXPECT_NE(value.find("2.Dovik"), std::string::npos) << value;
    // QuietServices returns "/pictures/…", and the hover shows it as a file URI.
    EXPECT_NE(value.find("file:///pictures/"), std::string::npos) << value;

    const Json symbols = session.Call(21, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}})["result"];
    ASSERT_GE(symbols.size(), 1u);
    // Scene names carry a 1-based line number after the command.
    EXPECT_EQ(symbols[0]["name"], "bg,100,4800,1920 · line 1");
    // The three dialogue lines below the background are its children. "2," has too few fields to
    // count as one.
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

// Each case sets the game folder in one place: the command line, initializationOptions or the
// environment. The warning must name that place.
TEST(LspProtocol, AMissingGameFolderIsBlamedOnTheSettingThatChoseIt)
{
    const struct {
        std::optional<std::string> option;  // --game-dir
        Json initializationOptions;
        std::optional<std::string> environment;
        const char* named;
    } cases[] = {
        {"/no/game", Json::object(), std::nullopt, "--game-dir"},
        {std::nullopt, {{"gameDir", "/no/game"}}, "/other", "initializationOptions.gameDir"},
        {std::nullopt, Json::object(), "/no/game", "$PELLOMIR_GAME_DIR"},
    };
    for (const auto& c : cases) {
        // The environment variable is set or unset for this case only and restored when the case
        // ends.
        testing::ScopedEnv environment("PELLOMIR_GAME_DIR", c.environment);
        QuietServices services;
        services.gameDirFailure = "the game folder /no/game does not exist";
        LanguageServerOptions options;
        options.gameDir = c.option;
        Session session(options, &services);
        session.Call(1, "initialize", {{"capabilities", Json::object()}, {"initializationOptions", c.initializationOptions}});
        session.Notify("initialized", Json::object());
        // The warning is expected to be the last message sent after initialized.
        const std::string message = session.sent.back()["params"]["message"];
        EXPECT_NE(message.find(std::string("the one ") + c.named + " names"), std::string::npos) << message;
        // It does not advise setting what is set.
        EXPECT_EQ(message.find("set --game-dir"), std::string::npos) << message;
    }
    // With nothing set anywhere, the warning must advise setting --game-dir.
    testing::ScopedEnv unset("PELLOMIR_GAME_DIR", std::nullopt);
    QuietServices services;
    services.gameDirFailure = "the Wine registry names no game folder";
    Session session({}, &services);
    session.Call(1, "initialize", {{"capabilities", Json::object()}});
    session.Notify("initialized", Json::object());
    EXPECT_NE(session.sent.back()["params"]["message"].get<std::string>().find("set --game-dir"), std::string::npos);
}

// Edge cases of the protocol, each answered in a way that names what went wrong.
TEST(LspProtocol, EdgesAnsweredByName)
{
    QuietServices services;
    Session session({}, &services);
    session.Call(1, "initialize", {{"capabilities", Json::object()}});
    // A request whose id is null is answered, with a null id.
    const size_t before = session.sent.size();
    // A null id still counts as a request: it is answered, and with a null id.
    session.Raw(R"({"jsonrpc":"2.0","id":null,"method":"textDocument/hover","params":{}})");
    ASSERT_EQ(session.sent.size(), before + 1);
    EXPECT_EQ(session.sent.back()["error"]["code"], -32600);
    EXPECT_TRUE(session.sent.back()["id"].is_null());
    // An unknown method is named; one whose name a standard exception could stand for is not taken
    // for a missing method.
    const Json unknown = session.Call(2, "textDocument/noSuchThing");
    EXPECT_EQ(unknown["error"]["code"], -32601);
    EXPECT_NE(unknown["error"]["message"].get<std::string>().find("textDocument/noSuchThing"), std::string::npos);

    // An exception inside a handler is an internal error with its message.
    session.Notify("textDocument/didOpen", {{"textDocument", {{"uri", "untitled:x"}, {"languageId", "p"}, {"version", 1},
                                                              {"text", "bg,100,4800,1920\n"}}}});
    // The failure is set only after the document is open, so the hover is the first call to meet
    // it.
    services.pictureFailure = "the picture folder is gone";
    const Json failed = session.Call(3, "textDocument/hover",
                                     {{"textDocument", {{"uri", "untitled:x"}}}, {"position", {{"line", 0}, {"character", 0}}}});
    EXPECT_EQ(failed["error"]["code"], -32603);
    EXPECT_NE(failed["error"]["message"].get<std::string>().find("the picture folder is gone"), std::string::npos);
}

// Two changes in one notification, where the second carries a number as its text. The whole batch
// is refused, so the first change must not be applied either.
TEST(LspProtocol, AFailedChangeInABatchLeavesTheDocumentAsItWas)
{
    Session session;
    session.Call(1, "initialize", {{"capabilities", Json::object()}});
    const std::string uri = "untitled:batch";
    session.Notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "p"}, {"version", 1},
                                                              {"text", "bg,100,4800,1920\nbg,1,x,2\n"}}}});
    const Json before = session.Diagnostics(uri);
    const Json good = {{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                       {"text", "bg,1,y,3\n"}};
    const Json bad = {{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                      {"text", 7}};
    session.Notify("textDocument/didChange",
                   {{"textDocument", {{"uri", uri}, {"version", 2}}}, {"contentChanges", Json::array({good, bad})}});
    // Reaches into the server's own document store to see the text it holds, not only what it
    // published.
    const Document* held = session.Server().Documents().Find(uri);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->script->Text(), "bg,100,4800,1920\nbg,1,x,2\n");
    // The per-line data and the script must still agree in line count after the refused batch.
    EXPECT_EQ(held->lines.size(), held->script->LineCount());
    // No new diagnostics with changed content were published.
    EXPECT_EQ(session.Diagnostics(uri), before);
}

// Line arguments are 0-based and the window gets 1-based lines, so kMaxScriptJumpLine - 1 arrives
// as kMaxScriptJumpLine, the largest the request can carry.
TEST(LspProtocol, ShowLineAndTheWindowsRequestAgreeOnWhatTheyCarry)
{
    QuietServices services;
    Session session({}, &services);
    session.Call(1, "initialize", {{"capabilities", Json::object()}});
    const auto show = [&](int id, const std::string& uri, int64_t line) {
        return session.Call(id, "workspace/executeCommand",
                            {{"command", "pellomir.showLine"}, {"arguments", Json::array({uri, line})}});
    };
    // The largest line the request carries goes through; one past it is refused before any window.
    EXPECT_TRUE(show(2, "file:///s/a.txt", kMaxScriptJumpLine - 1)["result"].is_null());
    EXPECT_EQ(services.shown, "/s/a.txt:" + std::to_string(kMaxScriptJumpLine));
    services.shown.clear();
    // One more is refused as invalid params, and nothing reaches the window.
    EXPECT_EQ(show(3, "file:///s/a.txt", kMaxScriptJumpLine)["error"]["code"], -32602);
    // A path the request cannot carry, said with its reason.
    const Json newline = show(4, "file:///s/a%0Ab.txt", 0);
    EXPECT_EQ(newline["error"]["code"], -32803);
    EXPECT_NE(newline["error"]["message"].get<std::string>().find("line break"), std::string::npos) << newline;
    EXPECT_EQ(services.shown, "");
    // What the window could not do is the request's error, not a success.
    services.showAnswer = "no Pellomir window runs, and the display :9 (DISPLAY) cannot be reached to start one on";
    const Json refused = show(5, "file:///s/a.txt", 0);
    EXPECT_EQ(refused["error"]["code"], -32803);
    EXPECT_EQ(refused["error"]["message"], services.showAnswer);
}

// The runtime folder is a fresh temporary one and Wayland is unset, so only the X display :97 can
// be tried; the test expects nothing to be listening there.
TEST(LspProtocol, AnUnreachableDisplayIsNoWindowStarted)
{
    TempFolder folder("lsp_display");
    testing::ScopedEnv runtime("XDG_RUNTIME_DIR", folder.Path());
    testing::ScopedEnv display("DISPLAY", ":97");
    testing::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    WriteFileAtomically(folder.Path() + "/s.txt", "bg,100,1,1\n");
    DesktopSceneServices services(folder.Path() + "/cache");
    const std::string answer = services.ShowLine({folder.Path() + "/s.txt", 1, std::nullopt}, "");
    EXPECT_NE(answer.find("cannot be reached"), std::string::npos) << answer;
}

// The scene sent with a show request is taken from the editor's buffer, and is marked saved only
// while the buffer matches the file.
TEST_F(LspScripts, ShowInPellomirCarriesTheBuffersScene)
{
    QuietServices services;
    Session session({}, &services);
    session.Call(1, "initialize", {{"capabilities", Json::object()}, {"initializationOptions", {{"gameDir", Game()}}}});
    const std::string uri = "file:///s/scene.txt";
    session.Notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "p"}, {"version", 1},
                                                              {"text", "bg,100,4800,1920\n2,3,A,one\n2,3,B,two\n"}}}});
    const auto show = [&](int id, int64_t line) {
        session.Call(id, "workspace/executeCommand", {{"command", "pellomir.showLine"}, {"arguments", Json::array({uri, line})}});
        return services.shownScene;
    };
    std::optional<ScriptJumpScene> scene = show(2, 2);
    ASSERT_TRUE(scene);
    EXPECT_TRUE(scene->saved);
    EXPECT_EQ(scene->dialogue, "2,3,B,two");
    // A line inserted above the cursor, unsaved: the same line number is now another line.
    session.Notify("textDocument/didChange",
                   {{"textDocument", {{"uri", uri}, {"version", 2}}},
                    {"contentChanges", {{{"range", {{"start", {{"line", 1}, {"character", 0}}}, {"end", {{"line", 1}, {"character", 0}}}}},
                                         {"text", "bg,120,2200,900\n"}}}}});
    scene = show(3, 2);
    ASSERT_TRUE(scene);
    EXPECT_FALSE(scene->saved);
    EXPECT_EQ(scene->background, "bg,120,2200,900");
    EXPECT_EQ(scene->dialogue, "2,3,A,one");
    EXPECT_EQ(services.shown, "/s/scene.txt:3");
    session.Notify("textDocument/didSave", {{"textDocument", {{"uri", uri}}}});
    // After didSave the buffer matches the file again.
    EXPECT_TRUE(show(4, 2)->saved);
}

// A change for a document that was never opened is ignored, and the user is told only once. A save
// that carries text opens the document under that name.
TEST_F(LspScripts, ARenamedBufferIsOpenedByItsSaveAndAnUnknownOneIsToldOnce)
{
    Session session;
    session.Call(1, "initialize", {{"capabilities", Json::object()}, {"initializationOptions", {{"gameDir", Game()}}}});
    const std::string renamed = "file:///s/renamed.txt";
    const Json edit = {{"textDocument", {{"uri", renamed}, {"version", 5}}},
                       {"contentChanges", {{{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                                            {"text", "x"}}}}};
    session.Notify("textDocument/didChange", edit);
    session.Notify("textDocument/didChange", edit);
    // Counts only the messages that name this URI, so any other warning does not change the count.
    const auto told = std::count_if(session.sent.begin(), session.sent.end(), [&](const Json& m) {
        return m.value("method", "") == "window/showMessage"
            && m["params"]["message"].get<std::string>().find(renamed) != std::string::npos;
    });
    EXPECT_EQ(told, 1);
    // The save under the new name carries the text: from then on it is open.
    session.Notify("textDocument/didSave", {{"textDocument", {{"uri", renamed}}}, {"text", "bg,100,4800,1920\n2,99,x,y\n"}});
    const Json diagnostics = session.Diagnostics(renamed);
    ASSERT_FALSE(diagnostics.is_null());
    // One finding, from the "2,99,x,y" line.
    EXPECT_EQ(diagnostics["diagnostics"].size(), 1u);
    const Json hover = session.Call(2, "textDocument/hover",
                                    {{"textDocument", {{"uri", renamed}}}, {"position", {{"line", 0}, {"character", 0}}}});
    // A hover now gets a result, not an error, so the document is open.
    EXPECT_TRUE(hover.contains("result")) << hover;
    // A save with the text of an open document brings the server in step with it.
    session.Notify("textDocument/didSave", {{"textDocument", {{"uri", renamed}}}, {"text", "bg,100,4800,1920\n"}});
    EXPECT_TRUE(session.Diagnostics(renamed)["diagnostics"].empty());
}

// Ranges are checked in both position encodings, so every expected column is given in UTF-8 bytes
// and in UTF-16 units.
TEST_F(LspScripts, UnderlinesCoverWhatTheFindingNames)
{
    for (const char* encoding : {"utf-16", "utf-8"}) {
        QuietServices services;
        Session session({}, &services);
        session.Call(1, "initialize", {{"capabilities", {{"general", {{"positionEncodings", {encoding}}}}}},
                                       {"initializationOptions", {{"gameDir", Game()}}}});
        const bool utf8 = std::string(encoding) == "utf-8";
        const auto diagnostics = [&](const std::string& uri, const std::string& text) {
            session.Notify("textDocument/didOpen",
                           {{"textDocument", {{"uri", uri}, {"languageId", "p"}, {"version", 1}, {"text", text}}}});
            return session.Diagnostics(uri)["diagnostics"];
        };
        const auto range = [](const Json& d) {
            return std::to_string(d["range"]["start"]["line"].get<int>()) + ":" + std::to_string(d["range"]["start"]["character"].get<int>())
                + "-" + std::to_string(d["range"]["end"]["line"].get<int>()) + ":" + std::to_string(d["range"]["end"]["character"].get<int>());
        };
        // UTF-8 script: the emoji alone (2 UTF-16 units, 4 bytes), not to the end of its field.
        const Json emoji = diagnostics("file:///s/u.txt", "bg,100,4800,1920\n2,3,名前😀は,text\n");
        ASSERT_EQ(emoji.size(), 1u) << emoji;
        // In "2,3,名前😀は,text" the emoji starts after "2,3," (4 bytes) and 名前 (6 bytes), at 10 to 14
        // in UTF-8. In UTF-16 that is 4 + 2 = 6 to 8.
        EXPECT_EQ(range(emoji[0]), utf8 ? "1:10-1:14" : "1:6-1:8") << encoding;
        // A malformed line: the whole command.
        const Json malformed = diagnostics("file:///s/m.txt", "bg,100,4800,1920\n  2,99,  \n");
        ASSERT_EQ(malformed.size(), 1u) << malformed;
        // The command "2,99," starts after two spaces and is 5 characters long, so it covers 2 to
        // 7 in either encoding.
        EXPECT_EQ(range(malformed[0]), "1:2-1:7") << encoding;
        // A stray character before a background command: a warning over it.
        const Json stray = diagnostics("file:///s/t.txt", "bg,100,4800,1920\n1bg,900,14000,5000\n");
        ASSERT_EQ(stray.size(), 1u) << stray;
        EXPECT_EQ(stray[0]["severity"], 2);
        // The stray "1" before "bg" is one ASCII character: 0 to 1, a warning.
        EXPECT_EQ(range(stray[0]), "1:0-1:1");
        // A Shift-JIS script: such a character is an error wherever it stands, each one alone.
        services.fileEncoding = ScriptEncoding::ShiftJis;
        const Json sjis = diagnostics("file:///s/sjis.txt", "; 注😀\n＃ 第一幕😀\nbg,100,4800,1920\n2,3,名前😀,本文\n");
        ASSERT_EQ(sjis.size(), 3u) << sjis;
        for (const Json& d : sjis) EXPECT_EQ(d["severity"], 1) << d;
        // In "; 注😀" the emoji follows "; " and 注: 3 to 5 in UTF-16, and 2 + 3 = 5 to 9 in UTF-8.
        EXPECT_EQ(range(sjis[0]), utf8 ? "0:5-0:9" : "0:3-0:5");
        EXPECT_EQ(sjis[2]["range"]["start"]["line"], 3);
    }
}

// Headings may start with a full-width ＃ or an ASCII #. The outline is asked for both with and
// without hierarchy support.
TEST_F(LspScripts, TheOutlineNestsScenesUnderHeadingsAndKeepsEveryLine)
{
    const std::string text = "; note\nbg,100,1,1\n＃ 第一幕　村\nbg,100,4800,1920\n2,3,A,one\nbg,100,4800,1920\nbg,100,4800,1920\n"
                             "# 第二幕\n2,3,B,two\nbg,120,2200,900\n";
    for (const bool hierarchical : {true, false}) {
        Session session;
        session.Call(1, "initialize",
                     {{"capabilities", {{"textDocument", {{"documentSymbol", {{"hierarchicalDocumentSymbolSupport", hierarchical}}}}}}},
                      {"initializationOptions", {{"gameDir", Game()}}}});
        session.Notify("textDocument/didOpen", {{"textDocument", {{"uri", "untitled:o"}, {"languageId", "p"}, {"version", 1}, {"text", text}}}});
        const Json symbols = session.Call(2, "textDocument/documentSymbol", {{"textDocument", {{"uri", "untitled:o"}}}})["result"];
        if (hierarchical) {
            // The hierarchy has a scene before any heading, then the two acts.
            ASSERT_EQ(symbols.size(), 3u) << symbols;  // a scene before any heading, then two acts
            EXPECT_EQ(symbols[0]["name"], "bg,100,1,1 · line 2");
            EXPECT_EQ(symbols[1]["name"], "第一幕　村 · line 3");
            EXPECT_EQ(symbols[1]["kind"], 2);
            ASSERT_EQ(symbols[1]["children"].size(), 3u);  // three equal background lines, each its own
            EXPECT_EQ(symbols[1]["children"][0]["kind"], 19);
            EXPECT_EQ(symbols[1]["children"][0]["children"][0]["kind"], 24);
            EXPECT_EQ(symbols[1]["children"][2]["name"], "bg,100,4800,1920 · line 7");
            EXPECT_EQ(symbols[1]["range"]["end"]["line"], 6);
            EXPECT_EQ(symbols[2]["name"], "第二幕 · line 8");
            // The second act's dialogue line comes before its first background, so it hangs
            // straight under the act.
            ASSERT_EQ(symbols[2]["children"].size(), 2u);  // a line of dialogue before its act's first scene
            EXPECT_EQ(symbols[2]["children"][0]["kind"], 24);
        } else {
            // The flat list: the first scene, act one, its three scenes and one dialogue line, act
            // two, its dialogue line and its scene, 9 in all.
            ASSERT_EQ(symbols.size(), 9u) << symbols;
            std::set<std::string> names;
            for (const Json& symbol : symbols) names.insert(symbol["name"].get<std::string>());
            // Equal commands stay distinct because each name carries its line number.
            EXPECT_EQ(names.size(), symbols.size());
            EXPECT_EQ(symbols[3]["containerName"], "bg,100,4800,1920 · line 4");  // a line of dialogue: its scene
            EXPECT_EQ(symbols[2]["containerName"], "第一幕　村 · line 3");        // a scene: its act
        }
    }
}

// Completions for the background's centre and for NPCs by id and by name.
TEST_F(LspScripts, CompletesTheWholeCentreAndNpcsByName)
{
    QuietServices services;
    Session session({}, &services);
    session.Call(1, "initialize", {{"capabilities", Json::object()}, {"initializationOptions", {{"gameDir", Game()}}}});
    const std::string uri = "untitled:c";
    session.Notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "p"}, {"version", 1},
                                                              {"text", "bg,100,\n16,\n16,8\n16,名１５\n"}}}});
    const auto complete = [&](int line, int character) {
        return session.Call(10 + line, "textDocument/completion",
                            {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}})["result"];
    };
    // After "bg,100," at character 7 one item is offered, and it fills in X and Y together.
    const Json centre = complete(0, 7)["items"];
    ASSERT_EQ(centre.size(), 1u);
    const std::string whole = centre[0]["textEdit"]["newText"];
    EXPECT_NE(whole.find(','), std::string::npos) << whole;  // X and Y at once

    // After "16," every NPC is offered, each labelled with its id and name and documented with its
    // picture.
    const Json all = complete(1, 3)["items"];
    ASSERT_GT(all.size(), 10u);
    for (const Json& item : all) {
        EXPECT_NE(item["label"].get<std::string>().find(' '), std::string::npos) << item;  // id and name
        EXPECT_NE(item.value("documentation", Json::object()).value("value", "").find(".png"), std::string::npos) << item;
    }
    // After "16,8" only ids starting with 8 remain.
    const Json byId = complete(2, 4);
    ASSERT_FALSE(byId["items"].empty());
    for (const Json& item : byId["items"]) EXPECT_EQ(item["textEdit"]["newText"].get<std::string>()[0], '8');
    // The built-in table's names are "仮名１５" and the like: a part of one within it.
    const Json byName = complete(3, 6);
    // The list is marked incomplete, so the client asks again as more is typed.
    EXPECT_TRUE(byName["isIncomplete"]);
    ASSERT_FALSE(byName["items"].empty());
    for (const Json& item : byName["items"]) {
        EXPECT_NE(item["label"].get<std::string>().find("名１５"), std::string::npos) << item;
        // filterText starts with the typed text, so a client that filters by prefix keeps items
        // that matched inside the name.
        EXPECT_EQ(item["filterText"].get<std::string>().rfind("名１５", 0), 0u) << item;
    }
}

// Lines that end in a lone CR are one line to `check`; the server finds what check finds.
TEST_F(LspScripts, LoneCarriageReturnsReadAsCheckReadsThem)
{
    // One script ends every line with a lone CR, the other mixes CR into LF lines.
    TempFolder folder("lsp_cr");
    const struct {
        const char* name;
        std::string text;
    } scripts[] = {
        {"all_cr.txt", "bg,100,4800,1920\r2,3,A,one\r2,99,x,y\r"},
        {"mixed.txt", "bg,100,4800,1920\n2,3,A,one\rbg,1\n2,99,x,y\n"},
    };
    for (const auto& script : scripts) {
        const std::string path = folder.Path() + "/" + script.name;
        WriteFileAtomically(path, script.text);
        QuietServices services;
        services.fileEncoding = ScriptEncoding::Utf8;
        Session session({}, &services);
        session.Call(1, "initialize", {{"capabilities", Json::object()}, {"initializationOptions", {{"gameDir", Game()}}}});
        session.Notify("textDocument/didOpen", {{"textDocument", {{"uri", FileUriOf(path)}, {"languageId", "p"}, {"version", 1},
                                                                  {"text", script.text}}}});
        // check numbers lines as its reader does; the server places a finding on the client's line
        // that starts the reader's line.
        std::vector<std::string> expected = WithoutColumns(CheckedFindings(path, Game(), {}));
        const ProtocolLines split = SplitProtocolLines(script.text);
        std::vector<size_t> starts{0};  // the client's line that starts each of check's lines
        for (size_t i = 0; i + 1 < split.lines.size(); ++i)
            if (split.ends[i] != LineEnd::Cr) starts.push_back(i + 1);
        for (std::string& finding : expected) {
            const size_t bar = finding.find('|');
            // at() makes a finding on a line the mapping lacks fail loudly instead of reading past
            // the vector.
            finding = std::to_string(starts.at(std::stoul(finding.substr(0, bar)))) + finding.substr(bar);
        }
        EXPECT_EQ(Published(session.Diagnostics(FileUriOf(path))), expected) << script.name;
    }
}

// The text as an editor holds it, kept apart from the server's code: a string, positions found by
// walking it with the protocol's line ends.
class TextModel {
public:
    // The model holds the text as one string; every position and line is found by walking it.
    explicit TextModel(std::string text) : text_(std::move(text)) {}
    const std::string& Text() const { return text_; }
    // Walks past `line` line ends, counting CR LF, CR and LF as one each. A line past the last
    // returns the text's end. Characters are counted in bytes and clamped to the line's end, which
    // fits ASCII text under UTF-8 positions.
    size_t Offset(int64_t line, int64_t character) const
    {
        size_t at = 0;
        for (int64_t l = 0; l < line; ++l) {
            while (at < text_.size() && text_[at] != '\n' && text_[at] != '\r') ++at;
            if (at == text_.size()) return at;
            // A CR directly followed by LF is one line end of 2 bytes, not two.
            at += text_.compare(at, 2, "\r\n") == 0 ? 2 : 1;
        }
        size_t end = at;
        while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
        return std::min(at + static_cast<size_t>(character), end);
    }
    void Replace(size_t from, size_t to, const std::string& with) { text_.replace(from, to - from, with); }
    // Splits by the same rule as Offset, so a trailing line end yields a last, empty line. For
    // example, "a\r\nb\r" gives "a", "b", "".
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines(1);
        for (size_t at = 0; at < text_.size(); ++at) {
            if (text_[at] == '\r' || text_[at] == '\n') {
                if (text_.compare(at, 2, "\r\n") == 0) ++at;
                lines.emplace_back();
            } else {
                lines.back() += text_[at];
            }
        }
        return lines;
    }
    int64_t LineCount() const { return static_cast<int64_t>(Lines().size()); }

private:
    std::string text_;
};

// Random edits that make and break CR LF pairs, checked after every step against the model's lines
// and text, and at the end against a fresh open of the same text.
TEST_F(LspScripts, EditsThatMakeOrBreakCrLfPairsKeepTheEditorsLines)
{
    // Pieces that join into scene commands, faults and line ends of every kind.
    const std::vector<std::string> pieces = {"\r", "\n", "\r\n", "bg,100,4800,1920", "2,3,A,x", "2,99,", "bg,1", ",", "x", ""};
    // A fixed seed keeps every round the same from run to run, so a failure can be repeated.
    std::mt19937 random(20261218);
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    for (int round = 0; round < 40; ++round) {
        // The starting text already mixes CR LF, a lone CR, LF and a trailing CR: five model
        // lines, the last empty.
        TextModel model("bg,100,4800,1920\r\n2,3,A,x\rbg,1\n2,99,\r");
        Session session;
        // UTF-8 positions, so the model's byte columns are the server's columns.
        session.Call(1, "initialize", {{"capabilities", {{"general", {{"positionEncodings", {"utf-8"}}}}}},
                                       {"initializationOptions", {{"gameDir", Game()}}}});
        const std::string uri = "untitled:model";
        session.Notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "p"}, {"version", 1}, {"text", model.Text()}}}});
        for (int step = 0; step < 25; ++step) {
            const std::vector<std::string> lines = model.Lines();
            // The end line is 0 to 2 lines below the start, clamped to the last line.
            int64_t sl = static_cast<int64_t>(pick(lines.size())), el = sl + static_cast<int64_t>(pick(3));
            el = std::min<int64_t>(el, static_cast<int64_t>(lines.size()) - 1);
            // Often at a line's very start or end, where CR and LF meet.
            const auto column = [&](int64_t line) {
                const auto length = static_cast<int64_t>(lines[static_cast<size_t>(line)].size());
                const size_t kind = pick(3);
                // One third each: the line's start, its end, or any column in between.
                return kind == 0 ? 0 : kind == 1 ? length : static_cast<int64_t>(pick(static_cast<size_t>(length) + 1));
            };
            int64_t sc = column(sl), ec = column(el);
            // Only on a single line can the end fall before the start; across lines the end's line
            // is always later.
            if (el == sl && ec < sc) std::swap(sc, ec);
            std::string text;
            // Zero to two pieces, so a step may also delete without inserting.
            for (size_t n = pick(3); n-- > 0;) text += pieces[pick(pieces.size())];
            // The model is edited first, with offsets taken from its text before the change, the
            // same text the server's range refers to.
            model.Replace(model.Offset(sl, sc), model.Offset(el, ec), text);
            session.Notify("textDocument/didChange",
                           {{"textDocument", {{"uri", uri}, {"version", step + 2}}},
                            {"contentChanges", {{{"range", {{"start", {{"line", sl}, {"character", sc}}}, {"end", {{"line", el}, {"character", ec}}}}},
                                                 {"text", text}}}}});
            const Document* held = session.Server().Documents().Find(uri);
            ASSERT_NE(held, nullptr);
            std::vector<std::string> serverLines;
            for (size_t i = 0; i < held->script->LineCount(); ++i) serverLines.push_back(held->script->Line(i));
            // The server's lines must split exactly as the editor's, including lines made or
            // removed by a joined or broken CR LF.
            ASSERT_EQ(serverLines, model.Lines()) << "round " << round << " step " << step;
            // The full text must match too, line ends included, which the line list alone does not
            // show.
            ASSERT_EQ(held->script->Text(), model.Text());
        }
        // What the server found, edit by edit, is what it finds in the same text opened anew.
        Session fresh;
        fresh.Call(1, "initialize", {{"capabilities", {{"general", {{"positionEncodings", {"utf-8"}}}}}},
                                     {"initializationOptions", {{"gameDir", Game()}}}});
        fresh.Notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "p"}, {"version", 1}, {"text", model.Text()}}}});
        // The diagnostics kept up edit by edit must equal those of the same text opened in one go.
        ASSERT_EQ(session.Diagnostics(uri)["diagnostics"], fresh.Diagnostics(uri)["diagnostics"]) << "round " << round;
    }
}

}  // namespace
}  // namespace pellomir
