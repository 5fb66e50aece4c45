// The editor window on a game of full size (see LargeGame.h; written when missing): 1,000 maps in
// the map list, 3,000 NPCs in the NPC table. By the process's CPU time, which stands for the wait
// on a machine that runs nothing else (the clock, which a loaded machine stretches, is printed
// beside it), each the median of several runs, in frames of a 60 Hz display:
//
//   map_list_open_frames               the map list's drop-down opened, until its items in view
//                                      are painted (<= 0.25)
//   npc_list_show_large_frames         the NPC entry's image list opened, as npc_list_show_frames
//                                      measures it on the sample game
//   portrait_browser_open_large_frames the portrait browser opened on the NPC entry, as
//                                      portrait_browser_open_frames measures it on the sample game
//   portrait_filter_keystroke_frames   a digit typed into the browser's filter, until the grid
//                                      narrowed to what it matches is painted
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSettings>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EditorWindow.h"
#include "Figures.h"
#include "FrameTiming.h"
#include "LargeGame.h"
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

QComboBox& List(TfrmEditor& editor, const char* name)
{
    return *editor.findChild<QComboBox*>(QString::fromLatin1(name));
}

void Idle(int milliseconds)
{
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < milliseconds) QCoreApplication::processEvents();
}

// Opens a list's drop-down until the items in view are painted; the milliseconds it took.
// Opens a list's drop-down until the items in view are painted; the CPU milliseconds it took, and
// the clock's in `clock`.
double OpenPopup(QComboBox& list, std::vector<double>& clock)
{
    QAbstractItemView& view = *list.view();
    const auto started = Clock::now();
    const double cpuStarted = CpuMilliseconds();
    list.showPopup();
    WaitUntilExposed(*view.window());
    view.viewport()->repaint();
    const double took = CpuMilliseconds() - cpuStarted;
    clock.push_back(MillisecondsSince(started));
    list.hidePopup();
    return took;
}

double MapListOpenFrames(const bench::LargeGame& large, const StringList& table)
{
    Scenario scenario(large.game, table);
    const std::unique_ptr<TfrmEditor> editor = OpenEditor(scenario, large.game);
    QComboBox& maps = List(*editor, "cbMapList");
    std::vector<double> opens, clock;
    for (int round = 0; round < 9; ++round) opens.push_back(OpenPopup(maps, clock));
    std::printf("the map list: %d maps, its drop-down open in %.2f ms of CPU time (%.2f ms by the clock)\n",
                maps.count(), Median(opens), Median(clock));
    return Median(opens) / kFrameMilliseconds;
}

double NpcListShowFrames(const bench::LargeGame& large, const StringList& table)
{
    std::vector<double> shows, clock;
    int items = 0;
    for (int round = 0; round < 5; ++round) {
        Scenario scenario(large.game, table);
        const std::unique_ptr<TfrmEditor> editor = OpenEditor(scenario, large.game);
        QComboBox& characters = List(*editor, "cbChara");
        characters.setCurrentIndex(characters.findText(QStringLiteral("16.NPC")));
        QComboBox& images = List(*editor, "cbImage");
        items = images.count();
        shows.push_back(OpenPopup(images, clock));
    }
    std::printf("the NPC entry's image list: %d items, open in %.2f ms of CPU time (%.2f ms by the clock)\n", items,
                Median(shows), Median(clock));
    return Median(shows) / kFrameMilliseconds;
}

// The browser opened on the NPC entry, and then a digit typed into its filter (the browser's
// keystroke measured on the last round's window).
void PortraitBrowser(const bench::LargeGame& large, const StringList& table)
{
    std::vector<double> opens, keystrokes, openClock, keystrokeClock;
    int cells = 0, shown = 0;
    for (int round = 0; round < 5; ++round) {
        QSettings().remove(QStringLiteral("PortraitBrowser"));
        Scenario scenario(large.game, table);
        const std::unique_ptr<TfrmEditor> editor = OpenEditor(scenario, large.game);
        QComboBox& characters = List(*editor, "cbChara");
        characters.setCurrentIndex(characters.findText(QStringLiteral("16.NPC")));
        Idle(1000);
        auto* button = editor->findChild<QPushButton*>(QStringLiteral("btnCharaPortraits"));
        const auto started = Clock::now();
        const double cpuStarted = CpuMilliseconds();
        button->click();
        PortraitWindow* browser = FindBrowser();
        WaitUntilExposed(*browser);
        browser->Grid().viewport()->repaint();
        opens.push_back(CpuMilliseconds() - cpuStarted);
        openClock.push_back(MillisecondsSince(started));
        cells = browser->Grid().model()->rowCount();

        // Digits typed one after the other, as a writer narrows to an id; each keystroke timed
        // until the narrowed grid is painted.
        QLineEdit& filter = browser->FilterBox();
        filter.setFocus();
        for (const Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_4}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Backspace ? QString() : QString(QChar(key)));
            const auto typed = Clock::now();
            const double cpuTyped = CpuMilliseconds();
            QApplication::sendEvent(&filter, &press);
            QCoreApplication::sendPostedEvents();
            browser->Grid().viewport()->repaint();
            keystrokes.push_back(CpuMilliseconds() - cpuTyped);
            keystrokeClock.push_back(MillisecondsSince(typed));
        }
        shown = browser->Grid().model()->rowCount();
        browser->close();
    }
    std::printf("the portrait browser on the NPC entry: %d cells, open in %.1f ms of CPU time (%.1f ms by the clock); "
                "a keystroke in its filter %.2f ms (%.2f ms by the clock; %d cells left after typing 4)\n",
                cells, Median(opens), Median(openClock), Median(keystrokes), Median(keystrokeClock), shown);
    PrintFigure("portrait_browser_open_large_frames", Median(opens) / kFrameMilliseconds, "<= 1");
    PrintFigure("portrait_filter_keystroke_frames", Median(keystrokes) / kFrameMilliseconds, "<= 0.25");
}

}  // namespace
}  // namespace pellomir

int main(int argc, char** argv)
{
    using namespace pellomir;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QuietPopupWarnings();
    // The windows remember their places; the benchmark's runs leave the writer's alone.
    QCoreApplication::setOrganizationName(QStringLiteral("pellomir-bench"));
    const bench::LargeGame large = bench::EnsureLargeGame();
    const StringList table = ReadNpcDefsFile(large.npcDefs);

    // A name on the command line (maps, npc, portraits) runs that part alone.
    const auto wanted = [&](const char* name) { return argc < 2 || std::strcmp(argv[1], name) == 0; };
    if (wanted("maps")) PrintFigure("map_list_open_frames", MapListOpenFrames(large, table), "<= 0.25");
    if (wanted("npc")) PrintFigure("npc_list_show_large_frames", NpcListShowFrames(large, table), "<= 1");
    if (wanted("portraits")) PortraitBrowser(large, table);
    return 0;
}
