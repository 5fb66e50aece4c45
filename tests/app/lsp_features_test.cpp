// The language server's editor features over the sample game: the parts of a line, semantic
// tokens, folding, signature help, inlay hints, highlights, references, workspace symbols, the
// hover's text, quick fixes (applied through the server, which must then find the line mended),
// the code actions' kinds, and follow mode's traffic to the window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "SampleGameSuite.h"
#include "TempFolder.h"
#include "app/lsp/FoldingRanges.h"
#include "app/lsp/LanguageServer.h"
#include "app/lsp/QuickFixes.h"
#include "app/lsp/ScriptLineParts.h"
#include "app/lsp/SemanticTokens.h"
#include "app/lsp/SignatureHelp.h"
#include "app/lsp/Uri.h"
#include "app/lsp/WorkspaceSymbols.h"
#include "app/scene/DialogueTextFit.h"
#include "formats/Dtx.h"
#include "platform/Cp932.h"
#include "platform/Error.h"
#include "platform/PendingFile.h"
#include "scenario/Characters.h"
#include "scenario/NpcDefs.h"
#include "scenario/Scenario.h"

namespace pellomir {
namespace {

using testing::SampleGameSuite;
using testing::TempFolder;

// Pictures named but not drawn; the window's side kept in a list.
class FakeServices : public SceneServices {
public:
    // Hands the given folder back unchanged and throws Error when none is given, so these tests
    // never search the machine for a game; each Session passes the sample game's folder as its
    // gameDir option.
    std::string FindGameDir(const std::optional<std::string>& given) override
    {
        if (!given) throw Error("no game folder");
        return *given;
    }
    // The NPC table and the dialogue fit measure are the real ones, so the hints, hovers and fixes
    // below count and cut lines with the real functions; only pictures and the window are faked.
    StringList NpcDefs() override { return BuiltinNpcDefs(); }
    MeasureTextFit Measure() override { return MeasureDialogueTextFit; }
    // Ignores the step inputs and the scenario: every scene picture becomes /pictures/<key>.png,
    // which is why the tests look only for the /pictures/ prefix.
    std::string ScenePicture(const std::string& key, const MapStepInput*, const DialogueStepInput*, Scenario&) override
    {
        return "/pictures/" + key + ".png";
    }
    // Portraits get the same made-up path form, so hover links end up as file URIs under
    // /pictures/.
    std::string PortraitPicture(const std::string& key, const TDtxImage&) override { return "/pictures/" + key + ".png"; }
    // Records each request in the order it comes and answers with windowAnswer; the follow-mode
    // test sets that to a message to play a window that will not take the line.
    std::string ShowLine(const ScriptJumpRequest& request, const std::string&) override
    {
        followed.push_back(request);
        return windowAnswer;
    }
    // Keeps whatever encoding the server asks about, so no file's bytes are inspected here.
    std::optional<ScriptEncoding> FileEncoding(const std::string&, ScriptEncoding asked) override { return asked; }
    std::vector<ScriptJumpRequest> followed;
    std::string windowAnswer;
};

// Drives a LanguageServer in process: requests and notifications go in as JSON text through
// Handle, and every message the server emits comes back through the callback, parsed, onto sent in
// order, responses and server-to-client requests alike.
class Session {
public:
    // server_ is declared after services and sent, so both are built before the server takes a
    // reference to services and a callback that pushes onto sent; moving server_ above them would
    // hand it unbuilt members.
    explicit Session(const std::string& game, Json capabilities = Json::object(), Json more = Json::object())
        : server_({}, services, [this](const std::string& body) { sent.push_back(Json::parse(body)); })
    {
        // update() merges more at the top level, replacing keys of the same name, so a test can
        // add rootUri beside the capabilities and the gameDir option.
        Json params = {{"capabilities", capabilities}, {"initializationOptions", {{"gameDir", game}}}};
        params.update(more);
        // The initialize answer is kept for the capabilities test; the initialized notification
        // follows before any other traffic.
        initialize = Call("initialize", params);
        Notify("initialized", Json::object());
    }
    Json Call(const std::string& method, Json params)
    {
        // Ids start at 1 with the initialize call and never repeat within a session, so the
        // message in sent with this id and no method is this call's answer.
        const int id = ++ids_;
        server_.Handle(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump());
        // Messages with a method are skipped because the server's own requests, such as
        // window/showDocument, carry ids too and one may equal this id; an error response has no
        // result and is returned whole.
        for (const Json& message : sent)
            if (message.contains("id") && message["id"] == id && !message.contains("method"))
                return message.contains("result") ? message["result"] : message;
        // Returned as a JSON string when no answer with this id was sent, so a comparison with an
        // expected value fails visibly.
        return "no answer";
    }
    void Notify(const std::string& method, Json params)
    {
        // No id, so the server sends no response to it.
        server_.Handle(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump());
    }
    void Open(const std::string& uri, const std::string& text)
    {
        // Version 1 matches the start of version_, so the first Replace reports version 2.
        Notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "p"}, {"version", 1}, {"text", text}}}});
    }
    void Replace(const std::string& uri, int line, int fromCharacter, int toLine, int toCharacter, const std::string& text)
    {
        // One ranged change per notification: the text between (line, fromCharacter) and (toLine,
        // toCharacter) becomes text; equal ends make an insertion, as the follow test does at 0:0.
        Notify("textDocument/didChange",
               {{"textDocument", {{"uri", uri}, {"version", ++version_}}},
                {"contentChanges",
                 {{{"range", {{"start", {{"line", line}, {"character", fromCharacter}}},
                              {"end", {{"line", toLine}, {"character", toCharacter}}}}},
                   {"text", text}}}}});
    }
    Json At(const std::string& method, const std::string& uri, int line, int character, Json more = Json::object())
    {
        Json params = {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
        params.update(more);
        return Call(method, params);
    }
    Json Lines(const std::string& method, const std::string& uri, int first, int last)
    {
        return Call(method, {{"textDocument", {{"uri", uri}}},
                             {"range", {{"start", {{"line", first}, {"character", 0}}}, {"end", {{"line", last}, {"character", 0}}}}}});
    }
    Json Diagnostics(const std::string& uri) const
    {
        // Walks backwards so the newest publishDiagnostics for the uri wins, which after an edit
        // is the list for the mended text; null when none was sent, and a null Json also reports
        // empty().
        for (auto at = sent.rbegin(); at != sent.rend(); ++at)
            if (at->value("method", "") == "textDocument/publishDiagnostics" && (*at)["params"]["uri"] == uri)
                return (*at)["params"]["diagnostics"];
        return nullptr;
    }
    std::vector<Json> SentOf(const std::string& method) const
    {
        // Notifications and server requests alike, oldest first; the picture test reads the last
        // showMessage.
        std::vector<Json> found;
        for (const Json& message : sent)
            if (message.value("method", "") == method) found.push_back(message);
        return found;
    }
    // Exposed for Idle, after which the follow mode's pending line has been sent, and for handing
    // the server raw responses.
    LanguageServer& Server() { return server_; }

    // Public so tests can set windowAnswer and read followed.
    FakeServices services;
    std::vector<Json> sent;
    Json initialize;

private:
    LanguageServer server_;
    int ids_ = 0;
    int version_ = 1;
};

