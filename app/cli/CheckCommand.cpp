#include "app/cli/CheckCommand.h"

#include <malloc.h>

#include <iostream>

#include "app/cli/ContactSheet.h"
#include "app/cli/Subcommand.h"
#include "app/scene/ControlPictures.h"
#include "app/scene/DialogueTextFit.h"
#include "app/scene/GameFolderArgument.h"
#include "app/scene/SceneInputs.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Executable.h"
#include "platform/Format.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "scenario/Scenario.h"

namespace pellomir {

namespace {

// A message quoting a long line shows its beginning; the script has the rest.
constexpr size_t kShownMessageBytes = 300;

std::string EncodingName(ScriptEncoding encoding)
{
    switch (encoding) {
    case ScriptEncoding::ShiftJis: return "Shift-JIS";
    case ScriptEncoding::Utf8: return "UTF-8";
    case ScriptEncoding::Utf16Le: return "UTF-16LE";
    case ScriptEncoding::Utf16Be: return "UTF-16BE";
    case ScriptEncoding::Detect: break;
    }
    return "ASCII";
}

}  // namespace

std::string FindingLine(const std::string& script, int64_t line, const ScriptFinding& finding)
{
    return ShowControlCharacters(script)
        + Format(":%lld:%lld: %s: ", static_cast<long long>(line), static_cast<long long>(finding.column),
                 finding.severity == FindingSeverity::Error ? "error" : "warning")
        + ShowControlCharacters(Shortened(finding.message, kShownMessageBytes));
}

CheckResult RunCheck(const CheckRequest& request, std::ostream& out)
{
    // "-" is standard input; a file that cannot be read says why.
    const std::unique_ptr<Stream> script = OpenDocument(request.script);
    std::string gameDir = request.gameDir;
    if (!gameDir.empty() && gameDir.back() != '/') gameDir += '/';
    if (!DirectoryExists(gameDir)) throw Error(Format("the game folder %s does not exist", request.gameDir.c_str()));

    Scenario scenario(gameDir, request.executableFolder);
    SceneMaps maps(gameDir, kScriptKeptMaps);
    ScriptChecker checker(maps, scenario, MeasureDialogueTextFit);
    CheckResult result;
    const ScriptEncoding encoding =
        checker.CheckScript(*script, request.encoding, [&](const ScriptLine& line, const LineCheck& check) {
            ++result.lines;
            for (const ScriptFinding& finding : check.findings) {
                ++(finding.severity == FindingSeverity::Error ? result.errors : result.warnings);
                out << FindingLine(request.script, line.number, finding) << '\n';
            }
        });
    result.encoding = EncodingName(encoding);
    return result;
}

std::string CheckSummary(const CheckResult& result)
{
    return Counted(result.lines, "line") + ", " + Counted(result.errors, "error") + ", "
        + Counted(result.warnings, "warning") + " (" + result.encoding + ")";
}

int RunCheckCommand(int argc, char** argv)
{
    // A check reads each map and archive once and throws the unpacked bytes away. Freed memory is
    // kept for the next file instead of going back to the system, so its pages need not be mapped
    // and faulted in again for every file.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    static constexpr OptionSyntax options[] = {
        kGameDirOption,
        kEncodingOption,
        {"strict", "", "exit with status 1 on warnings too"},
    };
    static constexpr std::string_view operands[] = {"SCRIPT"};
    // The text check lays text out in the dialogue font: the offscreen platform has the fonts.
    static constexpr CommandSyntax syntax{"check", options, operands, Application::Offscreen};
    return RunSubcommand(argc, argv, syntax, [](const Arguments& arguments) {
        CheckRequest request;
        request.script = arguments.operands[0];
        request.encoding = EncodingArgument(arguments);
        const bool strict = arguments.Has("strict");
        request.executableFolder = ExecutableFolder();
        request.gameDir = CommandLineGameDir(arguments.NotEmpty("game-dir"));
        const CheckResult result = RunCheck(request, std::cout);
        if (!std::cout.flush()) throw Error("cannot write to standard output");
        std::cerr << CheckSummary(result) << '\n';
        return result.errors > 0 || (strict && result.warnings > 0) ? 1 : 0;
    });
}

}  // namespace pellomir
