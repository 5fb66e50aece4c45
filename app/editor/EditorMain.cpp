#include "app/editor/EditorMain.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/base/ErrorBox.h"
#include "app/editor/form/GameFileDialog.h"
#include "app/scene/ScriptJump.h"
#include "app/editor/script/ScriptWindow.h"
#include "app/editor/script/ScriptWorkbench.h"
#include "app/scene/ControlPictures.h"
#include "app/editor/base/StartupProbe.h"
#include "app/editor/UMain.h"
#include "app/editor/form/WindowFaces.h"
#include "app/editor/form/WindowStyle.h"
#include "app/scene/GameFolderArgument.h"
#include "platform/Error.h"
#include "platform/Executable.h"
#include "scenario/FindGamePath.h"
#include "scenario/NpcDefs.h"
#include "scenario/Scenario.h"

namespace pellomir {

namespace {

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The display a window of this program shows on, which names its script socket.
std::string DisplayName()
{
    const std::string x11 = EnvironmentValue("DISPLAY");
    return x11.empty() ? EnvironmentValue("WAYLAND_DISPLAY") : x11;
}

// Without a display Qt would end the process with a note of its own; say what to do instead.
bool HasDisplay(const WindowOptions& options)
{
    for (const std::string& argument : options.toolkitArguments)
        if (argument == "-platform" || argument.starts_with("-platform=")) return true;
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// While the application connects to the display. Qt ends the process (abort) when it cannot
// connect; the program says so in one line instead and exits 1. The platform's own notes on the
// way are held back, and passed on once the connection stands.
class DisplayConnection {
public:
    DisplayConnection() { previous_ = qInstallMessageHandler(&DisplayConnection::Note); }
    ~DisplayConnection()
    {
        qInstallMessageHandler(previous_);
        for (const Held& note : held_) previous_(note.type, QMessageLogContext(), note.message);
        held_.clear();
    }
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

private:
    struct Held {
        QtMsgType type;
        QString message;
    };

    static void Note(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtFatalMsg) {
            const QByteArray x11 = qgetenv("DISPLAY");
            const QByteArray display = x11.isEmpty() ? qgetenv("WAYLAND_DISPLAY") : x11;
            std::cerr << "pellomir: cannot connect to the display " << display.toStdString()
                      << "; `pellomir render` draws a scene to a file without one.\n";
            std::_Exit(1);
        }
        if (type == QtDebugMsg || type == QtInfoMsg) return;
        if (context.category != nullptr && QByteArray(context.category).startsWith("qt.qpa")) {
            held_.push_back({type, message});
            return;
        }
        if (previous_ != nullptr) previous_(type, context, message);
    }

    static inline QtMessageHandler previous_ = nullptr;
    static inline std::vector<Held> held_;
};

// The scenario data as the program starts it, before the window: an "npcdef.txt" beside the
// program that cannot be read is reported, and the built-in table serves instead.
std::unique_ptr<Scenario> StartScenario(const std::string& gamePath)
{
    try {
        return std::make_unique<Scenario>(gamePath, ExecutableFolder());
    } catch (const Error& error) {
        ShowErrorBox(nullptr, QString::fromStdString(WithFullStop(MessageOf(error))));
        return std::make_unique<Scenario>(gamePath, BuiltinNpcDefs());
    }
}

}  // namespace

int RunEditorWindow(const WindowOptions& options)
{
    // A script line for a window that already runs for this user on this display is its to show;
    // one that cannot be shown is said here, before any window.
    const std::string jumpSocket = ScriptJumpSocketPath(ScriptJumpFolder(), DisplayName());
    std::optional<ScriptJumpRequest> script;
    if (options.script) {
        const std::string folder = std::filesystem::current_path().string();
        if (const std::string problem = ScriptArgumentProblem(*options.script, folder); !problem.empty()) {
            std::cerr << "pellomir: " << ShowControlCharacters(problem) << '\n';
            return 1;
        }
        script = ParseScriptArgument(*options.script, folder);
        const ScriptJumpAnswer answer = AskRunningWindow(jumpSocket, *script);
        if (answer.outcome == ScriptJumpOutcome::Done) return 0;
        if (answer.outcome == ScriptJumpOutcome::Kept) {
            // Sound, and shown once the window's question is answered: nothing for the caller to
            // mend, but worth a word to a person who runs it in a terminal.
            std::cerr << "pellomir: " << ShowControlCharacters(answer.message) << '\n';
            return 0;
        }
        if (answer.outcome == ScriptJumpOutcome::Failed) {
            std::cerr << "pellomir: " << ShowControlCharacters(answer.message) << '\n';
            return 1;
        }
        try {
            CheckScriptLine(script->path, script->line);
        } catch (const std::exception& error) {
            std::cerr << "pellomir: " << ShowControlCharacters(MessageOf(error)) << '\n';
            return 1;
        }
    }
    if (!HasDisplay(options)) {
        std::cerr << "pellomir: no display to show the window on (DISPLAY is not set); "
                     "`pellomir render` draws a scene to a file without one.\n";
        return 1;
    }
    // The application keeps pointers into these for its whole life.
    std::vector<std::string> arguments = options.toolkitArguments;
    if (arguments.empty()) arguments.emplace_back("pellomir");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(arguments.size());

    // The application comes first: the game folder search may ask with a dialog.
    std::optional<DisplayConnection> connecting(std::in_place);
    QApplication app(argc, argv.data());
    connecting.reset();
    QCoreApplication::setApplicationName(QStringLiteral("Pellomir"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLOMIR_VERSION));
    // The windows' remembered places go to ~/.config/pellomir/Pellomir.conf, beside the program's
    // other configuration (an NPC table of the user's own), not under "Unknown Organization".
    QCoreApplication::setOrganizationName(QStringLiteral("pellomir"));
    // Drop-down lists, the game file question and message boxes in the window's face and style
    // too: an open list shows its items in the face its box shows the choice in, the question
    // asked before the window and the one asked while it is made look alike, and the program
    // loads one face where it would load two.
    QApplication::setFont(WindowFace());
    UseWindowStyle();

    // Each caller searches anew: the scenario data for its image catalogue, the window for its
    // map list. A folder given (--game-dir, else $PELLOMIR_GAME_DIR) answers both without a
    // question; one that does not exist is said once, and the window goes on without a folder.
    const std::optional<GivenGameDir> given = GameDirGiven(options.gameDir);
    const std::optional<std::string> problem = given ? GameDirProblem(*given) : std::nullopt;
    if (problem) ShowErrorBox(nullptr, QString::fromStdString(WithFullStop(*problem)));
    const std::string gameDir = given && !problem ? GameDirArgument(QString::fromStdString(given->folder)) : "";
    // Asked twice when the registry names no folder: the first question comes after a message that
    // says why, the second opens where the first answer was found.
    GameFileQuestions questions;
    const TfrmEditor::GamePathSearch findGamePath = [&]() -> std::string {
        if (given) return gameDir;
        GameFileDialog dialog(&questions);
        return FindGamePath(*OpenWineRegistry(), &dialog);
    };

    std::unique_ptr<Scenario> scenario = StartScenario(findGamePath());
    int status = 0;
    {
        TfrmEditor editor(*scenario, findGamePath);
        // Before the start-up probe, whose filter then sees the first paint first and says so
        // before the icon is made.
        UseWindowIconOnceShown(editor);
        QuitWhenShown::Install(editor);
        editor.show();
        editor.Workbench().ListenForJumps(jumpSocket);
        if (script) {
            try {
                editor.Workbench().ShowScriptLine(script->path, script->line);
            } catch (const std::exception& error) {
                ShowErrorBox(&editor, QString::fromStdString(WithFullStop(MessageOf(error))));
            }
        }
        status = QApplication::exec();
    }  // the window goes first, then the scenario data with its catalogue
    scenario.reset();
    return status;
}

}  // namespace pellomir