// Client capabilities saying code action literals of kind quickfix are understood; without them
// the server offers commands only, and no fixes, as CodeActionKindsAndThePictureCommand shows.
const Json kLiterals = {{"textDocument", {{"codeAction", {{"codeActionLiteralSupport", {{"codeActionKind", {{"valueSet", {"quickfix"}}}}}}}}}}};

// Ends every line with a newline, the last too: {"a", "b"} gives "a\nb\n", and an empty list gives
// an empty text.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// --- What a line is made of -------------------------------------------------------------------

TEST(LspLineParts, KindsAndPartsOfEveryLine)
{
    // Each case: a line, its held kind, and its parts in order as kind and text; an empty parts
    // list means the line has none.
    const struct {
        std::string line;
        HeldLineKind kind;
        std::vector<std::pair<LinePartKind, std::string>> parts;
    } cases[] = {
        {"＃ 第一幕　川辺の村", HeldLineKind::Heading, {{LinePartKind::Heading, "＃ 第一幕　川辺の村"}}},
        {"  # Act 2", HeldLineKind::Heading, {{LinePartKind::Heading, "# Act 2"}}},
        {"; note", HeldLineKind::Comment, {{LinePartKind::Comment, "; note"}}},
        {"bg, 100 ,4800,1920", HeldLineKind::Background,
         {{LinePartKind::Keyword, "bg"}, {LinePartKind::Map, "100"}, {LinePartKind::Coordinate, "4800"},
          {LinePartKind::Coordinate, "1920"}}},
        {"\t2,3,ドヴィク,やあ</n>元気?</n>", HeldLineKind::Dialogue,
         {{LinePartKind::Character, "2"}, {LinePartKind::Portrait, "3"}, {LinePartKind::Name, "ドヴィク"},
          {LinePartKind::Text, "やあ"}, {LinePartKind::LineBreak, "</n>"}, {LinePartKind::Text, "元気?"},
          {LinePartKind::LineBreak, "</n>"}}},
        {"16,83,漁師,a,b,c", HeldLineKind::Dialogue,
         {{LinePartKind::Character, "16"}, {LinePartKind::Portrait, "83"}, {LinePartKind::Name, "漁師"},
          {LinePartKind::Text, "a,b,c"}}},
        {"wait,30", HeldLineKind::GameCommand, {{LinePartKind::CommandName, "wait"}, {LinePartKind::CommandArgument, "30"}}},
        {"fadeout", HeldLineKind::GameCommand, {{LinePartKind::CommandName, "fadeout"}}},
        {"そして夜が来た。", HeldLineKind::Prose, {}},
        {" \t", HeldLineKind::Blank, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KindOfHeldLine(c.line), c.kind) << c.line;
        std::vector<std::pair<LinePartKind, std::string>> parts;
        // Parts hold byte offsets into the UTF-8 line: for "  # Act 2" the heading begins at 2, so
        // leading blanks belong to no part.
        for (const LinePart& part : PartsOfLine(c.line)) parts.emplace_back(part.kind, c.line.substr(part.begin, part.end - part.begin));
        EXPECT_EQ(parts, c.parts) << c.line;
    }
    // The title drops the mark and the blanks after it, a full-width blank as well as an ASCII
    // space.
    EXPECT_EQ(HeadingTitle("＃ 第一幕　川辺の村"), "第一幕　川辺の村");
    EXPECT_EQ(HeadingTitle("＃　第二幕"), "第二幕");
}

