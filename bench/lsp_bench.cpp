// The language server against what a writer would otherwise wait for, over the sample game, by
// the wall clock, each the median of several runs:
//
//   lsp_edit_frames        one line of a 20,000-line script edited (an incremental change) until
//                          the script's diagnostics are written, in frames of a 60 Hz display
//   lsp_open_vs_check      that script opened (initialize, didOpen) until its diagnostics are
//                          written, over `check` of the same file in this process; both cold
//   lsp_hover_frames       a hover over a dialogue line whose map is loaded, until the answer with
//                          its picture drawn and written
//   lsp_completion_frames  the portraits after "2," completed, their pictures made before
//   lsp_inlay_frames       the inlay hints of a screen of 60 lines of that script
//   lsp_semantic_frames    the semantic tokens of the whole script, written as the answer
//   lsp_follow_frames      follow mode: the cursor resting on a line (documentHighlight) until the
//                          running window has drawn that line's scene and answered, the window
//                          in this process and the server in a thread of its own
//   lsp_workspace_symbols_frames
//                          a workspace symbol query over a folder of 100 scripts of 2,000 lines,
//                          the folder read once before (the first query's time is printed too)
#include <QApplication>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EditorWindow.h"
#include "Figures.h"
#include "FrameTiming.h"
#include "SampleGameFolder.h"
#include "SampleScript.h"
#include "app/cli/CheckCommand.h"
#include "app/editor/script/ScriptWorkbench.h"
#include "app/lsp/LanguageServer.h"
#include "app/lsp/LanguageServerMain.h"
#include "app/lsp/MessageReader.h"
#include "app/lsp/Uri.h"
#include "platform/Cp932.h"
#include "scenario/NpcDefs.h"
#include "scenario/Scenario.h"

namespace pellomir {
namespace {

namespace fs = std::filesystem;
// A server whose output is framed as it would be on standard output, and kept to be read.
struct Bench {
    Bench(DesktopSceneServices& services)
        : server({}, services, [this](const std::string& body) {
              out = FrameMessage(body);
              ++sent;
          })
    {
    }
    void Call(const Json& message) { server.Handle(JsonText(message)); }
    void Start(const std::string& game)
    {
        Call({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
              {"params", {{"capabilities", Json::object()}, {"initializationOptions", {{"gameDir", game}}}}}});
        Call({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}});
    }
    void Open(const std::string& uri, const std::string& text)
    {
        Call({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
              {"params", {{"textDocument", {{"uri", uri}, {"languageId", "pellomir"}, {"version", 1}, {"text", text}}}}}});
    }
    std::string out;
    size_t sent = 0;
    LanguageServer server;
};

}  // namespace
}  // namespace pellomir

