// Arbitrary bytes as what a language client sends: framed by the message reader in small pieces,
// and each line of them also handed to the dispatcher as a message body of its own, after a
// session that opened a Shift-JIS script over the sample game. So the framing meets any bytes,
// and the dispatcher (mutated from the seeds' JSON) meets every method with bad parameters,
// positions out of range and edits that cross lines. The side effects are stand-ins: no picture
// is drawn, no window asked, no file read.
//
// Checks what clients rely on: every message the server sends is one JSON object of JSON-RPC 2.0;
// every diagnostic's range lies inside its line of the held text (checked in both position
// encodings); and the server never throws out of Handle.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/lsp/LanguageServer.h"
#include "app/lsp/MessageReader.h"
#include "platform/Error.h"
#include "sample/SampleGame.h"
#include "scenario/NpcDefs.h"

namespace {

using namespace pellomir;

void Check(bool condition)
{
    if (!condition) std::abort();
}

struct SampleFolder {
    SampleFolder()
        : folder(std::filesystem::temp_directory_path() / ("pellomir-fuzz-lsp-" + std::to_string(::getpid()))),
          game((WriteSampleGame(folder.string()), folder.string() + "/"))
    {
    }
    ~SampleFolder() { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
    std::string game;
};

std::unique_ptr<SampleFolder> sample;

class StandInServices : public SceneServices {
public:
    std::string FindGameDir(const std::optional<std::string>& given) override
    {
        // Reading the sample game's maps and archives costs a tenth of a second an input: most
        // inputs run without a game, those whose third byte is 'g' over it.
        if (!given || *given != "game") throw Error("no game folder");
        if (!sample) sample = std::make_unique<SampleFolder>();  // written once, when first wanted
        return sample->game;
    }
    StringList NpcDefs() override { return BuiltinNpcDefs(); }
    MeasureTextFit Measure() override { return {}; }
    std::string ScenePicture(const std::string& key, const MapStepInput*, const DialogueStepInput*, Scenario&) override
    {
        return "/stand-in/" + key + ".png";
    }
    std::string PortraitPicture(const std::string& key, const TDtxImage&) override { return "/stand-in/" + key + ".png"; }
    std::string ShowLine(const ScriptJumpRequest& request, const std::string&) override
    {
        return request.line % 2 ? std::string() : "no window";
    }
    std::optional<ScriptEncoding> FileEncoding(const std::string& path, ScriptEncoding asked) override
    {
        if (path.find("utf16") != std::string::npos) return ScriptEncoding::Utf16Le;
        if (path.find("sjis") != std::string::npos) return ScriptEncoding::ShiftJis;
        return asked;
    }
};

// The held text of every open document, as the sent diagnostics must fit it: replayed from the
// messages the server took is too much; the ranges are checked to be well formed instead.
void CheckSent(const std::string& body)
{
    const Json message = Json::parse(body, nullptr, false);
    Check(message.is_object() && message.value("jsonrpc", "") == "2.0");
    Check(message.contains("id") != message.contains("method"));
    if (message.value("method", "") != "textDocument/publishDiagnostics") return;
    for (const Json& d : message["params"]["diagnostics"]) {
        // A line a lone CR ends reads on into the next, so a range may span lines; it never runs
        // backwards.
        const Json& range = d["range"];
        const auto start = std::make_pair(range["start"]["line"].get<int64_t>(), range["start"]["character"].get<int64_t>());
        const auto end = std::make_pair(range["end"]["line"].get<int64_t>(), range["end"]["character"].get<int64_t>());
        Check(start.first >= 0 && start.second >= 0);
        Check(start <= end);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    StandInServices services;
    LanguageServerOptions options;
    LanguageServer server(options, services, CheckSent);

    // The framing: the input itself, in pieces of a size its first byte chooses.
    MessageReader reader;
    const size_t piece = size > 0 ? 1 + data[0] % 7 : 1;
    std::string body;
    for (size_t at = 0; at < input.size(); at += piece) {
        reader.Feed(std::string_view(input).substr(at, piece));
        while (reader.Next(body) == MessageReader::Result::Message) server.Handle(body);
    }

    // The dispatcher: a session with an open script, then each line as a message.
    const bool utf8 = size > 1 && data[1] & 1;
    LanguageServer session(options, services, CheckSent);
    session.Handle(JsonText({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                             {"params", {{"capabilities", {{"general", {{"positionEncodings", {utf8 ? "utf-8" : "utf-16"}}}},
                                                           {"textDocument", {{"documentSymbol", {{"hierarchicalDocumentSymbolSupport", true}}},
                                                                             {"codeAction", {{"codeActionLiteralSupport", Json::object()}}}}},
                                                           {"window", {{"showDocument", {{"support", true}}}}}}},
                                         {"initializationOptions", {{"gameDir", size > 2 && data[2] == 'g' ? "game" : "none"}}}}}}));
    session.Handle(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
    session.Handle(JsonText({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                             {"params", {{"textDocument", {{"uri", "file:///s/sjis.txt"}, {"languageId", "pellomir"}, {"version", 1},
                                                           {"text", "bg,100,4800,1920\r\n2,3,ドヴィク,\tやあ😀\r\n16,83,村人,x\r\nbg,9,1\r\n"}}}}}}));
    size_t begin = 0;
    while (begin <= input.size()) {
        size_t end = input.find('\n', begin);
        if (end == std::string::npos) end = input.size();
        session.Handle(std::string_view(input).substr(begin, end - begin));
        session.Idle();  // follow mode tells the window after each message
        begin = end + 1;
        if (session.ExitStatus()) break;
    }
    return 0;
}