// --- Semantic tokens --------------------------------------------------------------------------

// The data decoded back into absolute tokens: "line:start+length=type".
std::vector<std::string> DecodedTokens(const Json& data)
{
    // Each token is five numbers: line delta, start delta, length, type index and modifiers, the
    // last left unread here.
    std::vector<std::string> tokens;
    const auto& types = SemanticTokenTypes();
    int64_t line = 0, start = 0;
    // Steps by five and stops before a trailing group of fewer than five numbers.
    for (size_t i = 0; i + 4 < data.size() + 1 && i + 5 <= data.size(); i += 5) {
        const int64_t deltaLine = data[i], deltaStart = data[i + 1];
        line += deltaLine;
        // A start is relative to the previous token's only on the same line: 1:7+4 then 1:12+4
        // arrive as deltas (0, 5), while 2:0 after 1:12 arrives as (1, 0).
        start = deltaLine > 0 ? deltaStart : start + deltaStart;
        // at() throws on a type index outside the legend, failing the test instead of reading past
        // the list.
        tokens.push_back(std::to_string(line) + ":" + std::to_string(start) + "+" + std::to_string(data[i + 2].get<int>())
                         + "=" + types.at(data[i + 3].get<size_t>()));
    }
    return tokens;
}

TEST(LspSemanticTokens, EveryPartInBothUnitsAndRangesAgreeWithTheWhole)
{
    // 😀 is two UTF-16 units and four UTF-8 bytes; あ one unit and three bytes.
    const OpenScript script("u", "", ScriptEncoding::Utf8, 1,
                            "＃ 幕\nbg,100,4800,1920\n2,3,😀あ,x</n>y\n\nwait,30\n; c\n");
    const std::vector<std::string> utf16 = {
        "0:0+3=namespace", "1:0+2=keyword",  "1:3+3=enum",      "1:7+4=number",    "1:12+4=number",
        "2:0+1=class",     "2:2+1=enumMember", "2:4+3=variable", "2:8+1=string",    "2:9+4=regexp",
        "2:13+1=string",   "4:0+4=function", "4:5+2=parameter", "5:0+3=comment"};
    EXPECT_EQ(DecodedTokens(SemanticTokensOf(script, 0, 99, PositionEncoding::Utf16)["data"]), utf16);
    const std::vector<std::string> utf8Line2 = {"2:0+1=class", "2:2+1=enumMember", "2:4+7=variable", "2:12+1=string",
                                                "2:13+4=regexp", "2:17+1=string"};
    EXPECT_EQ(DecodedTokens(SemanticTokensOf(script, 2, 3, PositionEncoding::Utf8)["data"]), utf8Line2);
    // A range's tokens are the whole's tokens of its lines.
    const std::vector<std::string> lines1to4(utf16.begin() + 1, utf16.begin() + 13);
    EXPECT_EQ(DecodedTokens(SemanticTokensOf(script, 1, 5, PositionEncoding::Utf16)["data"]), lines1to4);
}

// --- Folding and signature help ---------------------------------------------------------------

TEST(LspFolding, ActsScenesAndCommentRuns)
{
    const OpenScript script("u", "", ScriptEncoding::Utf8, 1,
                            Joined({"; a", "; b", "", "＃ 第一幕", "bg,100,1,1", "2,3,x,y", "", "bg,100,2,2", "wait,3",
                                    "2,3,x,y", "", "", "＃ 第二幕", "bg,120,1,1", "bg,120,5,5", "2,1,a,b"}));
    std::vector<std::string> ranges;
    for (const Json& range : FoldingRangesOf(script))
        ranges.push_back(std::to_string(range["startLine"].get<int>()) + "-" + std::to_string(range["endLine"].get<int>())
                         + " " + range.value("kind", ""));
    // Sorted as strings, so "12-15" comes before "3-9".
    std::sort(ranges.begin(), ranges.end());
    // An act runs to the next heading, a scene to the next background; blank lines at their ends
    // and a background with nothing under it fold nothing.
    EXPECT_EQ(ranges, (std::vector<std::string>{"0-1 comment", "12-15 region", "14-15 region", "3-9 region",
                                                "4-5 region", "7-9 region"}));
}

TEST(LspSignatureHelp, TheFormOfTheCommandAndTheFieldTyped)
{
    // offset is a byte offset into the line and may run past its end; active is the index of the
    // field the offset falls in.
    const struct {
        std::string line;
        size_t offset;
        const char* label;  // nullptr: no help
        int active;
    } cases[] = {
        {"bg,", 3, "bg,MAP,X,Y", 1},
        {"bg,100,48", 9, "bg,MAP,X,Y", 2},
        {"BG,100,4800,", 12, "bg,MAP,X,Y", 3},
        {"2,", 2, "CHARA,IMAGE,NAME,TEXT", 1},
        {"  16,83,漁師,a,b,c", 100, "CHARA,IMAGE,NAME,TEXT", 3},
        {"2,3,name,text", 4, "CHARA,IMAGE,NAME,TEXT", 2},
        {"2,3,name,text", 1, nullptr, 0},  // before the first comma: which command is not told yet
        {"wait,30", 5, nullptr, 0},
        {"; 2,3", 5, nullptr, 0},
    };
    for (const auto& c : cases) {
        const Json help = SignatureHelpAt(c.line, c.offset);
        if (c.label == nullptr) {
            EXPECT_TRUE(help.is_null()) << c.line;
            continue;
        }
        ASSERT_FALSE(help.is_null()) << c.line;
        EXPECT_EQ(help["signatures"][0]["label"], c.label) << c.line;
        EXPECT_EQ(help["activeParameter"], c.active) << c.line;
        // Each parameter's label is its place in the signature's label.
        const std::string label = c.label;
        const Json& parameter = help["signatures"][0]["parameters"][c.active];
        // Parameter labels are [begin, end) offsets into the signature label: for bg,MAP,X,Y with
        // active 1 that is [3, 6), the MAP field.
        const auto begin = parameter["label"][0].get<size_t>(), end = parameter["label"][1].get<size_t>();
        // The end is the next comma at or after begin, or the label's end for the last field: Y in
        // bg,MAP,X,Y gives [9, 10).
        EXPECT_EQ(label.find(',', begin) == std::string::npos ? label.size() : label.find(',', begin), end) << c.line;
    }
}