int main(int argc, char** argv)
{
    using namespace pellomir;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QuietPopupWarnings();
    SampleGameFolder sample;
    const std::string game = sample.Path();
    const std::string work = game + "bench/";
    fs::create_directories(work);
    const std::string scriptPath = work + "script-20000.txt";
    const Script script = MakeScript(20000);
    std::ofstream(scriptPath, std::ios::binary) << script.bytes;
    const std::string text = Cp932ToUtf8(script.bytes);  // what the editor holds
    const std::string uri = FileUriOf(scriptPath);
    DesktopSceneServices services(work + "cache/");

    // Opening against check, each cold.
    std::vector<double> opens, checks;
    for (int round = 0; round < 5; ++round) {
        std::ostringstream findings;
        auto started = Clock::now();
        RunCheck({.script = scriptPath, .gameDir = game}, findings);
        checks.push_back(MillisecondsSince(started));
        Bench bench(services);
        started = Clock::now();
        bench.Start(game);
        bench.Open(uri, text);
        opens.push_back(MillisecondsSince(started));
    }

    // Edits of one line in the middle, each answered by the whole script's diagnostics.
    Bench bench(services);
    bench.Start(game);
    bench.Open(uri, text);
    std::vector<double> edits;
    int version = 1;
    for (int pass = 0; pass < 5; ++pass) {
        constexpr int kEdits = 200;
        const auto started = Clock::now();
        for (int i = 0; i < kEdits; ++i) {
            const int line = 10000 + (i % 50) * 6 + 1;  // dialogue lines: a digit of the image typed over
            bench.Call({{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"},
                        {"params", {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                                    {"contentChanges", Json::array({{{"range", {{"start", {{"line", line}, {"character", 2}}},
                                                                                 {"end", {{"line", line}, {"character", 3}}}}},
                                                                     {"text", std::to_string(i % 3)}}})}}}});
        }
        edits.push_back(MillisecondsSince(started) / kEdits);
    }
    const size_t diagnosticsBytes = bench.out.size();

    // Hovers over a dialogue line whose map is loaded, each picture written anew.
    const auto hover = [&](int id, int line) {
        bench.Call({{"jsonrpc", "2.0"}, {"id", id}, {"method", "textDocument/hover"},
                    {"params", {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", 0}}}}}});
    };
    hover(1, 1);
    std::vector<double> hovers;
    for (int round = 0; round < 9; ++round) {
        fs::remove_all(work + "cache/");
        const auto started = Clock::now();
        hover(2, 1);
        hovers.push_back(MillisecondsSince(started));
    }
    const bool pictured = bench.out.find(".png") != std::string::npos;

    // Portraits after "2," completed, their pictures there.
    bench.Call({{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"},
                {"params", {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                            {"contentChanges", Json::array({{{"range", {{"start", {{"line", 3}, {"character", 0}}},
                                                                         {"end", {{"line", 3}, {"character", 0}}}}},
                                                             {"text", "2,\n"}}})}}}});
    const auto complete = [&] {
        bench.Call({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "textDocument/completion"},
                    {"params", {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 3}, {"character", 2}}}}}});
    };
    complete();
    std::vector<double> completions;
    for (int round = 0; round < 21; ++round) {
        const auto started = Clock::now();
        complete();
        completions.push_back(MillisecondsSince(started));
    }
    const size_t items = Json::parse(bench.out.substr(bench.out.find('{')))["result"]["items"].size();

    std::printf("a %d-line script: opened in %.0f ms, checked in %.0f ms; an edit answered in %.2f ms "
                "(%zu bytes of diagnostics); a hover in %.1f ms%s; %zu portraits completed in %.2f ms\n",
                20000, Median(opens), Median(checks), Median(edits), diagnosticsBytes, Median(hovers),
                pictured ? " (picture written)" : " (no picture)", items, Median(completions));
    PrintFigure("lsp_edit_frames", Median(edits) / kFrameMilliseconds, "<= 0.25");
    PrintFigure("lsp_open_vs_check", Median(opens) / Median(checks), "<= 1.5");
    PrintFigure("lsp_hover_frames", Median(hovers) / kFrameMilliseconds, "<= 1");
    PrintFigure("lsp_completion_frames", Median(completions) / kFrameMilliseconds, "<= 0.1");

    // The editor features over the same script: a screen of hints, the whole script's tokens.
    const auto lines = [&](int id, const char* method, int first, int last) {
        const Json range = {{"start", {{"line", first}, {"character", 0}}}, {"end", {{"line", last}, {"character", 0}}}};
        bench.Call({{"jsonrpc", "2.0"}, {"id", id}, {"method", method},
                    {"params", {{"textDocument", {{"uri", uri}}}, {"range", range}}}});
    };
    std::vector<double> inlays;
    for (int round = 0; round < 21; ++round) {
        const int first = 600 + round * 700;  // a screen the writer has scrolled to, each time another
        const auto started = Clock::now();
        lines(4, "textDocument/inlayHint", first, first + 59);
        inlays.push_back(MillisecondsSince(started));
    }
    const size_t hints = Json::parse(bench.out.substr(bench.out.find('{')))["result"].size();
    std::vector<double> tokens;
    for (int round = 0; round < 9; ++round) {
        const auto started = Clock::now();
        bench.Call({{"jsonrpc", "2.0"}, {"id", 5}, {"method", "textDocument/semanticTokens/full"},
                    {"params", {{"textDocument", {{"uri", uri}}}}}});
        tokens.push_back(MillisecondsSince(started));
    }
    const size_t tokenCount = Json::parse(bench.out.substr(bench.out.find('{')))["result"]["data"].size() / 5;

    // A folder of 100 scripts of 2,000 lines, one of them open.
    const std::string folder = work + "workspace/";
    fs::create_directories(folder + "act1");
    for (int i = 0; i < 100; ++i)
        std::ofstream(folder + (i % 2 ? "act1/" : "") + "script-" + std::to_string(i) + ".txt", std::ios::binary)
            << MakeScript(2000).bytes;
    Bench workspace(services);
    workspace.Call({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                    {"params", {{"capabilities", Json::object()}, {"rootUri", FileUriOf(folder)},
                                {"initializationOptions", {{"gameDir", game}}}}}});
    const auto query = [&](const char* text) {
        workspace.Call({{"jsonrpc", "2.0"}, {"id", 6}, {"method", "workspace/symbol"}, {"params", {{"query", text}}}});
    };
    auto started = Clock::now();
    query("");
    const double coldSymbols = MillisecondsSince(started);
    const size_t symbols = Json::parse(workspace.out.substr(workspace.out.find('{')))["result"].size();
    std::vector<double> symbolQueries;
    const char* queries[] = {"bg,100", "村人", "Dovik", "bg,9", "Ha", "bg,120,2"};
    for (int round = 0; round < 18; ++round) {
        started = Clock::now();
        query(queries[round % std::size(queries)]);
        symbolQueries.push_back(MillisecondsSince(started));
    }

    std::printf("%zu inlay hints of 60 lines in %.3f ms; %zu semantic tokens of %d lines in %.1f ms; "
                "%zu workspace symbols of 100 scripts first read in %.0f ms, then a query in %.2f ms\n",
                hints, Median(inlays), tokenCount, 20000, Median(tokens), symbols, coldSymbols, Median(symbolQueries));
    PrintFigure("lsp_inlay_frames", Median(inlays) / kFrameMilliseconds, "<= 0.1");
    PrintFigure("lsp_semantic_frames", Median(tokens) / kFrameMilliseconds, "<= 1");
    PrintFigure("lsp_workspace_symbols_frames", Median(symbolQueries) / kFrameMilliseconds, "<= 1");

    // Follow mode against a window of this process, listening where the server looks for it.
    const std::string runtime = work + "runtime/";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    qputenv("DISPLAY", ":bench");
    Scenario windowScenario(game, BuiltinNpcDefs());
    const auto editor = OpenEditor(windowScenario, game);
    editor->Workbench().ListenForJumps(CurrentScriptJumpSocket());
    Bench follower(services);
    follower.Start(game);
    follower.Open(uri, text);
    follower.Call({{"jsonrpc", "2.0"}, {"id", 7}, {"method", "workspace/executeCommand"},
                   {"params", {{"command", "pellomir.follow"}, {"arguments", {uri, 1, true}}}}});
    std::vector<double> follows;
    std::atomic<bool> done = false;
    std::thread cursor([&] {
        for (int round = 0; round < 24; ++round) {
            const int line = 8 + (round % 2) * 6;  // two dialogue lines of two scenes, in turn
            const auto started = Clock::now();
            follower.Call({{"jsonrpc", "2.0"}, {"id", 8}, {"method", "textDocument/documentHighlight"},
                           {"params", {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", 0}}}}}});
            follower.server.Idle();  // the end of the burst: the window is told and answers
            if (round >= 4) follows.push_back(MillisecondsSince(started));
        }
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    cursor.join();
    std::printf("follow mode: a cursor rest shown by the window in %.2f ms\n", Median(follows));
    PrintFigure("lsp_follow_frames", Median(follows) / kFrameMilliseconds, "<= 2");
    return 0;
}
