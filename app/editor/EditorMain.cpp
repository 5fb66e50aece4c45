#include "app/editor/EditorMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QPixmap>

#include <iostream>
#include <memory>

#include "app/editor/ErrorBox.h"
#include "app/editor/GameFileDialog.h"
#include "app/editor/StartupProbe.h"
#include "app/editor/UMain.h"
#include "app/editor/WindowFaces.h"
#include "app/editor/WindowStyle.h"
#include "app/scene/GameFolderArgument.h"
#include "platform/Error.h"
#include "platform/Executable.h"
#include "scenario/FindGamePath.h"
#include "scenario/NpcDefs.h"
#include "scenario/Scenario.h"

namespace pellomir {

namespace {

// Without a display Qt would end the process with a note of its own; say what to do instead.
bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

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

int RunEditorWindow(int argc, char** argv, const char* usage)
{
    if (!HasDisplay()) {
        std::cerr << "pellomir: no display to show the window on (DISPLAY is not set); "
                     "`pellomir render` draws a scene to a file without one.\n";
        return 1;
    }
    // The application comes first: the game folder search may ask with a dialog.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pellomir"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLOMIR_VERSION));
    // Drop-down lists, the game file question and message boxes in the window's face and style
    // too: a list drops down in its control's face, as on the system the window comes from, the
    // question asked before the window and the one asked while it is made look alike, and the
    // program loads one face where it would load two.
    QApplication::setFont(WindowFace());
    UseWindowStyle();
    // Read as the PNG it is: an icon made from a file name first asks every image format
    // plug-in whether it can read it, which loads them all.
    QApplication::setWindowIcon(QIcon(QPixmap(QStringLiteral(":/pellomir.png"), "PNG")));
    QApplication::setDesktopFileName(QStringLiteral("pellomir"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(usage));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("game-dir"), QStringLiteral("The game folder."), QStringLiteral("DIR")});
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        std::cerr << "pellomir: unknown command " << parser.positionalArguments().first().toStdString() << '\n'
                  << usage;
        return 2;
    }
    // Each caller searches anew: the scenario data for its image catalogue, the window for its
    // map list. --game-dir answers both without a question.
    const bool given = parser.isSet(QStringLiteral("game-dir"));
    const std::string gameDir = given ? GameDirArgument(parser.value(QStringLiteral("game-dir"))) : std::string();
    const TfrmEditor::GamePathSearch findGamePath = [&]() -> std::string {
        if (given) return gameDir;
        GameFileDialog dialog;
        return FindGamePath(*OpenWineRegistry(), &dialog);
    };

    std::unique_ptr<Scenario> scenario = StartScenario(findGamePath());
    int status = 0;
    {
        TfrmEditor editor(*scenario, findGamePath);
        QuitWhenShown::Install(editor);
        editor.show();
        status = QApplication::exec();
    }  // the window goes first, then the scenario data with its catalogue
    scenario.reset();
    return status;
}


}  // namespace pellomir
