// A full redraw of the editor window: the 300 x 300 sample map with a portrait, a name and two
// lines of text, including putting the picture on the screen widget, measured in frames of a
// 60 Hz display, with its parts (map, portrait and frame, text, display) beside it. Wall time:
// Qt converts large pictures on a pool of threads, which a CPU time of the main thread misses.
// Beside it, the text check that runs at every keystroke.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <string>

#include "Figures.h"
#include "FrameTiming.h"
#include "SampleGameFolder.h"
#include "app/scene/Preview.h"
#include "app/editor/preview/PreviewView.h"
#include "app/scene/TextCheck.h"
#include "app/scene/TextPainter.h"
#include "app/editor/UMain.h"
#include "formats/D2m.h"
#include "formats/Dtx.h"
#include "platform/Surface16.h"
#include "scenario/NpcDefs.h"
#include "scenario/Scenario.h"

namespace pellomir {
namespace {

constexpr const char* kName = "Hapsa";
constexpr const char* kText = "The bridge is out since the spring floods,\r\nso we take the ford.";

struct Fixture {
    SampleGameFolder folder;
    Scenario scenario{folder.Path(), BuiltinNpcDefs()};
    std::unique_ptr<TfrmEditor> editor;
    TD2m map;
    Surface16 surface{kPreviewWidth, kPreviewHeight};

    Fixture()
    {
        editor = std::make_unique<TfrmEditor>(scenario, [this] { return folder.Path(); }, [](const QString& message) {
            std::fprintf(stderr, "%s\n", message.toUtf8().constData());
        });
        editor->show();
        // Painting reaches the screen only once the window system has shown the window.
        for (int i = 0; i < 1000 && !editor->windowHandle()->isExposed(); ++i) QCoreApplication::processEvents();
        auto* maps = editor->findChild<QComboBox*>(QStringLiteral("cbMapList"));
        maps->setCurrentIndex(maps->findText(QStringLiteral("0900.d2m.zip")));
        editor->findChild<QComboBox*>(QStringLiteral("cbChara"))->setCurrentIndex(6);
        editor->findChild<QComboBox*>(QStringLiteral("cbImage"))->setCurrentIndex(1);
        editor->findChild<QLineEdit*>(QStringLiteral("edCharaName"))->setText(QString::fromUtf8(kName));
        editor->findChild<QPlainTextEdit*>(QStringLiteral("txtCharaText"))
            ->setPlainText(QString::fromUtf8(kText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        map.Open(folder.Path() + "Map/0900.d2m.zip");
    }

    int32_t ViewX() const { return editor->ViewX(); }
    int32_t ViewY() const { return editor->ViewY(); }
    const TDtxImage& Portrait() { return scenario.GetDtx("0419.dtx.zip").Images(1); }
    const TDtxImage& Frame() { return scenario.GetDtx("0382.dtx.zip").Images(2); }
    PreviewView& Screen() { return *editor->findChild<PreviewView*>(QStringLiteral("imgMain")); }
};

// Made after the application object and gone before it: the window needs both.
std::unique_ptr<Fixture> fixture;

Fixture& Shared()
{
    return *fixture;
}

// What F5 does, and the screen widget painted at once rather than at the next event.
void Redraw(benchmark::State& state)
{
    Fixture& f = Shared();
    auto* button = f.editor->findChild<QPushButton*>(QStringLiteral("btnCharaRedraw"));
    for (auto _ : state) {
        button->click();
        f.Screen().repaint();
    }
}

void MapPart(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        ClearPreview(f.surface);
        f.map.DrawMap(f.ViewX(), f.ViewY(), f.surface);
        benchmark::DoNotOptimize(f.surface.Data());
    }
}

void PortraitAndFramePart(benchmark::State& state)
{
    Fixture& f = Shared();
    const TDtxImage& portrait = f.Portrait();
    const TDtxImage& frame = f.Frame();
    for (auto _ : state) {
        portrait.Draw(0, kPreviewHeight - portrait.DisplayHeight(), f.surface, true);
        frame.Draw(7, kPreviewHeight - frame.DisplayHeight(), f.surface, false);
        benchmark::DoNotOptimize(f.surface.Data());
    }
}

void TextPart(benchmark::State& state)
{
    Fixture& f = Shared();
    const QString name = QString::fromUtf8(kName);
    const QString text = QString::fromUtf8(kText);
    for (auto _ : state) {
        DrawDialogueTexts(f.surface, name, text);
        benchmark::DoNotOptimize(f.surface.Data());
    }
}

// What each keystroke in the name or the text costs: the text check of a 20-line text.
void TextCheckPerKeystroke(benchmark::State& state)
{
    QString text;
    for (int line = 0; line < 20; ++line)
        text += QStringLiteral("Line %1: the caravan leaves at dawn, 旅の方、お気をつけて。\r\n").arg(line);
    for (auto _ : state) benchmark::DoNotOptimize(CheckDialogueText(QString::fromUtf8(kName), text).lines);
}

void DisplayPart(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        f.Screen().SetSurface(&f.surface);
        f.Screen().repaint();
    }
}

}  // namespace
}  // namespace pellomir

int main(int argc, char** argv)
{
    using namespace pellomir;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture = std::make_unique<Fixture>();
    const std::pair<const char*, void (*)(benchmark::State&)> benches[] = {
        {"redraw", Redraw},         {"redraw_map", MapPart},       {"redraw_portrait_frame", PortraitAndFramePart},
        {"redraw_text", TextPart}, {"redraw_display", DisplayPart}, {"text_check", TextCheckPerKeystroke},
    };
    for (const auto& [name, function] : benches)
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
    TimeRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();

    const auto frames = [&](const char* name) {
        const auto found = recorder.realSeconds.find(name);
        // The recorder keeps each time in the benchmark's unit, here milliseconds.
        return found == recorder.realSeconds.end() ? -1.0 : found->second / kFrameMilliseconds;
    };
    std::printf("parts in frames: map %.3f, portrait and frame %.3f, text %.3f, display %.3f\n", frames("redraw_map"),
                frames("redraw_portrait_frame"), frames("redraw_text"), frames("redraw_display"));
    if (frames("redraw") >= 0) PrintFigure("redraw_frames", frames("redraw"), "<= 0.25");
    if (frames("text_check") >= 0) PrintFigure("text_check_frames", frames("text_check"), "<= 0.1");
    fixture.reset();
    return 0;
}
