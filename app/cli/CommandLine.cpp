#include "app/cli/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "app/scene/ErrorMessage.h"
#include "app/scene/GameFolderArgument.h"
#include "app/cli/CheckCommand.h"
#include "app/cli/RenderCommand.h"
#include "app/cli/StoryboardCommand.h"
#include "platform/Error.h"
#include "platform/Executable.h"
#include "sample/SampleGame.h"
#include "scenario/FindGamePath.h"

namespace pellomir {

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  pellomir [--game-dir DIR]                 the editor window\n"
    "  pellomir render [--game-dir DIR] [--bg \"bg,M,X,Y\"] [--dialogue \"C,I,NAME,TEXT\"] --out FILE\n"
    "                                            renders a scene to FILE.png or FILE.rgb565 and prints\n"
    "                                            the commands rebuilt from it\n"
    "  pellomir storyboard SCRIPT [--game-dir DIR] --out FOLDER\n"
    "                                            draws every scene of a script into FOLDER, with index.html\n"
    "  pellomir find-game                        prints the game folder the Wine registry names\n"
    "  pellomir make-sample DIR                  writes a sample game folder\n"
    "  pellomir --help | --version\n";

// Qt's own notes (a missing XDG_RUNTIME_DIR on a headless machine, say) are not the
// program's messages; only warnings that matter reach stderr.
void QuietQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg || message.startsWith(QStringLiteral("QStandardPaths:"))) return;
    std::cerr << message.toStdString() << '\n';
}

void SetUpApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pellomir"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLOMIR_VERSION));
}

// Runs a command's body; an Error becomes its message on stderr and exit status 1.
template <typename Body>
int Guarded(Body body)
{
    const std::optional<std::string> failure = FailureOf(body);
    if (!failure) return 0;
    std::cerr << *failure << '\n';
    return 1;
}

QString Required(const QCommandLineParser& parser, const QString& option)
{
    if (!parser.isSet(option)) {
        std::cerr << "pellomir: --" << option.toStdString() << " is required\n" << kUsage;
        std::exit(2);
    }
    return parser.value(option);
}

int RunRenderCommand(int argc, char** argv)
{
    // Rendering never needs a display; the offscreen platform still has the fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    SetUpApplication();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the scene of a background and a dialogue command."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("render"), QStringLiteral("the command"));
    parser.addOptions({
        {QStringLiteral("game-dir"), QStringLiteral("The game folder."), QStringLiteral("DIR")},
        {QStringLiteral("bg"), QStringLiteral("Background command bg,MAP,X,Y."), QStringLiteral("COMMAND")},
        {QStringLiteral("dialogue"), QStringLiteral("Dialogue command CHARA,IMAGE,NAME,TEXT."), QStringLiteral("COMMAND")},
        {QStringLiteral("out"), QStringLiteral("Output file, .png or .rgb565."), QStringLiteral("FILE")},
    });
    parser.process(app);
    if (parser.positionalArguments().size() != 1) parser.showHelp(2);

    RenderRequest request;
    request.out = Required(parser, QStringLiteral("out")).toStdString();
    request.executableFolder = ExecutableFolder();
    if (parser.isSet(QStringLiteral("bg"))) request.bg = parser.value(QStringLiteral("bg")).toStdString();
    if (parser.isSet(QStringLiteral("dialogue")))
        request.dialogue = parser.value(QStringLiteral("dialogue")).toStdString();
    return Guarded([&] {
        request.gameDir = CommandLineGameDir(parser);
        RunRender(request, std::cout);
    });
}

int RunMakeSample(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetUpApplication();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a sample game folder."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("make-sample"), QStringLiteral("the command"));
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("The folder to write."));
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2) parser.showHelp(2);
    const std::string folder = arguments[1].toStdString();
    return Guarded([&] {
        WriteSampleGame(folder);
        std::cout << "Sample game written to " << folder << '\n';
    });
}

int RunFindGame(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetUpApplication();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints the game folder that the Wine registry names."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("find-game"), QStringLiteral("the command"));
    parser.process(app);
    if (parser.positionalArguments().size() != 1) parser.showHelp(2);
    return Guarded([&] { std::cout << GameDirFromRegistry() << '\n'; });
}

}  // namespace

int RunCommandLine(int argc, char** argv, WindowCommand runWindow)
{
    qInstallMessageHandler(QuietQtNotes);
    const char* command = argc > 1 ? argv[1] : "";
    if (std::strcmp(command, "render") == 0) return RunRenderCommand(argc, argv);
    if (std::strcmp(command, "storyboard") == 0) return RunStoryboardCommand(argc, argv);
    if (std::strcmp(command, "check") == 0) return RunCheckCommand(argc, argv);
    if (std::strcmp(command, "make-sample") == 0) return RunMakeSample(argc, argv);
    if (std::strcmp(command, "find-game") == 0) return RunFindGame(argc, argv);
    return runWindow(argc, argv, kUsage);
}

}  // namespace pellomir
