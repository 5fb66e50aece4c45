#include "app/cli/CheckCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>

#include <malloc.h>

#include <iostream>

#include "app/cli/ContactSheet.h"
#include "app/scene/ControlPictures.h"
#include "app/scene/DialogueTextFit.h"
#include "app/scene/GameFolderArgument.h"
#include "app/scene/SceneInputs.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Executable.h"
#include "platform/Format.h"
#include "platform/Stream.h"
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
    FileStream script(request.script, ShareRead);
    std::string gameDir = request.gameDir;
    if (!gameDir.empty() && gameDir.back() != '/') gameDir += '/';
    if (!DirectoryExists(gameDir)) throw Error(Format("the game folder %s does not exist", request.gameDir.c_str()));

    Scenario scenario(gameDir, request.executableFolder);
    SceneMaps maps(gameDir, kScriptKeptMaps);
    ScriptChecker checker(maps, scenario, MeasureDialogueTextFit);
    CheckResult result;
    const ScriptEncoding encoding =
        checker.CheckScript(script, request.encoding, [&](const ScriptLine& line, const LineCheck& check) {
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
    // The text check lays text out in the dialogue font: the offscreen platform has the fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pellomir"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLOMIR_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Checks every line of a script against the game, drawing nothing: one line per error or "
                       "warning, SCRIPT:LINE:COLUMN: error: message, as compilers write them."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("check"), QStringLiteral("the command"));
    parser.addPositionalArgument(QStringLiteral("SCRIPT"), QStringLiteral("The script, Shift-JIS or UTF-8 text."));
    parser.addOptions({
        {QStringLiteral("game-dir"), QStringLiteral("The game folder (else the one the Wine registry names)."),
         QStringLiteral("DIR")},
        {QStringLiteral("encoding"), QStringLiteral("The script's encoding, sjis or utf8 (detected when left out)."),
         QStringLiteral("ENCODING")},
        {QStringLiteral("strict"), QStringLiteral("Exit with status 1 on warnings too.")},
    });
    if (!parser.parse(QCoreApplication::arguments())) {
        std::cerr << "pellomir check: " << parser.errorText().toStdString() << '\n';
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::cout << parser.helpText().toStdString();
        return 0;
    }

    const auto usageError = [](const std::string& message) {
        std::cerr << "pellomir check: " << message << '\n';
        return 2;
    };
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2) return usageError("give one SCRIPT");
    CheckRequest request;
    request.script = arguments[1].toStdString();
    if (parser.isSet(QStringLiteral("encoding"))) {
        const QString encoding = parser.value(QStringLiteral("encoding")).toLower();
        if (encoding == QStringLiteral("sjis")) request.encoding = ScriptEncoding::ShiftJis;
        else if (encoding == QStringLiteral("utf8")) request.encoding = ScriptEncoding::Utf8;
        else return usageError("--encoding is sjis or utf8");
    }
    request.executableFolder = ExecutableFolder();
    const bool strict = parser.isSet(QStringLiteral("strict"));

    int status = 1;
    const std::optional<std::string> failure = FailureOf([&] {
        request.gameDir = CommandLineGameDir(parser);
        const CheckResult result = RunCheck(request, std::cout);
        if (!std::cout.flush()) throw Error("cannot write to standard output");
        std::cerr << CheckSummary(result) << '\n';
        status = result.errors > 0 || (strict && result.warnings > 0) ? 1 : 0;
    });
    if (failure) std::cerr << ShowControlCharacters(*failure) << '\n';
    return status;
}

}  // namespace pellomir
