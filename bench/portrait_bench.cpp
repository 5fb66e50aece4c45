// The portrait browser as a writer meets it, over the sample game, by the wall clock (what the
// writer waits for), each the median of several runs, in frames of a 60 Hz display:
//
//   portrait_browser_open_frames  the browser opened the first time on the NPC entry (a new editor
//                                 window each run, the entry chosen a second before, as a writer
//                                 then goes for the button: its archives loaded, the image list's
//                                 small pictures made): the window made, placed and shown until
//                                 the cells in view are painted, their pictures not made yet
//   portrait_choice_frames        Right in the grid of a character's portraits, their pictures
//                                 made, over a map: the scene's choice, the preview redrawn, and
//                                 what the step asked to be painted (the preview, the two cells)
//                                 painted
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "EditorWindow.h"
#include "Figures.h"
#include "FrameTiming.h"
#include "SampleGameFolder.h"
#include "app/editor/base/EditorScene.h"
#include "app/editor/portraits/PortraitPictures.h"
#include "app/editor/portraits/PortraitWindow.h"
#include "app/editor/UMain.h"
#include "scenario/NpcDefs.h"
#include "scenario/Scenario.h"

namespace pellomir {
namespace {

PortraitWindow* FindBrowser()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* browser = qobject_cast<PortraitWindow*>(top)) return browser;
    return nullptr;
}

void Choose(TfrmEditor& editor, const char* list, const QString& item)
{
    auto* box = editor.findChild<QComboBox*>(QString::fromLatin1(list));
    box->setCurrentIndex(box->findText(item));
}

double OpenFrames(const std::string& game)
{
    std::vector<double> opens, cpu;
    int cells = 0;
    int64_t picturesAtPaint = 0;
    for (int round = 0; round < 7; ++round) {
        // Each run places the window anew, as the first run of a writer does.
        QSettings().remove(QStringLiteral("PortraitBrowser"));
        Scenario scenario(game, BuiltinNpcDefs());
        const std::unique_ptr<TfrmEditor> editor = OpenEditor(scenario, game);
        Choose(*editor, "cbChara", QStringLiteral("16.NPC"));
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 1000) QCoreApplication::processEvents();
        auto* button = editor->findChild<QPushButton*>(QStringLiteral("btnCharaPortraits"));
        const auto started = Clock::now();
        const double cpuStarted = CpuMilliseconds();
        button->click();
        const double made = MillisecondsSince(started);
        PortraitWindow* browser = FindBrowser();
        WaitUntilExposed(*browser);
        const double exposed = MillisecondsSince(started);
        browser->Grid().viewport()->repaint();
        opens.push_back(MillisecondsSince(started));
        cpu.push_back(CpuMilliseconds() - cpuStarted);
        if (qEnvironmentVariableIsSet("PORTRAIT_BENCH_PARTS"))
            std::printf("made and shown %.2f ms, exposed %.2f ms, painted %.2f ms\n", made, exposed, opens.back());
        cells = browser->Grid().model()->rowCount();
        picturesAtPaint = browser->Pictures().Bytes();
        browser->close();
    }
    std::printf("the browser on the NPC entry: %d cells, %lld bytes of pictures when first painted; %.1f ms by "
                "the clock, %.1f ms of CPU time\n",
                cells, static_cast<long long>(picturesAtPaint), Median(opens), Median(cpu));
    return Median(opens) / kFrameMilliseconds;
}

double ChoiceFrames(const std::string& game)
{
    Scenario scenario(game, BuiltinNpcDefs());
    const std::unique_ptr<TfrmEditor> editor = OpenEditor(scenario, game);
    Choose(*editor, "cbMapList", QStringLiteral("0100.d2m.zip"));
    Choose(*editor, "cbChara", QStringLiteral("2.Dovik"));
    editor->findChild<QPushButton*>(QStringLiteral("btnCharaPortraits"))->click();
    PortraitWindow& browser = *FindBrowser();
    WaitUntilExposed(browser);
    QListView& grid = browser.Grid();
    const int cells = grid.model()->rowCount();
    grid.setCurrentIndex(grid.model()->index(0, 0));
    while (browser.MakingPictures()) QCoreApplication::processEvents();
    grid.setFocus();
    const auto press = [&](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&grid, &event);
        // What the step asked to be painted, painted now rather than at the next turn of the loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    };
    // Along the row and back; the first pass draws every portrait once.
    const auto pass = [&] {
        for (int i = 1; i < cells; ++i) press(Qt::Key_Right);
        for (int i = 1; i < cells; ++i) press(Qt::Key_Left);
    };
    pass();
    std::vector<double> steps;
    for (int round = 0; round < 9; ++round) {
        const auto started = Clock::now();
        pass();
        steps.push_back(MillisecondsSince(started) / (2 * (cells - 1)));
    }
    EditorScene& scene = editor->Scene();
    if (scene.ImageIndex() != 0 || scene.ShownDialogue() != "2,0,,")
        std::fprintf(stderr, "the steps ended on %d, showing %s\n", scene.ImageIndex(), scene.ShownDialogue().c_str());
    std::printf("a choice among Dovik's %d portraits over a map: %.2f ms, undo steps %d\n", cells, Median(steps),
                scene.UndoStack().count());
    return Median(steps) / kFrameMilliseconds;
}

}  // namespace
}  // namespace pellomir

int main(int argc, char** argv)
{
    using namespace pellomir;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QuietPopupWarnings();
    // The browser remembers its place and height; the benchmark's runs leave the writer's alone.
    QCoreApplication::setOrganizationName(QStringLiteral("pellomir-bench"));
    QSettings().remove(QStringLiteral("PortraitBrowser"));
    SampleGameFolder sample;
    const std::string game = sample.Path();

    // A name on the command line (open, choice) runs that one alone.
    const auto wanted = [&](const char* name) { return argc < 2 || std::strcmp(argv[1], name) == 0; };
    if (wanted("open")) PrintFigure("portrait_browser_open_frames", OpenFrames(game), "<= 1");
    if (wanted("choice")) PrintFigure("portrait_choice_frames", ChoiceFrames(game), "<= 0.25");
    return 0;
}
