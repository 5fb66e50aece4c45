/*
 * Dispatches the program's command line. RunCommandLine installs a Qt message filter and the
 * application's name and version, then runs the subcommand that argv[1] names when kSubcommands
 * holds it, and otherwise opens the window through RunWindow. Each subcommand declares its options
 * in an OptionSyntax table and a CommandSyntax, and it hands RunSubcommand a lambda that turns the
 * parsed Arguments into a request. The same table drives GeneralHelp and CommandHelp, so a new
 * entry in kSubcommands also appears in the help. The lsp front end arrives through RunCommandLine
 * and waits in a namespace-level pointer until RunLanguageServerCommand uses it.
 */
#include "app/cli/CommandLine.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/CheckCommand.h"
#include "app/cli/RenderCommand.h"
#include "app/cli/StoryboardCommand.h"
#include "app/cli/Subcommand.h"
#include "app/scene/GameFolderArgument.h"
#include "platform/Error.h"
#include "platform/Executable.h"
#include "sample/SampleGame.h"

namespace pellomir {

namespace {

// Declared ahead so that kSubcommands can name them before their definitions.
int RunRenderCommand(int argc, char** argv);
int RunFindGameCommand(int argc, char** argv);
int RunMakeSampleCommand(int argc, char** argv);
int RunLanguageServerCommand(int argc, char** argv);

// The front end `lsp` starts, as RunCommandLine was given it.
LanguageServerCommand languageServer = nullptr;

// The subcommands, in the order the help lists them. A command is one entry here: its name, its
// arguments as the usage shows them, what it does, and the function that runs it from the
// program's arguments (argv[1] is the command's name).
struct Subcommand {
    std::string_view name;
    std::string_view synopsis;
    std::string_view summary;
    // null only in kWindow, which is how RunCommandLine tells a subcommand from the window.
    int (*run)(int argc, char** argv);
};

constexpr Subcommand kSubcommands[] = {
    {"render", R"([--game-dir DIR] [--bg "bg,M,X,Y"] [--dialogue "C,I,NAME,TEXT"] --out FILE)",
     "draws a scene to FILE.png or FILE.rgb565 and prints the commands rebuilt from it", RunRenderCommand},
    {"storyboard", "SCRIPT [--game-dir DIR] [--encoding sjis|utf8] --out FOLDER",
     "draws every scene of a script into FOLDER, with a contact sheet index.html", RunStoryboardCommand},
    {"check", "SCRIPT [--game-dir DIR] [--encoding sjis|utf8] [--strict]",
     "checks every line of a script and prints its errors and warnings as FILE:LINE:COLUMN: error|warning: message",
     RunCheckCommand},
    {"lsp", "[--game-dir DIR] [--encoding sjis|utf8]",
     "serves the Language Server Protocol on standard input and output: live checks, completion, scene hovers",
     RunLanguageServerCommand},
    {"find-game", "[--verbose]", "prints the game folder that the Wine registry names", RunFindGameCommand},
    {"make-sample", "DIR", "writes a sample game folder", RunMakeSampleCommand},
};

// The window's entry: its empty name matches no subcommand, it is what EntryOf falls back to, and
// it heads the general help.
constexpr Subcommand kWindow{"", "[--game-dir DIR] [--script FILE[:LINE]]",
                              "opens the editor window (and the script window on FILE's LINE)", nullptr};

// A linear search of the six entries; any other text, including an option such as --help, yields
// kWindow.
const Subcommand& EntryOf(std::string_view name)
{
    for (const Subcommand& command : kSubcommands)
        if (command.name == name) return command;
    return kWindow;
}

std::string UsageLine(const Subcommand& command)
{
    return CommandName(command.name) + " " + std::string(command.synopsis);
}

// Qt's own notes (a missing XDG_RUNTIME_DIR on a headless machine, say) are not the
// program's messages; only warnings that matter reach stderr.
void QuietQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg || message.startsWith(QStringLiteral("QStandardPaths:"))) return;
    std::cerr << message.toStdString() << '\n';
}

constexpr OptionSyntax kRenderOptions[] = {
    kGameDirOption,
    {"bg", R"("bg,M,X,Y")", "the map whose name starts with M, around the view point X,Y"},
    {"dialogue", R"("C,I,NAME,TEXT")", "character C, image I, the name and the text (</n> breaks a line)"},
    {"out", "FILE", "FILE.png (the commands in its text chunks) or FILE.rgb565 (the raw surface)"},
};