// --- Quick fix pieces -------------------------------------------------------------------------

TEST(LspQuickFixes, LinesWrittenAsTheCommandTheyLookLike)
{
    // command is the line rewritten as a command, or nullopt where no rewrite should be offered.
    const struct {
        const char* line;
        std::optional<std::string> command;
    } cases[] = {
        {"２，３，名前，全角", "2,3,名前,全角"},
        {"２，３，名前，本文，読点も，そのまま", "2,3,名前,本文，読点も，そのまま"},  // the text keeps its commas
        {"ｂｇ，１００，４８００，１９２０", "bg,100,4800,1920"},
        {"bg 100,4800,1920", "bg,100,4800,1920"},
        {"  bg100,4800,1920", "bg,100,4800,1920"},
        {"BG,100,1,2", "bg,100,1,2"},
        {"２,3,名前,全角", "2,3,名前,全角"},
        {"bg,100,4800,1920", std::nullopt},   // nothing to change
        {"２，Ｘ，名前，全角", std::nullopt},  // still no command
        {"そして夜が来た。", std::nullopt},
    };
    // Full-width separators, a mix of both widths, a blank or no comma after bg, and an upper-case
    // keyword all come out in one plain form.
    for (const auto& c : cases) EXPECT_EQ(LineAsCommand(c.line), c.command) << c.line;
}

TEST(LspQuickFixes, StandInsForCharactersShiftJisLacks)
{
    const struct {
        const char* character;
        std::vector<std::string> standIns;
    } cases[] = {
        {"·", {"・"}},
        {"⋯", {"…"}},
        {"é", {"e"}},
        {"Ä", {"A"}},
        {"–", {"－", "―", "ー"}},  // several: the writer chooses
        {"😀", {}},               // nothing near
    };
    // The order counts: the choices test expects the actions in this order.
    for (const auto& c : cases) {
        EXPECT_EQ(Cp932StandIns(c.character), c.standIns) << c.character;
        for (const std::string& standIn : c.standIns) EXPECT_EQ(FirstCharacterOutsideCp932(standIn), "") << standIn;
    }
}

// --- Through the server, over the sample game -------------------------------------------------

class LspFeatures : public SampleGameSuite {
protected:
    // Opens the sample game's scenario with the built-in NPC table and counts the images of the
    // numbered archive's DTX, so expectations follow the data rather than a fixed count.
    static int32_t PortraitCount(int32_t archive)
    {
        Scenario scenario(Game(), BuiltinNpcDefs());
        return scenario.GetDtx(ArchiveFileName(archive)).ImageCount();
    }
};

TEST_F(LspFeatures, CapabilitiesNameEveryFeature)
{
    Session session(Game());
    const Json& capabilities = session.initialize["capabilities"];
    for (const char* provider : {"inlayHintProvider", "semanticTokensProvider", "foldingRangeProvider",
                                 "signatureHelpProvider", "documentHighlightProvider", "referencesProvider",
                                 "workspaceSymbolProvider"})
        EXPECT_TRUE(capabilities.contains(provider)) << provider;
    // The legend must be the same list DecodedTokens indexes, or clients would read the token
    // types wrongly.
    EXPECT_EQ(capabilities["semanticTokensProvider"]["legend"]["tokenTypes"], Json(SemanticTokenTypes()));
    const Json commands = capabilities["executeCommandProvider"]["commands"];
    // Each command the actions use must be listed for the client to run it.
    for (const char* command : {"pellomir.showLine", "pellomir.follow", "pellomir.openPicture"})
        EXPECT_NE(std::find(commands.begin(), commands.end(), command), commands.end()) << command;
}

