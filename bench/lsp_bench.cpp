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
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Figures.h"
#include "FrameTiming.h"
#include "SampleGameFolder.h"
#include "SampleScript.h"
#include "app/cli/CheckCommand.h"
#include "app/lsp/LanguageServer.h"
#include "app/lsp/LanguageServerMain.h"
#include "app/lsp/MessageReader.h"
#include "app/lsp/Uri.h"
#include "platform/Cp932.h"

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
    QGuiApplication app(argc, argv);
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
    return 0;
}