int RunRenderCommand(int argc, char** argv)
{
    static constexpr CommandSyntax syntax{"render", kRenderOptions, {}, Application::Offscreen};
    return RunSubcommand(argc, argv, syntax, [](const Arguments& arguments) {
        RenderRequest request;
        // --out is required, while a missing --bg or --dialogue leaves its request field empty,
        // and RunRender then skips that step.
        request.out = arguments.Required("out");
        request.bg = arguments.Value("bg");
        request.dialogue = arguments.Value("dialogue");
        request.executableFolder = ExecutableFolder();
        request.gameDir = CommandLineGameDir(arguments.NotEmpty("game-dir"));
        RunRender(request, std::cout);
        return 0;
    });
}

constexpr OptionSyntax kFindGameOptions[] = {
    {"verbose", "", "tells each step on stderr: prefix, registry view, Windows folder, drive, Linux folder"},
};

int RunFindGameCommand(int argc, char** argv)
{
    static constexpr CommandSyntax syntax{"find-game", kFindGameOptions, {}};
    return RunSubcommand(argc, argv, syntax, [](const Arguments& arguments) {
        std::vector<std::string> steps;
        const bool verbose = arguments.Has("verbose");
        // tell prints the collected steps only with --verbose. It runs on both paths, so a failed
        // lookup still shows how far it got.
        const auto tell = [&] {
            if (!verbose) return;
            for (const std::string& step : steps) std::cerr << step << '\n';
        };
        try {
            const std::string folder = GameDirFromRegistry(&steps);
            tell();
            std::cout << folder << '\n';
        } catch (...) {
            tell();
            throw;
        }
        return 0;
    });
}

int RunMakeSampleCommand(int argc, char** argv)
{
    static constexpr std::string_view operands[] = {"DIR"};
    static constexpr CommandSyntax syntax{"make-sample", {}, operands};
    return RunSubcommand(argc, argv, syntax, [](const Arguments& arguments) {
        const std::string& folder = arguments.operands[0];
        // An empty operand is refused as a usage error before anything is written.
        if (folder.empty()) throw UsageError("DIR must not be empty");
        WriteSampleGame(folder);
        std::cout << "Sample game written to " << folder << '\n';
        return 0;
    });
}

constexpr OptionSyntax kLanguageServerOptions[] = {
    {"game-dir", "DIR", "the game folder (else the client's gameDir, else $PELLOMIR_GAME_DIR, else the Wine registry's)"},
    {"encoding", "sjis|utf8", "the scripts' encoding (else as check tells it for the file, else UTF-8)"},
};

int RunLanguageServerCommand(int argc, char** argv)
{
    // The dialogue text's check lays text out in the dialogue font: the offscreen platform has it.
    static constexpr CommandSyntax syntax{"lsp", kLanguageServerOptions, {}, Application::Offscreen};
    return RunSubcommand(argc, argv, syntax, [](const Arguments& arguments) {
        LanguageServerOptions options;
        options.gameDir = arguments.NotEmpty("game-dir");
        options.encoding = EncodingArgument(arguments);
        // When RunCommandLine was given no language server, the command ends in an Error rather
        // than a call through a null pointer.
        if (languageServer == nullptr) throw Error("this program has no language server");
        return languageServer(options);
    });
}

// Options of Qt's own that a Qt program takes ("-style fusion"); the window hands them on.
constexpr OptionSyntax kToolkitOptions[] = {
    {"platform", "NAME", ""},   {"platformpluginpath", "PATH", ""}, {"platformtheme", "NAME", ""},
    {"plugin", "NAME", ""},     {"qwindowgeometry", "GEOMETRY", ""}, {"qwindowicon", "ICON", ""},
    {"qwindowtitle", "TITLE", ""}, {"session", "ID", ""},            {"display", "DISPLAY", ""},
    {"geometry", "GEOMETRY", ""}, {"style", "STYLE", ""},            {"stylesheet", "FILE", ""},
    {"reverse", "", ""},        {"widgetcount", "", ""},
};

constexpr OptionSyntax kWindowOptions[] = {
    kGameDirOption,
    {"script", "FILE[:LINE]", "shows the script's line in the script window; a window already running takes it"},
};