TEST_F(LspFeatures, InlayHintsNameCharactersNpcsMapsAndTheWindowsLines)
{
    Session session(Game());
    const std::string uri = "untitled:hints";
    session.Open(uri, Joined({"bg,100,4800,1920", "2,3,ドヴィク,やあ", "16,83,漁師,濁っておる", "2,3,長い,1</n>2</n>3</n>4</n>5</n>6</n>7</n>8",
                              "5,1,誰,いない人", "; 2,3,x,y", "bg,7777,1,1"}));
    const Json hints = session.Lines("textDocument/inlayHint", uri, 0, 6);
    std::vector<std::string> shown;
    for (const Json& hint : hints)
        shown.push_back(std::to_string(hint["position"]["line"].get<int>()) + ":"
                        + std::to_string(hint["position"]["character"].get<int>()) + " " + hint["label"].get<std::string>());
    const int32_t dovik = PortraitCount(421);
    // Positions are UTF-16 units; the line-count hint sits at each dialogue line's end, e.g.
    // 2,3,ドヴィク,やあ is 4 + 4 + 1 + 2 = 11 units, and the speaker hint where the name begins.
    const std::vector<std::string> expected = {
        "0:7 0100.d2m.zip, " ,  // its size follows
        "1:4 Dovik, portrait 3 of " + std::to_string(dovik),
        "1:11 1 line",
        "2:6 " + Cp932ToUtf8(SplitNpcFields(BuiltinNpcDefs().Values("83")).Strings(2)),
        "2:14 1 line",
        "3:4 Dovik, portrait 3 of " + std::to_string(dovik),
        "3:43 8 lines: line 5 cut off, 3 not shown",
    };
    ASSERT_EQ(shown.size(), expected.size()) << hints;
    // Only each expected prefix is compared, since labels go on with sizes and other details.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(shown[i].substr(0, expected[i].size()), expected[i]);
    EXPECT_NE(shown[0].find("cells"), std::string::npos) << shown[0];
    // A character the game does not have, a comment and a map that is not listed get no hint;
    // only the lines asked for get theirs.
    EXPECT_EQ(session.Lines("textDocument/inlayHint", uri, 4, 6).size(), 0u);
    EXPECT_EQ(session.Lines("textDocument/inlayHint", uri, 1, 1).size(), 2u);
}

TEST_F(LspFeatures, HighlightsTheSameSpeakerAndReferencesAcrossOpenScripts)
{
    Session session(Game());
    const std::string a = "untitled:a", b = "untitled:b";
    session.Open(a, Joined({"bg,100,4800,1920", "2,3,ドヴィク,やあ", "16,83,漁師,x", "16,1,村人,y", "2,1,ドヴィク,z", "bg,100,1,1"}));
    session.Open(b, Joined({"bg,120,1,1", "  2,5,ドヴィク,w", "16,83,漁師,v", "3,1,ドヴィク,偽者"}));
    // Formats each location as uri#line:start-end and sorts them; highlights carry no uri, so
    // theirs start with #.
    const auto lines = [](const Json& list) {
        std::vector<std::string> found;
        for (const Json& item : list)
            found.push_back(item.value("uri", "") + "#" + std::to_string(item["range"]["start"]["line"].get<int>()) + ":"
                            + std::to_string(item["range"]["start"]["character"].get<int>()) + "-"
                            + std::to_string(item["range"]["end"]["character"].get<int>()));
        std::sort(found.begin(), found.end());
        return found;
    };
    // Highlights: the speaker's part of each line of the same character; an NPC is its id.
    EXPECT_EQ(lines(session.At("textDocument/documentHighlight", a, 1, 0)), (std::vector<std::string>{"#1:0-8", "#4:0-8"}));
    EXPECT_EQ(lines(session.At("textDocument/documentHighlight", a, 2, 0)), (std::vector<std::string>{"#2:0-8"}));
    // A background highlights its bg and map part, 0 to 6, on each line with the same map.
    EXPECT_EQ(lines(session.At("textDocument/documentHighlight", a, 0, 0)), (std::vector<std::string>{"#0:0-6", "#5:0-6"}));
    // A line past the end gives an empty array, not null or an error.
    EXPECT_EQ(session.At("textDocument/documentHighlight", a, 99, 0), Json::array());
    // References: a character, an NPC, a portrait, a name and a map, in both scripts.
    EXPECT_EQ(lines(session.At("textDocument/references", a, 1, 0)),
              (std::vector<std::string>{"untitled:a#1:0-1", "untitled:a#4:0-1", "untitled:b#1:2-3"}));
    EXPECT_EQ(lines(session.At("textDocument/references", a, 2, 1)),
              (std::vector<std::string>{"untitled:a#2:0-2", "untitled:b#2:0-2"}));
    EXPECT_EQ(lines(session.At("textDocument/references", a, 1, 2)), (std::vector<std::string>{"untitled:a#1:2-3"}));
    EXPECT_EQ(lines(session.At("textDocument/references", a, 1, 6)),
              (std::vector<std::string>{"untitled:a#1:4-8", "untitled:a#4:4-8", "untitled:b#1:6-10", "untitled:b#3:4-8"}));
    // The map 100 matches in a only, since b's background uses 120.
    EXPECT_EQ(lines(session.At("textDocument/references", a, 5, 4)),
              (std::vector<std::string>{"untitled:a#0:3-6", "untitled:a#5:3-6"}));
}

