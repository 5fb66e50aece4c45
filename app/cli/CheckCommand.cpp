#include "app/cli/CheckCommand.h"

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <vector>

#include "app/cli/ContactSheet.h"
#include "app/cli/Subcommand.h"
#include "app/scene/ControlPictures.h"
#include "app/scene/DialogueTextFit.h"
#include "app/scene/GameFolderArgument.h"
#include "app/scene/SceneInputs.h"
#include "platform/Cp932.h"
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

// Counts characters of UTF-8 text: every byte that does not continue a sequence, so a byte that
// decodes to nothing counts as one.
int64_t Characters(std::string_view text)
{
    int64_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

}  // namespace

int64_t EditorColumn(std::string_view bytes, int64_t byteColumn, ScriptEncoding encoding, ColumnUnit unit)
{
    if (byteColumn < 1) return byteColumn;
    const size_t before = static_cast<size_t>(byteColumn - 1);
    const std::string_view prefix = bytes.substr(0, std::min(before, bytes.size()));
    const int64_t past = static_cast<int64_t>(before - prefix.size());
    // A UTF-16 script's lines come from the reader as UTF-8 already.
    const std::string text = encoding == ScriptEncoding::ShiftJis && !IsAscii(prefix) ? Cp932ToUtf8(prefix)
                                                                                     : std::string(prefix);
    const int64_t counted = unit == ColumnUnit::Character ? Characters(text) : static_cast<int64_t>(text.size());
    return counted + past + 1;
}

std::string FindingLine(const std::string& script, int64_t line, int64_t column, const ScriptFinding& finding)
{
    return ShowControlCharacters(script)
        + Format(":%lld:%lld: %s: ", static_cast<long long>(line), static_cast<long long>(column),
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
    int64_t commands = 0;
    // Findings wait while no line has been a scene command: a script without one gets its error
    // first, on line 1.
    std::vector<std::string> held;
    const auto print = [&](std::string text) {
        if (commands == 0) {
            held.push_back(std::move(text));
            return;
        }
        errno = 0;
        out << text << '\n';
        ThrowWhenOutputFailed(out);
    };
    const auto report = [&](int64_t line, int64_t column, const ScriptFinding& finding) {
        ++(finding.severity == FindingSeverity::Error ? result.errors : result.warnings);
        print(FindingLine(request.script, line, column, finding));
    };

    ScriptReader reader(*script, request.encoding);
    ScriptLine line;
    while (reader.Next(line)) {
        ++result.lines;
        const LineCheck check = checker.Check(line, reader.LineBytes(), reader.Encoding());
        if (line.kind != ScriptLineKind::Other && commands++ == 0) {
            for (std::string& text : held) print(std::move(text));
            held.clear();
        }
        for (const ScriptFinding& finding : check.findings)
            report(line.number, EditorColumn(reader.LineBytes(), finding.column, reader.Encoding(), request.columnUnit),
                   finding);
    }
    if (commands == 0) {
        commands = 1;  // prints from here on
        report(1, 1, {FindingSeverity::Error, 1, "the script " + NoSceneCommand(result.lines, reader.Encoding())});
        for (std::string& text : held) print(std::move(text));
    }
    result.encoding = ScriptEncodingName(reader.Encoding());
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
        {"column-unit", "byte|char", "COLUMN in bytes of the line as UTF-8 (byte, the default) or in characters"},
        {"strict", "", "exit with status 1 on warnings too"},
    };
    static constexpr std::string_view operands[] = {"SCRIPT"};
    // The text check lays text out in the dialogue font: the offscreen platform has the fonts.
    static constexpr CommandSyntax syntax{"check", options, operands, Application::Offscreen};
    return RunSubcommand(argc, argv, syntax, [](const Arguments& arguments) {
        CheckRequest request;
        request.script = arguments.operands[0];
        request.encoding = EncodingArgument(arguments);
        if (const std::optional<std::string> unit = arguments.Value("column-unit")) {
            const std::string lower = LowerAscii(*unit);
            if (lower != "byte" && lower != "char") throw UsageError("--column-unit is byte or char");
            request.columnUnit = lower == "char" ? ColumnUnit::Character : ColumnUnit::Utf8Byte;
        }
        const bool strict = arguments.Has("strict");
        request.executableFolder = ExecutableFolder();
        request.gameDir = CommandLineGameDir(arguments.NotEmpty("game-dir"));
        const CheckResult result = RunCheck(request, std::cout);
        errno = 0;
        std::cout.flush();
        ThrowWhenOutputFailed(std::cout);
        std::cerr << CheckSummary(result) << '\n';
        return result.errors > 0 || (strict && result.warnings > 0) ? 1 : 0;
    });
}

}  // namespace pellomir