int RunWindow(int argc, char** argv, WindowCommand runWindow)
{
    // The window's syntax adds kToolkitOptions as its last member, and the values of those options
    // come back in arguments.toolkit below.
    static constexpr CommandSyntax syntax{"", kWindowOptions, {}, Application::None, kToolkitOptions};
    Arguments arguments;
    try {
        // argv[0] is skipped before parsing, and a usage error is reported under the window's
        // empty command name.
        arguments = ParseArguments(syntax, std::span<char* const>(argv, static_cast<size_t>(argc)).subspan(1));
    } catch (const UsageError& error) {
        return ReportUsageError("", error.what());
    }
    // Help and version are answered before Guarded, so printing them never starts the window.
    if (arguments.help) return PrintToStdout("", GeneralHelp());
    if (arguments.version) return PrintToStdout("", VersionText());
    return Guarded("", [&] {
        WindowOptions options;
        options.gameDir = arguments.NotEmpty("game-dir");
        options.script = arguments.NotEmpty("script");
        // toolkitArguments becomes an argument list for Qt: the program name first ("pellomir"
        // when argc is 0), then the Qt options as given.
        options.toolkitArguments.emplace_back(argc > 0 ? argv[0] : "pellomir");
        options.toolkitArguments.insert(options.toolkitArguments.end(), arguments.toolkit.begin(),
                                        arguments.toolkit.end());
        return runWindow(options);
    });
}

}  // namespace

// Each entry becomes two lines, the usage indented by two spaces and the summary by six, with the
// window first and then kSubcommands in their order.
std::string GeneralHelp()
{
    std::string text = "Usage:\n";
    const auto add = [&](const Subcommand& command) {
        text += "  " + UsageLine(command) + "\n      " + std::string(command.summary) + "\n";
    };
    add(kWindow);
    for (const Subcommand& command : kSubcommands) add(command);
    text += "  pellomir --help | --version\n"
            "      prints this help or the version\n"
            "\n"
            "The game folder is --game-dir DIR, else $PELLOMIR_GAME_DIR, else the one that the Wine registry\n"
            "of $WINEPREFIX (else ~/.wine) names. Only the window needs a display.\n"
            "'pellomir COMMAND --help' describes a command's options.\n"
            "Exit status: 0 done, 1 failed, 2 a mistake in the arguments.\n";
    return text;
}

std::string CommandHelp(const CommandSyntax& syntax)
{
    const Subcommand& command = EntryOf(syntax.name);
    // A syntax whose name is not in kSubcommands, including the window's empty name, gets the
    // general help instead.
    if (&command == &kWindow) return GeneralHelp();
    std::string text = "Usage: " + UsageLine(command) + "\n";
    std::string summary(command.summary);
    // Only the first byte is upper-cased: "draws a scene…" becomes "Draws a scene…", and a full
    // stop follows it.
    summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    text += summary + ".\n\nOptions:\n";
    struct Row { std::string left; std::string_view help; };
    std::vector<Row> rows;
    for (const OptionSyntax& option : syntax.options)
        rows.push_back({"--" + std::string(option.name) + (option.value.empty() ? "" : " " + std::string(option.value)),
                        option.help});
    rows.push_back({"-h, --help", "prints this help"});
    rows.push_back({"-v, --version", "prints the version"});
    // width is the longest left column, and every help text starts two spaces after it; with lefts
    // of 13 and 22 characters, the shorter gets 11 spaces and the longer 2.
    size_t width = 0;
    for (const Row& row : rows) width = std::max(width, row.left.size());
    for (const Row& row : rows)
        text += "  " + row.left + std::string(width - row.left.size() + 2, ' ') + std::string(row.help) + "\n";
    return text;
}

std::string VersionText()
{
    // PELLOMIR_VERSION must expand to a string literal, because it is joined with the literals
    // beside it at compile time.
    return "pellomir " PELLOMIR_VERSION "\n";
}

int RunCommandLine(int argc, char** argv, const FrontEnds& frontEnds)
{
    // Stored before any dispatch so that RunLanguageServerCommand can reach it later.
    languageServer = frontEnds.languageServer;
    // Installed before any command runs, so every later Qt message passes through QuietQtNotes.
    qInstallMessageHandler(QuietQtNotes);
    QCoreApplication::setApplicationName(QStringLiteral("Pellomir"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLOMIR_VERSION));
    // With no arguments, or with a first argument that names no subcommand (--script or --help,
    // say), the window path parses the whole command line.
    if (argc > 1) {
        const Subcommand& command = EntryOf(argv[1]);
        if (command.run != nullptr) return command.run(argc, argv);
    }
    return RunWindow(argc, argv, frontEnds.window);
}

}  // namespace pellomir