TEST_F(LspFeatures, WorkspaceSymbolsOfTheFolderAndOfOpenBuffers)
{
    TempFolder folder("lsp_workspace");
    const std::string root = folder.Path().substr(0, folder.Path().size() - 1);  // without its '/'
    // notes.md and the script inside a hidden folder are written so the expected list can show
    // they give no symbols.
    std::filesystem::create_directories(root + "/scripts/.hidden");
    // one.txt is stored in CP932 and two.txt in UTF-8; symbols from both come back as UTF-8 names.
    WriteFileAtomically(root + "/scripts/one.txt", Utf8ToCp932(Joined({"＃ 第一幕", "bg,100,4800,1920", "2,3,ドヴィク,やあ", "bg,100,4800,1920"})));
    WriteFileAtomically(root + "/two.txt", Joined({"＃ 第二幕", "bg,120,1,1", "16,83,漁師,x"}));
    WriteFileAtomically(root + "/scripts/.hidden/three.txt", Joined({"＃ 隠れた幕"}));
    WriteFileAtomically(root + "/notes.md", Joined({"＃ 見出しではない"}));
    // rootUri names the folder whose scripts are searched for symbols.
    Session session(Game(), Json::object(), {{"rootUri", FileUriOf(root)}});
    const auto names = [&](const std::string& query) {
        std::vector<std::string> found;
        for (const Json& symbol : session.Call("workspace/symbol", {{"query", query}}))
            found.push_back(symbol["name"].get<std::string>() + "@" + PathOfFileUri(symbol["location"]["uri"].get<std::string>()).substr(root.size())
                            + ":" + std::to_string(symbol["location"]["range"]["start"]["line"].get<int>()));
        std::sort(found.begin(), found.end());
        return found;
    };
    // Equal background lines stay apart by their line numbers; a name counts once a script.
    std::vector<std::string> all = {"bg,100,4800,1920 (line 2)@/scripts/one.txt:1", "bg,100,4800,1920 (line 4)@/scripts/one.txt:3",
                                    "bg,120,1,1 (line 2)@/two.txt:1", "ドヴィク@/scripts/one.txt:2",
                                    "第一幕@/scripts/one.txt:0", "第二幕@/two.txt:0", "漁師@/two.txt:2"};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(names(""), all);
    // The query's characters in order, letters of either case.
    EXPECT_EQ(names("BG,120,"), (std::vector<std::string>{"bg,120,1,1 (line 2)@/two.txt:1"}));
    // An open buffer's symbols come from its text, unsaved edits and all.
    session.Open(FileUriOf(root + "/two.txt"), Joined({"＃ 第二幕　改", "bg,120,1,1"}));
    // Query 幕 matches only headings; the open buffer's renamed heading replaces the one saved in
    // two.txt.
    EXPECT_EQ(names("幕"), (std::vector<std::string>{"第一幕@/scripts/one.txt:0", "第二幕　改@/two.txt:0"}));
}

TEST_F(LspFeatures, HoverWritesTheDialogueWindowOutAsText)
{
    Session session(Game());
    const std::string uri = "untitled:hover";
    session.Open(uri, Joined({"bg,100,4800,1920", "2,3,ドヴィク,1</n>2</n>3</n>4</n>5</n>6</n>7", "2,3,ドヴィク,やあ"}));
    const std::string long_ = session.At("textDocument/hover", uri, 1, 0)["contents"]["value"];
    for (const char* shown : {"```text\nドヴィク\n", "  1 │ 1\n", "  4 │ 4\n", "  5 ┆ 5   ← cut off at the bottom\n",
                              "  6 ✗ 6   ← not shown\n", "  7 ✗ 7   ← not shown\n```", "the text does not fit: 7 lines",
                              "Map 100 (0100.d2m.zip", "2.Dovik, portrait 3", "(file:///pictures/"})
        EXPECT_NE(long_.find(shown), std::string::npos) << shown << "\n" << long_;
    // A one-line text fits and its one line closes the text block.
    const std::string fits = session.At("textDocument/hover", uri, 2, 0)["contents"]["value"];
    EXPECT_NE(fits.find("  1 │ やあ\n```"), std::string::npos) << fits;
    EXPECT_NE(fits.find("the text fits (1 line)"), std::string::npos) << fits;
}

// Applies a quick fix's one edit to `uri` through the server, as the editor does.
void Apply(Session& session, const std::string& uri, const Json& action)
{
    // Only the first edit for the uri is sent, as a didChange, so the server re-reads the line and
    // republishes diagnostics, as it would when an editor applies the fix.
    const Json& edit = action["edit"]["changes"][uri][0];
    session.Replace(uri, edit["range"]["start"]["line"], edit["range"]["start"]["character"], edit["range"]["end"]["line"],
                    edit["range"]["end"]["character"], edit["newText"]);
}

Json ActionsAt(Session& session, const std::string& uri, int line, Json only = nullptr)
{
    // No diagnostics are passed in, so the server must tie its fixes to what it found itself; only
    // is added when given, to filter by kind.
    Json context = {{"diagnostics", Json::array()}};
    if (!only.is_null()) context["only"] = only;
    // The range is empty at the line's start, as a cursor placed there would send.
    return session.Call("textDocument/codeAction",
                        {{"textDocument", {{"uri", uri}}},
                         {"range", {{"start", {{"line", line}, {"character", 0}}}, {"end", {{"line", line}, {"character", 0}}}}},
                         {"context", context}});
}

