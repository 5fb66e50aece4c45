// The script window and the image list as a writer meets them, over the sample game, by the wall
// clock (what the writer waits for), each the median of several runs:
//
//   script_step_frames     one step to the next line (Down in the line list) of a 500-line script
//                          whose maps are loaded: the scene applied, the preview redrawn, and what
//                          the step changed (the preview, the two rows) painted; in frames of a
//                          60 Hz display
//   script_open_vs_check   a 20,000-line script opened in the script window (read, checked, listed
//                          and painted) over `check` of the same script in this process; both from
//                          a cold start, the game's files loaded anew
//   npc_list_show_frames   the NPC entry's image list opened the first time after the entry was
//                          chosen (its thumbnails not made yet): until the open list is painted
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListView>
#include <QUndoStack>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EditorWindow.h"
#include "Figures.h"
#include "FrameTiming.h"
#include "SampleGameFolder.h"
#include "SampleScript.h"
#include "app/cli/CheckCommand.h"
#include "app/editor/script/ScriptWindow.h"
#include "app/editor/script/ScriptWorkbench.h"
#include "app/editor/UMain.h"
#include "app/scene/ScriptCheck.h"
#include "scenario/NpcDefs.h"
#include "scenario/Scenario.h"

namespace pellomir {
namespace {

namespace fs = std::filesystem;
double StepFrames(const std::string& game, const std::string& scriptPath, int lines)
{
    Scenario scenario(game, BuiltinNpcDefs());
    const std::unique_ptr<TfrmEditor> editor = OpenEditor(scenario, game);
    editor->Workbench().ShowScriptLine(scriptPath, 1);
    ScriptWindow& window = *editor->Workbench().Window();
    WaitUntilExposed(window);
    auto* list = window.findChild<QListView*>(QStringLiteral("lstScriptLines"));
    list->setFocus();
    const auto step = [&] {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(list, &down);
        // What the step asked to be painted (the preview, the two rows whose selection changed),
        // painted now rather than at the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    };
    // The first pass loads the maps and the portraits; the passes after it are timed.
    for (int line = 1; line < lines; ++line) step();
    std::vector<double> passes;
    for (int pass = 0; pass < 5; ++pass) {
        window.GoToLine(1);
        const auto started = Clock::now();
        for (int line = 1; line < lines; ++line) step();
        passes.push_back(MillisecondsSince(started) / (lines - 1));
    }
    if (window.SelectedLine() != lines) std::fprintf(stderr, "the steps ended on line %lld\n", static_cast<long long>(window.SelectedLine()));
    return Median(passes) / kFrameMilliseconds;
}

// Opening a script applies no line, and an edit writes back a fixed command.
class NoEditor : public ScriptTarget {
public:
    void ApplyScriptScene(const std::string&, const std::string&) override {}
    std::string CurrentBackgroundCommand() const override { return "bg,100,4800,1920"; }
    std::string CurrentDialogueCommand() const override { return "9,1,Hapsa,Ready when you are."; }
};

double OpenVsCheck(const std::string& game, const std::string& scriptPath)
{
    std::vector<double> opens, checks, edits;
    size_t listed = 0;
    for (int round = 0; round < 5; ++round) {
        std::ostringstream findings;
        auto started = Clock::now();
        RunCheck({.script = scriptPath, .gameDir = game}, findings);
        checks.push_back(MillisecondsSince(started));

        Scenario scenario(game, BuiltinNpcDefs());
        NoEditor target;
        ScriptWindow window(target, ScriptWorkbench::CheckerFor(scenario, std::make_shared<SceneMaps>(game, kScriptKeptMaps)));
        window.show();
        WaitUntilExposed(window);
        auto* list = window.findChild<QListView*>(QStringLiteral("lstScriptLines"));
        started = Clock::now();
        window.OpenScript(scriptPath);
        list->viewport()->repaint();
        opens.push_back(MillisecondsSince(started));
        listed = window.Document().LineCount();

        // A line replaced and the change undone, in the middle of the long script.
        window.GoToLine(10001);
        started = Clock::now();
        window.ReplaceLineAction()->trigger();
        window.UndoStack().undo();
        list->viewport()->repaint();
        edits.push_back(MillisecondsSince(started));
        window.UndoStack().clear();
    }
    std::printf("a %zu-line script: opened in the window in %.0f ms, checked in %.0f ms; a line replaced and "
                "the change undone in %.1f ms\n",
                listed, Median(opens), Median(checks), Median(edits));
    return Median(opens) / Median(checks);
}

double NpcListShowFrames(const std::string& game)
{
    std::vector<double> shows;
    int items = 0;
    for (int round = 0; round < 7; ++round) {
        Scenario scenario(game, BuiltinNpcDefs());
        const std::unique_ptr<TfrmEditor> editor = OpenEditor(scenario, game);
        auto* characters = editor->findChild<QComboBox*>(QStringLiteral("cbChara"));
        auto* images = editor->findChild<QComboBox*>(QStringLiteral("cbImage"));
        characters->setCurrentIndex(characters->findText(QStringLiteral("16.NPC")));
        items = images->count();
        QAbstractItemView& view = *images->view();
        const auto started = Clock::now();
        images->showPopup();
        WaitUntilExposed(*view.window());
        view.viewport()->repaint();
        shows.push_back(MillisecondsSince(started));
        images->hidePopup();
    }
    std::printf("the NPC entry's image list: %d items\n", items);
    return Median(shows) / kFrameMilliseconds;
}

}  // namespace
}  // namespace pellomir

int main(int argc, char** argv)
{
    using namespace pellomir;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QuietPopupWarnings();
    // The script window remembers its place; the benchmark's runs leave the writer's alone.
    QCoreApplication::setOrganizationName(QStringLiteral("pellomir-bench"));
    SampleGameFolder sample;
    const std::string game = sample.Path();
    const std::string work = game + "bench/";
    fs::create_directories(work);

    constexpr int kStepLines = 500;
    const std::string stepScript = work + "script.txt";
    std::ofstream(stepScript, std::ios::binary) << MakeScript(kStepLines).bytes;
    const std::string longScript = work + "script-20000.txt";
    std::ofstream(longScript, std::ios::binary) << MakeScript(20000).bytes;

    // A name on the command line (step, open, npc) runs that one alone.
    const auto wanted = [&](const char* name) { return argc < 2 || std::strcmp(argv[1], name) == 0; };
    if (wanted("step")) PrintFigure("script_step_frames", StepFrames(game, stepScript, kStepLines), "<= 0.25");
    if (wanted("open")) PrintFigure("script_open_vs_check", OpenVsCheck(game, longScript), "<= 1.5");
    if (wanted("npc")) PrintFigure("npc_list_show_frames", NpcListShowFrames(game), "<= 1");
    return 0;
}