TEST_F(LspFeatures, QuickFixesMendTheirLinesAndCarryTheirDiagnostics)
{
    const int32_t dovik = PortraitCount(421);
    // 120 W's run past the window's edge, so the text needs a break.
    const std::string wide(120, 'W');
    const struct {
        std::string line;
        std::string title;     // the start of the fix's title
        std::string mended;    // the line after the fix, or its first line
    } cases[] = {
        {"２，３，名前，全角", "Change to 2,3,名前,全角", "2,3,名前,全角"},
        {"bg 100,4800,1920", "Change to bg,100,4800,1920", "bg,100,4800,1920"},
        {"2,3,名前,あ·い", "Replace · with ・", "2,3,名前,あ・い"},
        {"2,3,Zoë,hi", "Replace ë with e", "2,3,Zoe,hi"},
        {"2,99,名前,x", "Use portrait " + std::to_string(dovik - 1), "2," + std::to_string(dovik - 1) + ",名前,x"},
        {"16,84,名前,x", "Use NPC 83", "16,83,名前,x"},
        {"2,3,名前," + wide, "Break line 1 where the window's edge cuts it", "</n>"},
        {"2,3,名前,1</n>2</n>3</n>4</n>5</n>6", "Move lines 5–6 to a dialogue line of their own",
         "2,3,名前,1</n>2</n>3</n>4"},
        {"2,3,名前,\"a b</n>2</n>3</n>4</n>5 6</n>7\"", "Move lines 5–6", "2,3,名前,\"a b</n>2</n>3</n>4\""},
    };
    for (const auto& c : cases) {
        Session session(Game(), kLiterals);
        const std::string uri = "untitled:fix";
        session.Open(uri, Joined({"bg,100,4800,1920", c.line, "; end"}));
        const Json before = session.Diagnostics(uri);
        ASSERT_FALSE(before.empty()) << c.line;
        const Json actions = ActionsAt(session, uri, 1);
        const auto fix = std::find_if(actions.begin(), actions.end(), [&](const Json& action) {
            // rfind at position 0 tests that the title starts with c.title.
            return action.value("title", "").rfind(c.title, 0) == 0;
        });
        ASSERT_NE(fix, actions.end()) << c.line << "\n" << actions.dump(1);
        EXPECT_EQ((*fix)["kind"], "quickfix");
        ASSERT_FALSE((*fix)["diagnostics"].empty()) << c.line;
        // The fix carries the diagnostic it answers: its first message equals the first one
        // published.
        EXPECT_EQ((*fix)["diagnostics"][0]["message"], before[0]["message"]) << c.line;
        const std::string newText = (*fix)["edit"]["changes"][uri][0]["newText"];
        // The edit's text up to its first newline must lie inside mended; edits that move lines
        // carry the moved ones after that newline, and the break edit inserts only text found in
        // </n>.
        EXPECT_NE(c.mended.find(newText.substr(0, newText.find('\n'))), std::string::npos) << newText;
        Apply(session, uri, *fix);
        // The server holds the mended text and finds nothing left to say of it.
        EXPECT_TRUE(session.Diagnostics(uri).empty()) << c.line << " -> " << session.Diagnostics(uri).dump();
    }
}

TEST_F(LspFeatures, ChoicesWhereSeveralAreAndNoneWhereNothingIsNear)
{
    Session session(Game(), kLiterals);
    const std::string uri = "untitled:choices";
    session.Open(uri, Joined({"2,3,名前,a–b😀"}));
    std::vector<std::string> titles;
    for (const Json& action : ActionsAt(session, uri, 0, Json::array({"quickfix"}))) {
        EXPECT_EQ(action["kind"], "quickfix");
        EXPECT_FALSE(action.value("isPreferred", false)) << action;
        titles.push_back(action["title"]);
    }
    // The order is that of Cp932StandIns.
    EXPECT_EQ(titles, (std::vector<std::string>{"Replace – with －", "Replace – with ―", "Replace – with ー"}));
}

TEST_F(LspFeatures, CodeActionKindsAndThePictureCommand)
{
    // Announces literal support and showDocument, so actions carry kinds and the picture is opened
    // through the editor.
    Session literal(Game(), {{"textDocument", kLiterals["textDocument"]}, {"window", {{"showDocument", {{"support", true}}}}}});
    const std::string uri = "untitled:actions";
    literal.Open(uri, Joined({"bg,100,4800,1920", "2,3,ドヴィク,やあ", "; note"}));
    std::vector<std::string> kinds;
    for (const Json& action : ActionsAt(literal, uri, 1)) kinds.push_back(action["title"].get<std::string>() + "=" + action["kind"].get<std::string>());
    // A dialogue line gets three command actions, each with its own kind rather than quickfix.
    EXPECT_EQ(kinds, (std::vector<std::string>{"Show in Pellomir=pellomir.show", "Follow the cursor in Pellomir=pellomir.follow",
                                               "Open the scene picture=pellomir.picture"}));
    EXPECT_EQ(ActionsAt(literal, uri, 2), Json::array());  // a comment has no scene
    EXPECT_EQ(ActionsAt(literal, uri, 1, Json::array({"quickfix"})), Json::array());
    // A parent kind given in only matches the three kinds beneath it.
    EXPECT_EQ(ActionsAt(literal, uri, 1, Json::array({"pellomir"})).size(), 3u);

    // The picture opens in another program through the editor.
    const Json action = ActionsAt(literal, uri, 1)[2]["command"];
    // The command's result is the picture's URI, the same one sent in showDocument.
    const Json opened = literal.Call("workspace/executeCommand", {{"command", action["command"]}, {"arguments", action["arguments"]}});
    const std::vector<Json> asked = literal.SentOf("window/showDocument");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["params"]["external"], true);
    EXPECT_EQ(asked[0]["params"]["uri"], opened);
    // That URI's path is FakeServices' /pictures/ path.
    EXPECT_EQ(PathOfFileUri(opened.get<std::string>()).rfind("/pictures/", 0), 0u);
    // A response to the server's request is taken quietly.
    const size_t before = literal.sent.size();
    // Reusing the showDocument request's id makes this a response; handling it sends nothing.
    literal.Server().Handle(Json{{"jsonrpc", "2.0"}, {"id", asked[0]["id"]}, {"result", {{"success", true}}}}.dump());
    EXPECT_EQ(literal.sent.size(), before);

    // Without code action literals: commands alone, no edits; without showDocument: the path said.
    Session plain(Game());
    plain.Open(uri, Joined({"bg,100,4800,1920", "２，３，名前，全角", "2,3,ドヴィク,やあ"}));
    // Without literal support the fix, which needs an edit, is not offered at all.
    EXPECT_EQ(ActionsAt(plain, uri, 1), Json::array());
    const Json commands = ActionsAt(plain, uri, 2);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[2]["command"], "pellomir.openPicture");
    // With no showDocument support the path goes out in a window/showMessage instead.
    plain.Call("workspace/executeCommand", {{"command", "pellomir.openPicture"}, {"arguments", commands[2]["arguments"]}});
    EXPECT_TRUE(plain.SentOf("window/showDocument").empty());
    EXPECT_NE(plain.SentOf("window/showMessage").back()["params"]["message"].get<std::string>().find("/pictures/"), std::string::npos);
}

TEST_F(LspFeatures, FollowModeSendsTheLastLineOfABurstOnceFromTheBuffer)
{
    TempFolder folder("lsp_follow");
    const std::string path = folder.Path() + "/script.txt";
    const std::string text = Joined({"bg,100,4800,1920", "2,3,ドヴィク,やあ", "; note", "bg,120,2200,900", "16,83,漁師,x"});
    // The file on disk holds the text first, so the later unsaved edit can be told apart from it.
    WriteFileAtomically(path, text);
    Session session(Game());
    const std::string uri = FileUriOf(path);
    session.Open(uri, text);
    // A documentHighlight at the line plays the cursor coming to rest there.
    const auto rest = [&](int line) { session.At("textDocument/documentHighlight", uri, line, 0); };
    const auto follow = [&](Json arguments) {
        return session.Call("workspace/executeCommand", {{"command", "pellomir.follow"}, {"arguments", arguments}});
    };
    // Each request as line|background|dialogue, plus |unsaved when the buffer differs from the
    // file; lines come out one higher than the zero-based lines asked for.
    const auto sentLines = [&] {
        std::vector<std::string> lines;
        for (const ScriptJumpRequest& request : session.services.followed) {
            EXPECT_TRUE(request.scene && request.scene->follow);  // never raising or starting a window
            lines.push_back(std::to_string(request.line) + "|" + request.scene->background + "|" + request.scene->dialogue
                            + (request.scene->saved ? "" : "|unsaved"));
        }
        return lines;
    };

    rest(1);
    // Idle runs before each check, since a request to the window shows up in followed only after
    // it.
    session.Server().Idle();
    EXPECT_TRUE(session.services.followed.empty());  // off: the cursor is not followed

    // The arguments are the uri, a zero-based line and true to turn following on; the answer is
    // the new state.
    EXPECT_EQ(follow({uri, 1, true}), true);
    session.Server().Idle();  // on at the line it was asked on
    rest(2);
    rest(3);
    rest(4);  // a burst: only where it ends is shown
    session.Server().Idle();
    session.Server().Idle();  // nothing new
    rest(4);
    session.Server().Idle();  // the same scene again: the window shows it already
    EXPECT_EQ(sentLines(), (std::vector<std::string>{"2|bg,100,4800,1920|2,3,ドヴィク,やあ", "5|bg,120,2200,900|16,83,漁師,x"}));

    // The buffer's text, not the file's: a line inserted above, unsaved.
    session.Replace(uri, 0, 0, 0, 0, "2,1,ドヴィク,新しい行\n");
    rest(2);
    session.Server().Idle();
    EXPECT_EQ(sentLines().back(), "3|bg,100,4800,1920|2,3,ドヴィク,やあ|unsaved");
    // The request names the file path behind the uri.
    EXPECT_EQ(session.services.followed.back().path, path);

    // A window that does not take it: said once, and tried again at the next rest.
    session.services.windowAnswer = "no Pellomir window runs";
    const size_t messages = session.SentOf("window/showMessage").size();
    // rest(5) and rest(1) both reach ShowLine, making five requests, yet the refusal is told in
    // one showMessage.
    rest(5);
    session.Server().Idle();
    rest(1);
    session.Server().Idle();
    EXPECT_EQ(session.services.followed.size(), 5u);
    EXPECT_EQ(session.SentOf("window/showMessage").size(), messages + 1);

    // Off again (the command turns it over without arguments); a closed document forgets the cursor.
    EXPECT_EQ(follow(Json::array()), false);
    rest(3);
    session.Server().Idle();
    EXPECT_EQ(session.services.followed.size(), 5u);
    follow({uri, 0, true});
    session.Notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    session.Server().Idle();
    EXPECT_EQ(session.services.followed.size(), 5u);
}

}  // namespace
}  // namespace pellomir
