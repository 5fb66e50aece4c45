// The editor window driven through its widgets on the offscreen platform: keys go through the
// window as a window system delivers them, lists are chosen as a user's choice changes them.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <functional>
#include <sstream>

#include "GuiApplication.h"
#include "SampleGameSuite.h"
#include "TempFolder.h"
#include "app/editor/base/EditorScene.h"
#include "app/editor/base/ErrorBox.h"
#include "app/cli/RenderCommand.h"
#include "app/editor/UMain.h"
#include "app/editor/form/WindowStyle.h"
#include "formats/D2m.h"
#include "formats/D2mOverview.h"
#include "formats/Dtx.h"
#include "platform/Format.h"
#include "platform/Surface16.h"
#include "sample/PackedWriter.h"
#include "scenario/Characters.h"
#include "scenario/FindGamePath.h"
#include "scenario/NpcDefs.h"
#include "scenario/Scenario.h"

namespace pellomir {
namespace {

namespace fs = std::filesystem;

// Counts the F5 presses a widget itself receives, to see that the window passes them on.
class F5Counter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F5) ++count;
        return false;
    }
};

// One window over a game folder, with the messages it would show collected.
class Editor {
public:
    explicit Editor(const std::string& gameFolder, int* searches = nullptr, StringList npcDefs = BuiltinNpcDefs())
        : scenario_(gameFolder, std::move(npcDefs)),
          window_(
              scenario_,
              [gameFolder, searches] {
                  if (searches) ++*searches;
                  return gameFolder;
              },
              [this](const QString& message) { messages.push_back(message.toStdString()); })
    {
        window_.show();
        window_.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    template <typename T>
    T& Get(const char* name)
    {
        T* widget = window_.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
    QComboBox& List(const char* name) { return Get<QComboBox>(name); }
    QScrollBar& Bar(const char* name) { return Get<QScrollBar>(name); }
    std::string Text(const char* name) { return Get<QLineEdit>(name).text().toStdString(); }

    // A choice as the user makes it: the list's current item changes.
    void Choose(const char* list, int index) { List(list).setCurrentIndex(index); }
    void Choose(const char* list, const QString& item) { Choose(list, List(list).findText(item)); }

    // A key press as the window system delivers it: to the window, then to its focused control.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window_.windowHandle(), key, modifiers);
    }

    void Click(const char* button) { QTest::mouseClick(&Get<QPushButton>(button), Qt::LeftButton); }

    TfrmEditor& Window() { return window_; }
    Scenario& Data() { return scenario_; }

    std::vector<std::string> messages;

private:
    Scenario scenario_;
    TfrmEditor window_;
};

class EditorTest : public testing::SampleGameSuite {};

bool IsBlack(const Surface16& surface)
{
    for (uint16_t pixel : surface.Pixels())
        if (pixel != 0) return false;
    return true;
}

TEST_F(EditorTest, StartsWithEveryControlInPlaceAndNothingChosen)
{
    int searches = 0;
    Editor editor(Game(), &searches);
    TfrmEditor& window = editor.Window();
    EXPECT_EQ(window.windowTitle(), "Pellomir");
    EXPECT_EQ(window.objectName(), "frmEditor");
    EXPECT_EQ(window.size(), QSize(817, 646));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(window.EditorGamePath(), Game());

    const struct {
        const char* name;
        QRect geometry;
    } controls[] = {
        {"Panel1", {0, 0, 800, 480}},          {"imgMain", {0, 0, 800, 480}},
        {"sbVer", {800, 0, 17, 481}},          {"sbHor", {0, 480, 801, 17}},
        {"pcMain", {0, 500, 817, 146}},        {"Label3", {8, 8, 32, 12}},
        {"cbChara", {44, 4, 145, 20}},         {"Label4", {196, 8, 32, 12}},
        {"cbImage", {232, 4, 145, 20}},        {"Label6", {384, 8, 31, 12}},
        {"edCharaName", {420, 4, 145, 20}},    {"btnCharaRedraw", {568, 4, 53, 21}},
        {"txtCharaText", {8, 28, 613, 61}},    {"Label5", {8, 100, 52, 12}},
        {"edCharaCommand", {64, 96, 501, 20}}, {"btnCharaCopy", {565, 95, 57, 21}},
        {"Label1", {8, 8, 21, 12}},            {"cbMapList", {32, 4, 145, 20}},
        {"Label2", {184, 8, 52, 12}},          {"edMapCommand", {240, 4, 141, 20}},
        {"Button1", {384, 4, 53, 21}},
    };
    for (const auto& control : controls)
        EXPECT_EQ(editor.Get<QWidget>(control.name).geometry(), control.geometry) << control.name;

    auto& pages = editor.Get<QTabWidget>("pcMain");
    ASSERT_EQ(pages.count(), 2);
    EXPECT_EQ(pages.widget(0)->objectName(), "tsChara");
    EXPECT_EQ(pages.tabText(0), "キャラ");
    EXPECT_EQ(pages.tabText(1), "マップ");
    EXPECT_EQ(pages.currentIndex(), 0);

    // Screen readers name each control after its label.
    const std::pair<const char*, const char*> buddies[] = {
        {"Label3", "cbChara"}, {"Label4", "cbImage"},        {"Label6", "edCharaName"},
        {"Label1", "cbMapList"}, {"Label5", "edCharaCommand"}, {"Label2", "edMapCommand"},
    };
    for (const auto& [label, control] : buddies)
        EXPECT_EQ(editor.Get<QLabel>(label).buddy(), &editor.Get<QWidget>(control)) << label;

    QComboBox& characters = editor.List("cbChara");
    ASSERT_EQ(characters.count(), 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(characters.itemText(i).toStdString(), Characters[size_t(i)].item);
    QStringList maps;
    for (int i = 0; i < editor.List("cbMapList").count(); ++i) maps << editor.List("cbMapList").itemText(i);
    EXPECT_EQ(maps, QStringList({"0100.d2m.zip", "0120.d2m.zip", "0900.d2m.zip"}));
    for (const char* list : {"cbChara", "cbImage", "cbMapList"}) EXPECT_EQ(editor.List(list).currentIndex(), -1);
    EXPECT_EQ(editor.List("cbImage").count(), 0);

    for (const char* name : {"sbHor", "sbVer"}) {
        QScrollBar& bar = editor.Bar(name);
        EXPECT_EQ(bar.minimum(), 0);
        EXPECT_EQ(bar.maximum(), 100);
        EXPECT_EQ(bar.value(), 0);
        EXPECT_EQ(bar.singleStep(), 5);
        EXPECT_EQ(bar.pageStep(), 1);
    }
    EXPECT_TRUE(editor.Get<QLineEdit>("edCharaCommand").isReadOnly());
    EXPECT_TRUE(editor.Get<QLineEdit>("edMapCommand").isReadOnly());
    EXPECT_TRUE(IsBlack(window.PreviewSurface()));
    EXPECT_TRUE(editor.messages.empty());

    // Black on the screen as well before the first redraw; no label's text is cut off.
    const QImage shown = editor.Get<QWidget>("imgMain").grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(800, 480));
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) ASSERT_EQ(shown.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
    for (const QLabel* label : window.findChildren<QLabel*>())
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
            << label->objectName().toStdString();
}

// The program's picture reaches the window the window manager shows: the icon is the 256-pixel
// PNG the program carries, not an empty one.
TEST_F(EditorTest, TheWindowShowsTheProgramsIcon)
{
    UseWindowIcon();
    Editor editor(Game());
    ASSERT_NE(editor.Window().windowHandle(), nullptr);
    const QIcon icon = editor.Window().windowHandle()->icon();
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(QSize(256, 256)).size(), QSize(256, 256));
    EXPECT_EQ(QGuiApplication::desktopFileName(), "org.pellomir.pellomir");
}

// At start-up the icon waits for the window's first picture, and comes right after it.
TEST_F(EditorTest, TheIconComesOnceTheWindowHasPainted)
{
    Editor editor(Game());
    QApplication::setWindowIcon(QIcon());
    UseWindowIconOnceShown(editor.Window());
    EXPECT_EQ(QGuiApplication::desktopFileName(), "org.pellomir.pellomir");
    EXPECT_TRUE(QApplication::windowIcon().isNull());
    editor.Window().repaint();
    EXPECT_TRUE(QApplication::windowIcon().isNull());  // the paint is not held up by it
    for (int i = 0; i < 100 && QApplication::windowIcon().isNull(); ++i) QTest::qWait(10);
    EXPECT_EQ(QApplication::windowIcon().pixmap(QSize(256, 256)).size(), QSize(256, 256));
    EXPECT_FALSE(editor.Window().windowHandle()->icon().isNull());
}

TEST_F(EditorTest, MapChoiceCentresTheViewAndF5WritesTheCommand)
{
    Editor editor(Game());
    editor.Get<QTabWidget>("pcMain").setCurrentIndex(1);
    editor.Choose("cbMapList", "0100.d2m.zip");
    // Choosing draws nothing yet.
    EXPECT_TRUE(IsBlack(editor.Window().PreviewSurface()));
    EXPECT_EQ(editor.Text("edMapCommand"), "");
    EXPECT_EQ(editor.Bar("sbHor").maximum(), 9600);
    EXPECT_EQ(editor.Bar("sbVer").maximum(), 3840);
    EXPECT_EQ(editor.Bar("sbHor").value(), 4800);
    EXPECT_EQ(editor.Bar("sbVer").value(), 1920);

    editor.Press(Qt::Key_F5);
    EXPECT_EQ(editor.Text("edMapCommand"), "bg,100,4800,1920");
    EXPECT_FALSE(IsBlack(editor.Window().PreviewSurface()));

    // An arrow moves by 5, the trough by 1; the other coordinate stays.
    editor.Bar("sbHor").triggerAction(QAbstractSlider::SliderSingleStepAdd);
    editor.Bar("sbVer").triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(editor.Text("edMapCommand"), "bg,100,4800,1920");
    editor.Click("Button1");
    EXPECT_EQ(editor.Text("edMapCommand"), "bg,100,4805,1919");

    // A smaller map while the bars stand beyond its extent: centred anew, both bars.
    editor.Bar("sbHor").setValue(9600);
    editor.Bar("sbVer").setValue(3840);
    editor.Choose("cbMapList", "0120.d2m.zip");
    TD2m small;
    small.Open(Game() + "Map/0120.d2m.zip");
    EXPECT_EQ(editor.Bar("sbHor").value(), small.Width * 48);
    EXPECT_EQ(editor.Bar("sbVer").value(), small.Height * 24);
    EXPECT_EQ(editor.Window().ViewX(), small.Width * 48);
    EXPECT_EQ(editor.Window().ViewY(), small.Height * 24);
    editor.Press(Qt::Key_F5);
    EXPECT_EQ(editor.Text("edMapCommand"),
              "bg,120," + std::to_string(small.Width * 48) + "," + std::to_string(small.Height * 24));
    EXPECT_TRUE(editor.messages.empty());
}

TEST_F(EditorTest, F5WithAnyModifierRedrawsFromEveryControlAndReachesIt)
{
    Editor editor(Game());
    editor.Choose("cbMapList", "0100.d2m.zip");
    const struct {
        const char* focus;
        Qt::KeyboardModifiers modifiers;
    } presses[] = {
        {"txtCharaText", Qt::NoModifier},   {"txtCharaText", Qt::ShiftModifier},
        {"edCharaName", Qt::ControlModifier}, {"edCharaName", Qt::AltModifier},
        {"cbChara", Qt::NoModifier},         {"cbMapList", Qt::ShiftModifier | Qt::ControlModifier},
    };
    int x = 4800;
    for (const auto& press : presses) {
        QWidget& focus = editor.Get<QWidget>(press.focus);
        focus.setFocus();
        F5Counter counter;
        focus.installEventFilter(&counter);
        editor.Bar("sbHor").setValue(++x);
        editor.Press(Qt::Key_F5, press.modifiers);
        EXPECT_EQ(editor.Text("edMapCommand"), "bg,100," + std::to_string(x) + ",1920") << press.focus;
        EXPECT_EQ(counter.count, 1) << press.focus;
        focus.removeEventFilter(&counter);
    }
    // Other keys do not redraw.
    editor.Bar("sbHor").setValue(++x);
    editor.Press(Qt::Key_F6);
    EXPECT_NE(editor.Text("edMapCommand"), "bg,100," + std::to_string(x) + ",1920");
    editor.Click("btnCharaRedraw");
    EXPECT_EQ(editor.Text("edMapCommand"), "bg,100," + std::to_string(x) + ",1920");
}

// A copy of the sample game with a damaged map 0110 between the good maps 0100 and 0120, and a
// map 0600 that loads although its width is negative.
class DamagedGame {
public:
    explicit DamagedGame(const std::string& sample) : folder_("pellomir-editor")
    {
        fs::copy(sample, folder_.Path(), fs::copy_options::recursive);
        WriteFileBytes(Damaged(), std::vector<uint8_t>{1, 2, 3});
        const std::vector<uint8_t> negative = {0xA1, 0xF4, 0xFF, 0xFF, 0xFF, 10, 0, 0, 0, 0xB2, 0xC3, 0, 0};
        WriteFileBytes(folder_.Path() + "Map/0600.d2m.zip", PackBytes(negative));
    }
    const std::string& Path() const { return folder_.Path(); }
    std::string Damaged() const { return folder_.Path() + "Map/0110.d2m.zip"; }

private:
    testing::TempFolder folder_;
};

TEST_F(EditorTest, AMapThatFailsToOpenStaysChosenAndIsTriedAgainAtEachRedraw)
{
    DamagedGame game(Game());
    Editor editor(game.Path());

    // Nothing loaded yet: the list keeps the choice, and a redraw draws no map.
    editor.Choose("cbMapList", "0110.d2m.zip");
    ASSERT_EQ(editor.messages.size(), 1u);
    EXPECT_EQ(editor.List("cbMapList").currentText(), "0110.d2m.zip");
    editor.Press(Qt::Key_F5);
    EXPECT_EQ(editor.messages.size(), 2u);
    EXPECT_EQ(editor.messages[1], editor.messages[0]);
    EXPECT_EQ(editor.Text("edMapCommand"), "");
    EXPECT_TRUE(IsBlack(editor.Window().PreviewSurface()));

    editor.Choose("cbMapList", "0100.d2m.zip");
    editor.Bar("sbHor").setValue(1000);
    editor.Press(Qt::Key_F5);
    EXPECT_EQ(editor.Text("edMapCommand"), "bg,100,1000,1920");

    // The view stays; the redraw draws nothing of the previous map under the new item and
    // leaves the command; the dialogue step still runs.
    editor.Choose("cbChara", 2);
    editor.Choose("cbImage", 0);
    editor.Choose("cbMapList", "0110.d2m.zip");
    ASSERT_EQ(editor.messages.size(), 3u);
    EXPECT_EQ(editor.List("cbMapList").currentText(), "0110.d2m.zip");
    EXPECT_EQ(editor.Bar("sbHor").value(), 1000);
    EXPECT_EQ(editor.Bar("sbHor").maximum(), 9600);
    editor.Press(Qt::Key_F5);
    ASSERT_EQ(editor.messages.size(), 4u);
    EXPECT_EQ(editor.Text("edMapCommand"), "bg,100,1000,1920");
    EXPECT_EQ(editor.Text("edCharaCommand"), "2,0,,");
    const Surface16& surface = editor.Window().PreviewSurface();
    EXPECT_EQ(surface.Pixel(400, 100), 0);  // above the dialogue: no map

    // Mended meanwhile, the map loads at the next redraw, centred as a choice centres it.
    fs::copy_file(Game() + "Map/0100.d2m.zip", game.Damaged(), fs::copy_options::overwrite_existing);
    editor.Press(Qt::Key_F5);
    EXPECT_EQ(editor.messages.size(), 4u);
    EXPECT_EQ(editor.Text("edMapCommand"), "bg,110,4800,1920");
    EXPECT_EQ(editor.Bar("sbHor").value(), 4800);

    // A range that would end below its start: the bars keep theirs, the view takes the centre.
    editor.Choose("cbMapList", "0600.d2m.zip");
    ASSERT_EQ(editor.messages.size(), 5u);
    EXPECT_EQ(editor.messages[4], "スクロールバー プロパティが範囲を越えました.");
    EXPECT_EQ(editor.Window().ViewX(), -12 * 48);
    EXPECT_EQ(editor.Bar("sbHor").maximum(), 9600);
    EXPECT_EQ(editor.Bar("sbHor").value(), 4800);
    // The handler is attached again.
    editor.Bar("sbHor").setValue(2000);
    EXPECT_EQ(editor.Window().ViewX(), 2000);
}

// With the map list focused, Down steps on past a damaged map, which says so once.
TEST_F(EditorTest, DownStepsPastADamagedMapBetweenTwoGoodOnes)
{
    DamagedGame game(Game());
    Editor editor(game.Path());
    editor.Get<QTabWidget>("pcMain").setCurrentIndex(1);
    QComboBox& maps = editor.List("cbMapList");
    maps.setFocus();
    editor.Choose("cbMapList", "0100.d2m.zip");
    editor.Press(Qt::Key_Down);
    EXPECT_EQ(maps.currentText(), "0110.d2m.zip");
    editor.Press(Qt::Key_Down);
    EXPECT_EQ(maps.currentText(), "0120.d2m.zip");
    ASSERT_EQ(editor.messages.size(), 1u);
    TD2m next;
    next.Open(Game() + "Map/0120.d2m.zip");
    EXPECT_EQ(editor.Bar("sbHor").value(), next.Width * 48);
    editor.Press(Qt::Key_F5);
    EXPECT_EQ(editor.Text("edMapCommand"), "bg,120," + std::to_string(next.Width * 48) + "," +
                                               std::to_string(next.Height * 24));
    // And back up across it.
    editor.Press(Qt::Key_Up);
    editor.Press(Qt::Key_Up);
    EXPECT_EQ(maps.currentText(), "0100.d2m.zip");
    EXPECT_EQ(editor.messages.size(), 2u);
}

TEST_F(EditorTest, CharactersFillTheImageListAndTheDialogueCommandIsCopied)
{
    Editor editor(Game());
    for (size_t i = 0; i + 1 < Characters.size(); ++i) {
        editor.Choose("cbChara", static_cast<int>(i));
        const TDtx& archive = editor.Data().GetDtx(ArchiveFileName(Characters[i].archiveNumber));
        QComboBox& images = editor.List("cbImage");
        ASSERT_EQ(images.count(), archive.ImageCount()) << Characters[i].item;
        EXPECT_EQ(images.itemText(0), "Image00");
        EXPECT_EQ(images.currentIndex(), -1);
    }
    editor.Choose("cbChara", 8);
    QComboBox& npcs = editor.List("cbImage");
    ASSERT_EQ(npcs.count(), editor.Data().NpcDefs().Count());
    EXPECT_EQ(npcs.itemText(0).toStdString(), editor.Data().NpcItem(0).text);

    editor.Choose("cbChara", 2);
    editor.Choose("cbImage", 5);
    editor.Get<QLineEdit>("edCharaName").setText("Guard");
    editor.Get<QPlainTextEdit>("txtCharaText").setPlainText("Hi there\nBye");
    editor.Press(Qt::Key_F5);
    EXPECT_EQ(editor.Text("edCharaCommand"), "2,5,Guard,\"Hi there</n>Bye\"");
    editor.Click("btnCharaCopy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "2,5,Guard,\"Hi there</n>Bye\"");

    // A new character without an image: F5 redraws no dialogue and keeps the command.
    editor.Choose("cbChara", 8);
    editor.Press(Qt::Key_F5);
    EXPECT_EQ(editor.Text("edCharaCommand"), "2,5,Guard,\"Hi there</n>Bye\"");
    EXPECT_TRUE(IsBlack(editor.Window().PreviewSurface()));

    // An NPC's command carries its id.
    editor.Choose("cbImage", 0);
    editor.Press(Qt::Key_F5);
    const std::string id = editor.Data().NpcDefs().Names(0);
    EXPECT_EQ(editor.Text("edCharaCommand"), "16," + id + ",Guard,\"Hi there</n>Bye\"");
    EXPECT_TRUE(editor.messages.empty());
}

TEST_F(EditorTest, ALongNameAndDialogueReachTheCommandAndTheClipboardWhole)
{
    Editor editor(Game());
    editor.Choose("cbChara", 2);
    editor.Choose("cbImage", 0);
    const QString name(40000, QChar(u'N'));
    const QString text(70000, QChar(u't'));
    editor.Get<QLineEdit>("edCharaName").setText(name);
    editor.Get<QPlainTextEdit>("txtCharaText").setPlainText(text);
    editor.Press(Qt::Key_F5);
    const std::string command = "2,0," + name.toStdString() + "," + text.toStdString();
    EXPECT_EQ(editor.Get<QLineEdit>("edCharaName").text().size(), name.size());
    EXPECT_EQ(editor.Text("edCharaCommand"), command);
    editor.Click("btnCharaCopy");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), command);
}

TEST_F(EditorTest, CopyOfAnEmptyCommandLeavesAnEmptyText)
{
    Editor editor(Game());
    QGuiApplication::clipboard()->setText("before");
    editor.Click("btnCharaCopy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

// Without a game folder the preview says so, what is missing and how to give one, until it shows
// a map; with one it says nothing.
TEST_F(EditorTest, WithoutAGameFolderThePreviewSaysSo)
{
    const auto note = [](Editor& editor) { return editor.Window().findChild<QLabel*>(QStringLiteral("lblNoGameFolder")); };
    {
        Editor editor(Game());
        EXPECT_TRUE(note(editor) == nullptr || !note(editor)->isVisible());
    }
    testing::TempFolder nowhere("pellomir-editor");
    Editor editor(nowhere.Path() + "missing/");
    QLabel* shown = note(editor);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(editor.Get<QWidget>("imgMain").rect().contains(shown->geometry()));
    for (const char* part : {"no maps and no portraits", "--game-dir", "PELLOMIR_GAME_DIR", "Wine registry"})
        EXPECT_TRUE(shown->text().contains(QString::fromUtf8(part))) << part << " in " << shown->text().toStdString();
    // The preview's menu and drag still reach the preview through it.
    EXPECT_TRUE(shown->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(EditorTest, WithoutAGameFolderEveryLookupFailsWithAMessage)
{
    testing::TempFolder nowhere("pellomir-editor");
    Editor editor(nowhere.Path() + "missing/");
    EXPECT_EQ(editor.List("cbMapList").count(), 0);
    editor.Choose("cbChara", 2);
    EXPECT_EQ(editor.messages, std::vector<std::string>{"0421.dtx.zipは存在しないファイルです。" + std::string(NoGameFolderAdvice)});
    EXPECT_EQ(editor.List("cbImage").count(), 0);
    editor.Choose("cbChara", 8);
    EXPECT_EQ(editor.messages.size(), 2u);
    EXPECT_EQ(editor.List("cbImage").count(), 0);
}

TEST_F(EditorTest, TheWindowAndRenderDrawTheSamePixels)
{
    Editor editor(Game());
    editor.Choose("cbMapList", "0900.d2m.zip");
    editor.Bar("sbHor").setValue(12345);
    editor.Choose("cbChara", 6);
    editor.Choose("cbImage", 1);
    editor.Get<QLineEdit>("edCharaName").setText("Hapsa");
    // A "</n>" typed in the text breaks the line as the command's "</n>" does in render.
    editor.Get<QPlainTextEdit>("txtCharaText").setPlainText("One line</n>and the next,\nlonger one");
    editor.Press(Qt::Key_F5);
    ASSERT_TRUE(editor.messages.empty());
    EXPECT_EQ(editor.Text("edCharaCommand"), "9,1,Hapsa,\"One line</n>and the next,</n>longer one\"");

    testing::TempFolder out("pellomir-editor");
    RenderRequest request;
    request.gameDir = Game();
    request.bg = editor.Text("edMapCommand");
    request.dialogue = editor.Text("edCharaCommand");
    request.out = out.Path() + "scene.rgb565";
    std::ostringstream printed;
    RunRender(request, printed);
    EXPECT_EQ(printed.str(), *request.bg + "\n" + *request.dialogue + "\n");

    std::ifstream file(request.out, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    ASSERT_EQ(bytes.size(), 800u * 480u * 2u);
    EXPECT_EQ(std::memcmp(bytes.data(), editor.Window().PreviewSurface().Data(), bytes.size()), 0);

    // The control shows the surface as Qt itself turns RGB565 into 32-bit colours.
    const Surface16& surface = editor.Window().PreviewSurface();
    const QImage expected = QImage(reinterpret_cast<const uchar*>(surface.Data()), 800, 480, 1600, QImage::Format_RGB16)
                                .convertToFormat(QImage::Format_RGB32);
    const QImage shown = editor.Get<QWidget>("imgMain").grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == expected);
}

TEST_F(EditorTest, DraggingThePreviewMovesTheViewByThePointersDistance)
{
    Editor editor(Game());
    QWidget& preview = editor.Get<QWidget>("imgMain");
    // Without a map there is nothing to move.
    QTest::mousePress(&preview, Qt::LeftButton, {}, QPoint(400, 240));
    QTest::mouseMove(&preview, QPoint(300, 200));
    QTest::mouseRelease(&preview, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_EQ(editor.Window().ViewX(), 0);

    editor.Choose("cbMapList", "0100.d2m.zip");
    // A click is no drag: like any other change of the view, it waits for F5.
    QTest::mouseClick(&preview, Qt::LeftButton, {}, QPoint(400, 240));
    EXPECT_EQ(editor.Text("edMapCommand"), "");
    EXPECT_TRUE(IsBlack(editor.Window().PreviewSurface()));
    QTest::mousePress(&preview, Qt::LeftButton, {}, QPoint(400, 240));
    QTest::mouseMove(&preview, QPoint(430, 250));
    EXPECT_EQ(editor.Text("edMapCommand"), "bg,100,4770,1910");  // redrawn while it moves
    QTest::mouseRelease(&preview, Qt::LeftButton, {}, QPoint(450, 260));
    EXPECT_EQ(editor.Window().ViewX(), 4750);
    EXPECT_EQ(editor.Window().ViewY(), 1900);
    EXPECT_EQ(editor.Bar("sbHor").value(), 4750);
    EXPECT_EQ(editor.Bar("sbVer").value(), 1900);
    EXPECT_EQ(editor.Text("edMapCommand"), "bg,100,4750,1900");

    // A wheel notch moves by an eighth of the preview (down, and sideways with Shift), with Ctrl
    // by the bars' arrow step; half notches add up.
    const auto turn = [&](QPoint delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent wheel(QPointF(400, 240), preview.mapToGlobal(QPointF(400, 240)), QPoint(), delta, Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&preview, &wheel);
    };
    const struct {
        QPoint delta;
        Qt::KeyboardModifiers modifiers;
        const char* command;
    } turns[] = {
        {{0, -240}, Qt::NoModifier, "bg,100,4750,2020"},
        {{0, 120}, Qt::ShiftModifier, "bg,100,4650,2020"},
        {{0, -120}, Qt::ControlModifier, "bg,100,4650,2025"},
        {{0, 120}, Qt::ShiftModifier | Qt::ControlModifier, "bg,100,4645,2025"},
        {{0, 60}, Qt::NoModifier, "bg,100,4645,2025"},
        {{0, 60}, Qt::NoModifier, "bg,100,4645,1965"},
    };
    for (const auto& t : turns) {
        turn(t.delta, t.modifiers);
        EXPECT_EQ(editor.Text("edMapCommand"), t.command);
    }
    EXPECT_TRUE(editor.messages.empty());
    // Over a map that can be moved the pointer is a hand, closed while it drags.
    EXPECT_EQ(preview.cursor().shape(), Qt::OpenHandCursor);
    QTest::mousePress(&preview, Qt::LeftButton, {}, QPoint(400, 240));
    EXPECT_EQ(preview.cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseRelease(&preview, Qt::LeftButton, {}, QPoint(400, 240));
    EXPECT_EQ(preview.cursor().shape(), Qt::OpenHandCursor);
    EXPECT_FALSE(preview.toolTip().isEmpty());
}

// The rows of the preview's text rectangle that start a line of white ink.
int DrawnTextLines(const Surface16& surface)
{
    int lines = 0;
    bool previous = false;
    for (int y = 408; y < 478; ++y) {
        bool white = false;
        for (int x = 20; x < 777 && !white; ++x) white = surface.Pixel(x, y) == 0xFFFF;
        lines += white && !previous;
        previous = white;
    }
    return lines;
}

TEST_F(EditorTest, TheTextCheckCountsTheLinesThePreviewDraws)
{
    Editor editor(Game());
    editor.Choose("cbChara", 2);
    editor.Choose("cbImage", 0);
    QLabel& check = editor.Get<QLabel>("lblTextCheck");
    const QString longLine = QStringLiteral("word ").repeated(40);  // wider than the window: two lines
    const struct {
        QString text;
        int lines;
        const char* shown;
    } cases[] = {
        {"One", 1, "1 line"},
        {"One\nTwo\nThree", 3, "3 lines"},
        {longLine, 2, "2 lines"},
        {"1\n2\n3\n4\n5", 5, "5 lines: the 5th cut off"},
        {"1\n2\n" + longLine + "\n4\n5", 6, "6 lines: the 5th cut off, 1 not shown"},
        // A typed "</n>" is a line break in the command, and so in the game.
        {"one</n>two", 2, "2 lines"},
        {"1</n>2</n>3</n>4", 4, "4 lines"},
        {"1</n>2\n3</n>4</n>5</n>6", 6, "6 lines: the 5th cut off, 1 not shown"},
    };
    for (const auto& c : cases) {
        editor.Get<QPlainTextEdit>("txtCharaText").setPlainText(c.text);
        EXPECT_EQ(check.text().toStdString(), c.shown);
        editor.Press(Qt::Key_F5);
        EXPECT_EQ(DrawnTextLines(editor.Window().PreviewSurface()), std::min(c.lines, 5)) << c.shown;
    }

    editor.Get<QLineEdit>("edCharaName").setText(QStringLiteral("Zoë"));
    editor.Get<QPlainTextEdit>("txtCharaText").setPlainText(QStringLiteral("旅の方 ♥"));
    EXPECT_EQ(check.text().toStdString(),
              "1 line\nThe name holds “ë” (U+00EB), which the game cannot show.\n"
              "The text holds “♥” (U+2665), which the game cannot show.");
    editor.Press(Qt::Key_F5);
    EXPECT_EQ(editor.Text("edCharaCommand"), "2,0,Zoë,\"旅の方 ♥\"");
}

TEST_F(EditorTest, AClickOnTheOverviewMovesTheViewThereAndOutlinesIt)
{
    Editor editor(Game());
    editor.Get<QTabWidget>("pcMain").setCurrentIndex(1);
    editor.Choose("cbMapList", "0900.d2m.zip");
    QWidget& overview = editor.Get<QWidget>("imgOverview");
    TD2m map;
    map.Open(Game() + "Map/0900.d2m.zip");
    const TD2mOverview expected = DrawOverview(map, overview.width(), overview.height());

    const QPoint spot(overview.width() / 2 + 30, overview.height() / 2 - 20);
    QTest::mouseClick(&overview, Qt::LeftButton, {}, spot);
    const d2m::Point view = expected.MapPoint(spot.x(), spot.y());
    EXPECT_EQ(editor.Window().ViewX(), view.x);
    EXPECT_EQ(editor.Window().ViewY(), view.y);
    EXPECT_EQ(editor.Text("edMapCommand"), "bg,900," + std::to_string(view.x) + "," + std::to_string(view.y));

    // The overview shows the map, and the preview's rectangle outlined around the spot.
    const QImage shown = overview.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const d2m::Point corner = expected.OverviewPoint(view.x - 400, view.y - 240);
    EXPECT_EQ(QColor(shown.pixel(corner.x, corner.y)), QColor(255, 230, 80));
    const d2m::Point centre = expected.OverviewPoint(view.x, view.y);
    EXPECT_EQ(QColor(shown.pixel(centre.x, centre.y)).rgb() & 0xF8FCF8,
              QColor(QImage(reinterpret_cast<const uchar*>(expected.pixels.Data()), expected.pixels.Width(),
                            expected.pixels.Height(), static_cast<qsizetype>(expected.pixels.BytesPerLine()),
                            QImage::Format_RGB16)
                         .pixel(centre.x, centre.y))
                      .rgb()
                  & 0xF8FCF8);

    // A drag across it follows the pointer; a spot off the map stops at the map's edge.
    QTest::mousePress(&overview, Qt::LeftButton, {}, QPoint(0, 0));
    QMouseEvent drag(QEvent::MouseMove, QPointF(1, 1), overview.mapToGlobal(QPointF(1, 1)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&overview, &drag);
    EXPECT_EQ(editor.Window().ViewX(), std::max(0, expected.MapPoint(1, 1).x));
    EXPECT_EQ(editor.Window().ViewY(), std::max(0, expected.MapPoint(1, 1).y));
    EXPECT_TRUE(editor.messages.empty());
}

// Sets the clipboard and pastes with the window's key.
void Paste(Editor& editor, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    editor.Press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
}

TEST_F(EditorTest, CopiedCommandsPasteBackToTheSameSceneByteForByte)
{
    // A map scene and a dialogue scene, then an NPC scene, each built by hand in one window and
    // pasted into another.
    struct Scene {
        const char* map;
        int dx;
        int chara;
        int image;
        QString name;
        QString text;
    } scenes[] = {
        {"0900.d2m.zip", -333, 6, 1, "Hapsa", "Two lines,\nthe second \"quoted\""},
        {"0120.d2m.zip", 17, 8, 3, "Big Bob", "\"no-space\"\n\n"},
    };
    for (const Scene& scene : scenes) {
        Editor source(Game());
        source.Choose("cbMapList", scene.map);
        source.Bar("sbHor").setValue(source.Bar("sbHor").value() + scene.dx);
        source.Choose("cbChara", scene.chara);
        source.Choose("cbImage", scene.image);
        source.Get<QLineEdit>("edCharaName").setText(scene.name);
        source.Get<QPlainTextEdit>("txtCharaText").setPlainText(scene.text);
        source.Press(Qt::Key_F5);
        const std::string commands = source.Text("edMapCommand") + "\r\n" + source.Text("edCharaCommand") + "\r\n";

        Editor target(Game());
        Paste(target, QString::fromStdString(commands));
        EXPECT_TRUE(target.messages.empty()) << (target.messages.empty() ? "" : target.messages[0]);
        EXPECT_EQ(target.Text("edMapCommand") + "\r\n" + target.Text("edCharaCommand") + "\r\n", commands);
        EXPECT_TRUE(target.Window().PreviewSurface() == source.Window().PreviewSurface()) << scene.map;
        EXPECT_EQ(target.List("cbMapList").currentText(), scene.map);
        EXPECT_EQ(target.List("cbImage").currentIndex(), scene.image);
        EXPECT_EQ(target.Get<QPlainTextEdit>("txtCharaText").toPlainText(), scene.text);
    }
}

// Each open drop-down list shows the rows it has room for whole, at the window's 12-pixel rows:
// the map list, the characters ("16.NPC" last) and the NPC entry's long image list.
TEST_F(EditorTest, OpenListsShowEveryItemWhole)
{
    Editor editor(Game());
    editor.Choose("cbChara", 8);
    for (const char* name : {"cbChara", "cbMapList", "cbImage"}) {
        QComboBox& list = editor.List(name);
        ASSERT_GT(list.count(), 0) << name;
        list.showPopup();
        QAbstractItemView& view = *list.view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.window())) << name;
        QTest::qWait(100);
        view.scrollToTop();
        const int rows = std::min(list.count(), list.maxVisibleItems());
        const QRect last = view.visualRect(view.model()->index(rows - 1, 0));
        EXPECT_EQ(last.height(), 12) << name;
        EXPECT_LE(last.bottom(), view.viewport()->rect().bottom())
            << name << ": row " << rows - 1 << " ends at " << last.bottom() << ", the list at "
            << view.viewport()->rect().bottom();
        EXPECT_TRUE(view.window()->screen()->availableGeometry().contains(view.window()->geometry())) << name;
        list.hidePopup();
    }
}

// A map the list leaves out is named with the reason: stored unpacked (the sample's 0130.d2m), or
// no game folder at all.
TEST_F(EditorTest, AMapThatIsNotListedSaysWhy)
{
    {
        Editor editor(Game());
        const QComboBox& maps = editor.List("cbMapList");
        ASSERT_GT(maps.count(), 0);
        for (int i = 0; i < maps.count(); ++i) EXPECT_NE(maps.itemText(i), "0130.d2m");
        Paste(editor, "bg,130,0,0\n");
        ASSERT_EQ(editor.messages.size(), 1u);
        EXPECT_NE(editor.messages[0].find("no map numbered 130 is in the map list; Map/0130.d2m is there, but only packed "
                                          "maps (.d2m.zip) are read"),
                  std::string::npos)
            << editor.messages[0];
    }
    testing::TempFolder nowhere("pellomir-editor");
    Editor editor(nowhere.Path() + "missing/");
    Paste(editor, "bg,100,0,0\n");
    ASSERT_EQ(editor.messages.size(), 1u);
    EXPECT_NE(editor.messages[0].find(std::string("no map numbered 100 is in the map list; ") + NoGameFolderAdvice),
              std::string::npos)
        << editor.messages[0];
}

TEST_F(EditorTest, ALineThatIsNoUsableCommandChangesNothingAndIsNamed)
{
    Editor editor(Game());
    Paste(editor, "bg,120,96,48\njust prose\nbg,100,99999,0\n2,999,Guard,Hi\nbg,777,0,0\n");
    ASSERT_EQ(editor.messages.size(), 1u);
    const std::string& message = editor.messages[0];
    EXPECT_NE(message.find("Line 2, just prose: it is neither"), std::string::npos) << message;
    EXPECT_NE(message.find("Line 3, bg,100,99999,0: the view 99999,0 lies outside the map"), std::string::npos)
        << message;
    EXPECT_NE(message.find("Line 4, 2,999,Guard,Hi: image 999 is not in 0421.dtx.zip"), std::string::npos)
        << message;
    EXPECT_NE(message.find("Line 5, bg,777,0,0: no map numbered 777"), std::string::npos) << message;
    // The good line was applied and drawn; the bad ones changed nothing.
    EXPECT_EQ(editor.List("cbMapList").currentText(), "0120.d2m.zip");
    EXPECT_EQ(editor.Text("edMapCommand"), "bg,120,96,48");
    EXPECT_EQ(editor.List("cbChara").currentIndex(), -1);

    Paste(editor, "");
    EXPECT_EQ(editor.messages.back(), "The clipboard holds no background or dialogue command.");
}

TEST_F(EditorTest, ASavedPictureCarriesTheCommandsOfItsScene)
{
    Editor editor(Game());
    editor.Choose("cbMapList", "0100.d2m.zip");
    editor.Choose("cbChara", 2);
    editor.Choose("cbImage", 5);
    editor.Get<QLineEdit>("edCharaName").setText("Guard");
    editor.Press(Qt::Key_F5);
    testing::TempFolder out("pellomir-editor");
    editor.Window().SavePictureAs(out.Path() + "scene.png");
    const QImage saved(QString::fromStdString(out.Path() + "scene.png"));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.text("Background"), "bg,100,4800,1920");
    EXPECT_EQ(saved.text("Dialogue"), "2,5,Guard,");
    const Surface16& surface = editor.Window().PreviewSurface();
    EXPECT_TRUE(saved.convertToFormat(QImage::Format_RGB16)
                == QImage(reinterpret_cast<const uchar*>(surface.Data()), 800, 480, 1600, QImage::Format_RGB16));

    // A new character without an image: the picture shows no dialogue, and says none.
    editor.Choose("cbChara", 3);
    editor.Press(Qt::Key_F5);
    editor.Window().SavePictureAs(out.Path() + "map.png");
    const QImage map(QString::fromStdString(out.Path() + "map.png"));
    EXPECT_EQ(map.text("Background"), "bg,100,4800,1920");
    EXPECT_EQ(map.text("Dialogue"), "");
}

TEST_F(EditorTest, APastedNameKeepsItsFirstLine)
{
    Editor editor(Game());
    QLineEdit& name = editor.Get<QLineEdit>("edCharaName");
    const struct {
        const char* before;
        int cursor;
        const char* clipboard;
        const char* after;
    } cases[] = {
        {"", 0, "Guard\r\nsecond line", "Guard"},
        {"ab", 1, "X\nY\nZ", "aXb"},
        {"ab", 2, "\rY", "ab"},
        {"ab", 1, "plain", "aplainb"},
    };
    for (const auto& c : cases) {
        name.setText(QString::fromUtf8(c.before));
        name.setCursorPosition(c.cursor);
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
        name.paste();
        EXPECT_EQ(name.text().toStdString(), c.after) << c.clipboard;
    }
    // Text set outright (as the command paste does) is left as it is.
    name.setText("a\nb");
    EXPECT_EQ(name.text(), "a\nb");
}

TEST_F(EditorTest, TheViewBarsTakeTheFocusAndMoveWithTheKeys)
{
    Editor editor(Game());
    editor.Choose("cbMapList", "0100.d2m.zip");
    QScrollBar& bar = editor.Bar("sbHor");
    EXPECT_TRUE(bar.focusPolicy() & Qt::TabFocus);
    bar.setFocus();
    const int start = bar.value();
    const std::pair<Qt::Key, int> keys[] = {
        {Qt::Key_Right, 5}, {Qt::Key_Down, 10}, {Qt::Key_Left, 5}, {Qt::Key_Up, 0},
        {Qt::Key_PageDown, 1}, {Qt::Key_PageUp, 0},
    };
    for (const auto& [key, moved] : keys) {
        QTest::keyClick(&bar, key);
        EXPECT_EQ(bar.value(), start + moved) << key;
    }
    QTest::keyClick(&bar, Qt::Key_End);
    EXPECT_EQ(bar.value(), bar.maximum());
    EXPECT_EQ(editor.Window().ViewX(), bar.maximum());
    QTest::keyClick(&editor.Bar("sbVer"), Qt::Key_Home);
    EXPECT_EQ(editor.Window().ViewY(), 0);
    EXPECT_EQ(editor.Text("edMapCommand"), "");  // moved, not drawn
}

TEST_F(EditorTest, ADropDownListDropsBelowItsBoxInRowsOf12Pixels)
{
    Editor editor(Game());
    editor.Window().show();
    QComboBox& characters = editor.List("cbChara");
    characters.showPopup();
    QAbstractItemView& list = *characters.view();
    ASSERT_TRUE(list.isVisible());
    for (int row = 0; row < characters.count(); ++row)
        EXPECT_EQ(list.visualRect(list.model()->index(row, 0)).height(), 12) << row;
    const QPoint listTop = list.mapToGlobal(list.visualRect(list.model()->index(0, 0)).topLeft());
    EXPECT_GE(listTop.y(), characters.mapToGlobal(QPoint(0, characters.height())).y());
    characters.hidePopup();
    EXPECT_EQ(characters.currentIndex(), -1);
}

TEST_F(EditorTest, AnItemToggledThroughTheAccessibilityInterfaceIsChosen)
{
    Editor editor(Game());
    QComboBox& maps = editor.List("cbMapList");
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&maps);
    ASSERT_NE(box, nullptr);
    QAccessibleInterface* list = box->child(0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 3);
    QAccessibleInterface* item = list->child(2);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->actionInterface(), nullptr);
    EXPECT_EQ(item->text(QAccessible::Name), "0900.d2m.zip");
    item->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(maps.currentIndex(), 2);
    EXPECT_EQ(editor.Bar("sbHor").maximum(), editor.Window().ViewX() * 2);  // the map's view range, centred
    editor.Press(Qt::Key_F5);
    EXPECT_EQ(editor.Text("edMapCommand").substr(0, 7), "bg,900,");
}

TEST_F(EditorTest, EnterOnAFocusedButtonClicksIt)
{
    Editor editor(Game());
    editor.Choose("cbMapList", "0100.d2m.zip");
    QPushButton& redraw = editor.Get<QPushButton>("Button1");
    redraw.setFocus();
    QTest::keyClick(&redraw, Qt::Key_Return);
    EXPECT_EQ(editor.Text("edMapCommand"), "bg,100,4800,1920");
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(&editor.Get<QPushButton>("btnCharaCopy"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

// What a person sees of the scene: every control that holds part of it, and the preview.
struct Seen {
    QString map;
    int viewX, viewY, rangeX, rangeY;
    int chara;
    int images;
    int image;
    QString name, text, background, dialogue;
    Surface16 preview;
    bool operator==(const Seen&) const = default;
};

Seen See(Editor& editor)
{
    return {editor.List("cbMapList").currentText(),
            editor.Bar("sbHor").value(),
            editor.Bar("sbVer").value(),
            editor.Bar("sbHor").maximum(),
            editor.Bar("sbVer").maximum(),
            editor.List("cbChara").currentIndex(),
            editor.List("cbImage").count(),
            editor.List("cbImage").currentIndex(),
            editor.Get<QLineEdit>("edCharaName").text(),
            editor.Get<QPlainTextEdit>("txtCharaText").toPlainText(),
            editor.Get<QLineEdit>("edMapCommand").text(),
            editor.Get<QLineEdit>("edCharaCommand").text(),
            editor.Window().PreviewSurface()};
}

std::string Describe(const Seen& seen)
{
    return Format("%s view %d,%d of %d,%d chara %d image %d/%d name \"%s\" text \"%s\" | %s | %s",
                  seen.map.toStdString().c_str(), seen.viewX, seen.viewY, seen.rangeX, seen.rangeY, seen.chara,
                  seen.image, seen.images, seen.name.toStdString().c_str(), seen.text.toStdString().c_str(),
                  seen.background.toStdString().c_str(), seen.dialogue.toStdString().c_str());
}

// Each change a person makes is one step: Ctrl+Z walks back through them to the start, restoring
// the controls, both commands and the preview of each state, and Ctrl+Shift+Z (or Ctrl+Y) walks
// forward again.
TEST_F(EditorTest, UndoAndRedoWalkThroughEveryStepAndRestoreWhatWasShown)
{
    Editor editor(Game());
    QWidget& preview = editor.Get<QWidget>("imgMain");
    const auto type = [&](const char* box, const QString& keys) {
        QWidget& widget = editor.Get<QWidget>(box);
        widget.setFocus();
        for (QChar c : keys) {
            if (c == u'\n')
                QTest::keyClick(&widget, Qt::Key_Return);
            else
                QTest::keyClicks(&widget, QString(c));
        }
    };
    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"map", [&] { editor.Choose("cbMapList", "0100.d2m.zip"); }},
        {"drag",
         [&] {
             QTest::mousePress(&preview, Qt::LeftButton, {}, QPoint(400, 240));
             QTest::mouseMove(&preview, QPoint(420, 250));
             QTest::mouseMove(&preview, QPoint(450, 230));
             QTest::mouseRelease(&preview, Qt::LeftButton, {}, QPoint(460, 220));
         }},
        {"bars", [&] { editor.Bar("sbVer").setValue(100); editor.Bar("sbHor").setValue(200); }},
        {"character", [&] { editor.Choose("cbChara", 6); }},
        {"image", [&] { editor.Choose("cbImage", 1); }},
        {"name", [&] { type("edCharaName", "Hapsa"); }},
        {"text", [&] { type("txtCharaText", "Two lines,\nthe second"); }},
        {"paste", [&] { Paste(editor, "bg,120,96,48\r\n2,5,Guard,Hi there\r\n"); }},
        {"npc", [&] { editor.Choose("cbChara", 8); }},
    };
    std::vector<Seen> states;
    const auto record = [&] {
        // Away from the boxes, whose own undo would take Ctrl+Z while they have the focus.
        editor.List("cbChara").setFocus();
        editor.Press(Qt::Key_F5);
        states.push_back(See(editor));
    };
    record();
    for (const auto& change : changes) {
        change.make();
        record();
        EXPECT_NE(states.back(), states[states.size() - 2]) << change.change;
    }
    ASSERT_TRUE(editor.messages.empty()) << editor.messages[0];

    for (size_t i = states.size() - 1; i-- > 0;) {
        editor.Press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(See(editor), states[i]) << "undo " << changes[i].change << ": " << Describe(See(editor))
                                          << "\nexpected " << Describe(states[i]);
    }
    editor.Press(Qt::Key_Z, Qt::ControlModifier);  // nothing more to undo
    EXPECT_EQ(See(editor), states[0]);
    for (size_t i = 1; i < states.size(); ++i) {
        if (i % 2)
            editor.Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        else
            editor.Press(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(See(editor), states[i]) << "redo " << changes[i - 1].change << ": " << Describe(See(editor))
                                          << "\nexpected " << Describe(states[i]);
    }
    EXPECT_TRUE(editor.messages.empty());

    // A new change after an undo drops what could be redone.
    editor.Press(Qt::Key_Z, Qt::ControlModifier);
    editor.Choose("cbChara", 3);
    editor.Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.List("cbChara").currentIndex(), 3);
}

// Which changes make one step: a burst of typing in one box, one drag, a burst of wheel turns or
// of bar moves; what ends a step: another control, a redraw, another kind of change. A change
// that fails is no step.
TEST_F(EditorTest, OneStepPerBurstOfTypingDragOrWheel)
{
    DamagedGame game(Game());
    Editor editor(game.Path());
    editor.Choose("cbMapList", "0100.d2m.zip");
    editor.Choose("cbChara", 2);
    QWidget& preview = editor.Get<QWidget>("imgMain");
    QLineEdit& name = editor.Get<QLineEdit>("edCharaName");
    QWidget& memo = editor.Get<QWidget>("txtCharaText");
    const auto wheel = [&] {
        QWheelEvent turn(QPointF(400, 240), preview.mapToGlobal(QPointF(400, 240)), QPoint(), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&preview, &turn);
    };
    const struct {
        const char* changes;
        std::function<void()> make;
        int steps;
    } cases[] = {
        {"typing in one box", [&] { name.setFocus(); QTest::keyClicks(&name, "Guard"); }, 1},
        {"typing, another control, typing",
         [&] {
             name.setFocus();
             QTest::keyClicks(&name, "ab");
             memo.setFocus();
             QTest::keyClicks(&memo, "cd");
             name.setFocus();
             QTest::keyClicks(&name, "ef");
         },
         3},
        {"typing, F5, typing",
         [&] {
             name.setFocus();
             QTest::keyClicks(&name, "ab");
             editor.Press(Qt::Key_F5);
             QTest::keyClicks(&name, "cd");
         },
         2},
        {"one drag",
         [&] {
             QTest::mousePress(&preview, Qt::LeftButton, {}, QPoint(400, 240));
             for (int x = 401; x < 420; ++x) QTest::mouseMove(&preview, QPoint(x, 240));
             QTest::mouseRelease(&preview, Qt::LeftButton, {}, QPoint(420, 240));
         },
         1},
        {"a click on the preview", [&] { QTest::mouseClick(&preview, Qt::LeftButton, {}, QPoint(10, 10)); }, 0},
        {"a burst of wheel turns", [&] { wheel(); wheel(); wheel(); }, 1},
        {"bar moves", [&] { for (int i = 0; i < 4; ++i) editor.Bar("sbHor").triggerAction(QAbstractSlider::SliderSingleStepAdd); }, 1},
        {"wheel then bars", [&] { wheel(); editor.Bar("sbHor").triggerAction(QAbstractSlider::SliderSingleStepAdd); }, 2},
        {"an image, then another", [&] { editor.Choose("cbImage", 1); editor.Choose("cbImage", 2); }, 2},
        {"a failed map choice", [&] { editor.Choose("cbMapList", "0110.d2m.zip"); }, 0},
        {"a paste of nothing usable", [&] { Paste(editor, "prose\nbg,777,0,0"); }, 0},
        {"a paste of two commands", [&] { Paste(editor, "bg,120,96,48\n2,3,Guard,Hi"); }, 1},
    };
    for (const auto& c : cases) {
        editor.List("cbChara").setFocus();
        const int before = editor.Window().Scene().UndoStack().count();
        c.make();
        EXPECT_EQ(editor.Window().Scene().UndoStack().count() - before, c.steps) << c.changes;
    }

    // Undoing a burst of typing takes it all back at once.
    editor.List("cbChara").setFocus();
    name.setText("");
    editor.List("cbImage").setFocus();
    name.setFocus();
    QTest::keyClicks(&name, "Guard");
    editor.List("cbChara").setFocus();
    editor.Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(name.text(), "");
}

// While the name or the text box has the focus, Ctrl+Z undoes its own typing, not the scene.
TEST_F(EditorTest, TheNameAndTextBoxesUndoTheirOwnTypingWhileFocused)
{
    Editor editor(Game());
    editor.Choose("cbChara", 2);
    for (const char* box : {"edCharaName", "txtCharaText"}) {
        QWidget& widget = editor.Get<QWidget>(box);
        widget.setFocus();
        QTest::keyClicks(&widget, "abc");
        editor.Press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(editor.List("cbChara").currentIndex(), 2) << box;
    }
    EXPECT_EQ(editor.Get<QLineEdit>("edCharaName").text(), "");
    EXPECT_EQ(editor.Get<QPlainTextEdit>("txtCharaText").toPlainText(), "");
    EXPECT_EQ(editor.Window().Scene().Name(), "");
    EXPECT_EQ(editor.Window().Scene().Text(), "");
}

TEST_F(EditorTest, StartsWithTheFocusOnTheCharacterListAndMarksAFocusedViewBar)
{
    Editor editor(Game());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor.Window()));
    EXPECT_EQ(QApplication::focusWidget(), &editor.List("cbChara"));

    // A focused bar looks different from an unfocused one.
    QScrollBar& bar = editor.Bar("sbVer");
    const QImage unfocused = bar.grab().toImage();
    bar.setFocus();
    const QImage focused = bar.grab().toImage();
    EXPECT_NE(unfocused, focused);

    // From a bar, Ctrl+Tab and Ctrl+Page Down switch pages forward, Ctrl+Shift+Tab and Ctrl+Page Up
    // back; the bar keeps its place.
    auto& pages = editor.Get<QTabWidget>("pcMain");
    const std::pair<std::pair<Qt::Key, Qt::KeyboardModifiers>, int> keys[] = {
        {{Qt::Key_Tab, Qt::ControlModifier}, 1},
        {{Qt::Key_Tab, Qt::ControlModifier}, 0},
        {{Qt::Key_PageDown, Qt::ControlModifier}, 1},
        {{Qt::Key_PageUp, Qt::ControlModifier}, 0},
        {{Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier}, 1},
    };
    for (const auto& [key, page] : keys) {
        editor.Press(key.first, key.second);
        EXPECT_EQ(pages.currentIndex(), page) << key.first;
        EXPECT_EQ(bar.value(), 0);
        EXPECT_EQ(QApplication::focusWidget(), &bar);
    }
}

TEST_F(EditorTest, TheTextCheckIsReadAsItsText)
{
    Editor editor(Game());
    QLabel& check = editor.Get<QLabel>("lblTextCheck");
    editor.Get<QPlainTextEdit>("txtCharaText").setPlainText("1\n2\n3\n4\n5");
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&check);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(QAccessible::Name), "5 lines: the 5th cut off");
    EXPECT_EQ(read->text(QAccessible::Name), check.text());
}

TEST_F(EditorTest, APastedLineWithAWrongShapeIsNamedOnce)
{
    Editor editor(Game());
    Paste(editor, "BG,100,1,2\n1,2,3");
    ASSERT_EQ(editor.messages.size(), 1u);
    EXPECT_EQ(editor.messages[0],
              "Line 1, BG,100,1,2: the background command must read bg,MAP,X,Y\n"
              "Line 2, 1,2,3: the dialogue command must read CHARA,IMAGE,NAME,TEXT.");
}

// The Menu key (a menu request from the window system) and Shift+F10 open the picture's menu
// from a control that has no menu of its own; in the name box they open the box's own menu.
TEST_F(EditorTest, ThePicturesMenuOpensFromTheKeyboard)
{
    Editor editor(Game());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor.Window()));
    const auto menuShownBy = [&](const char* focus, const std::function<void()>& ask) {
        // A closed menu may leave the window inactive on the test platform.
        editor.Window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&editor.Window()));
        editor.Get<QWidget>(focus).setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &editor.Get<QWidget>(focus); }))
            << focus;
        QStringList shown;
        const auto read = [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (const QAction* action : menu->actions())
                if (!action->isSeparator()) shown << action->text();
            menu->close();
        };
        // A menu that waits for its choice is read while it waits, one that does not after.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, read);
        poll.start(10);
        ask();
        read();
        return shown;
    };
    const auto menuKey = [&] {
        QWidget* focus = QApplication::focusWidget();
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(1, 1), focus->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(focus, &request);
    };
    const auto shiftF10 = [&] { editor.Press(Qt::Key_F10, Qt::ShiftModifier); };
    const QStringList picture = {"Copy picture", "Save picture…", "Undo", "Redo"};
    EXPECT_EQ(menuShownBy("cbChara", menuKey), picture);
    EXPECT_EQ(menuShownBy("cbChara", shiftF10), picture);
    EXPECT_EQ(menuShownBy("Button1", shiftF10), picture);
    EXPECT_NE(menuShownBy("edCharaName", shiftF10), picture);
}

// On a screen smaller than the window's place the window moves inside it, as little as it takes;
// one narrower than the window shows its left edge.
TEST_F(EditorTest, TheWindowStaysInsideTheScreen)
{
    Editor editor(Game());
    const QRect available = editor.Window().screen()->availableGeometry();
    const QRect frame = editor.Window().frameGeometry();
    const auto inside = [](int start, int end, int from, int to, const char* axis) {
        if (end - start > to - from) {
            EXPECT_EQ(start, from) << axis;
        } else {
            EXPECT_GE(start, from) << axis;
            EXPECT_LE(end, to) << axis;
        }
    };
    inside(frame.left(), frame.right(), available.left(), available.right(), "across");
    inside(frame.top(), frame.bottom(), available.top(), available.bottom(), "down");
}

// An NPC line is looked up alone, as render and check look it up: a damaged line elsewhere in the
// NPC table, which stops the character list's own filling, does not keep it from the scene.
TEST_F(EditorTest, AnNpcLineAppliesWhateverTheRestOfTheNpcTableHolds)
{
    StringList table = BuiltinNpcDefs();
    table.Add("500=damaged");  // two fields short of an item
    Editor editor(Game(), nullptr, table);
    const std::string line = "16,83,Fisher,Muddy";

    // The window's own filling stops at the damaged line and says so.
    editor.Choose("cbChara", 8);
    ASSERT_EQ(editor.messages.size(), 1u);
    EXPECT_EQ(editor.List("cbImage").count(), table.Count() - 1);

    for (const bool byScriptWindow : {true, false}) {
        editor.Choose("cbChara", 2);
        editor.messages.clear();
        if (byScriptWindow)
            editor.Window().Scene().ApplyScriptScene("bg,100,4800,1920", line);
        else
            Paste(editor, QString::fromStdString("bg,100,4800,1920\n" + line));
        ASSERT_TRUE(editor.messages.empty()) << editor.messages[0];
        EXPECT_EQ(editor.List("cbChara").currentIndex(), 8);
        EXPECT_EQ(editor.List("cbImage").count(), table.Count());
        EXPECT_TRUE(editor.List("cbImage").currentText().startsWith(QStringLiteral("83.")));
        EXPECT_EQ(editor.List("cbImage").itemText(table.Count() - 1), "500=damaged");
        EXPECT_EQ(editor.Text("edCharaCommand"), line);

        // The pixels render draws for the line.
        testing::TempFolder out("pellomir-editor");
        RenderRequest request;
        request.gameDir = Game();
        request.bg = "bg,100,4800,1920";
        request.dialogue = line;
        request.out = out.Path() + "scene.rgb565";
        std::ostringstream printed;
        RunRender(request, printed);
        std::ifstream file(request.out, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
        ASSERT_EQ(bytes.size(), 800u * 480u * 2u);
        EXPECT_EQ(std::memcmp(bytes.data(), editor.Window().PreviewSurface().Data(), bytes.size()), 0);
    }
}

// Every change of the scene is a step of the undo stack, also one a redraw completes: the map
// that a failed choice names, opened by a later redraw, belongs to that choice's step, and a map
// whose range the bars refuse is a step too. A redraw itself is never one.
TEST_F(EditorTest, AMapAReDrawOpensAndARefusedRangeAreStepsOfTheirChoice)
{
    DamagedGame game(Game());
    Editor editor(game.Path());
    const QUndoStack& steps = editor.Window().Scene().UndoStack();
    editor.Choose("cbMapList", "0100.d2m.zip");
    editor.Bar("sbHor").setValue(1000);
    editor.Press(Qt::Key_F5);
    const Seen first = See(editor);
    const int stepsBefore = steps.count();

    editor.Choose("cbMapList", "0110.d2m.zip");
    ASSERT_EQ(editor.messages.size(), 1u);
    EXPECT_EQ(steps.count(), stepsBefore);
    fs::copy_file(Game() + "Map/0120.d2m.zip", game.Damaged(), fs::copy_options::overwrite_existing);
    editor.Press(Qt::Key_F5);
    const Seen mended = See(editor);
    EXPECT_EQ(mended.map, "0110.d2m.zip");
    EXPECT_EQ(steps.count(), stepsBefore + 1);
    editor.Press(Qt::Key_F5);
    editor.Press(Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_EQ(steps.count(), stepsBefore + 1);

    editor.Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(See(editor), first) << Describe(See(editor)) << "\nexpected " << Describe(first);
    editor.Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(See(editor), mended) << Describe(See(editor)) << "\nexpected " << Describe(mended);

    // The refused range: the map is taken all the same, as its own step.
    editor.Choose("cbMapList", "0600.d2m.zip");
    ASSERT_EQ(editor.messages.size(), 2u);
    EXPECT_EQ(editor.Window().ViewX(), -12 * 48);
    EXPECT_EQ(steps.count(), stepsBefore + 2);
    editor.Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(See(editor), mended) << Describe(See(editor)) << "\nexpected " << Describe(mended);
    editor.Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(See(editor), first);
    editor.Press(Qt::Key_Y, Qt::ControlModifier);
    editor.Press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editor.List("cbMapList").currentText(), "0600.d2m.zip");
    EXPECT_EQ(editor.Window().ViewX(), -12 * 48);
    EXPECT_EQ(editor.messages.size(), 2u);
}

// A copy of the sample game whose dialogue frame cannot be loaded: every redraw with a dialogue
// fails in its dialogue step, after the map step.
class GameWithoutFrame {
public:
    explicit GameWithoutFrame(const std::string& sample) : folder_("pellomir-editor")
    {
        fs::copy(sample, folder_.Path(), fs::copy_options::recursive);
        WriteFileBytes(folder_.Path() + "TEX/0382.dtx.zip", std::vector<uint8_t>{1, 2, 3});
    }
    const std::string& Path() const { return folder_.Path(); }

private:
    testing::TempFolder folder_;
};

// A redraw that fails in its dialogue step keeps what its map step finished: the background
// command, the overview's outline and the picture's Background chunk; the dialogue command keeps
// its former text, and a saved picture claims no dialogue.
TEST_F(EditorTest, ARedrawFailingInItsDialogueKeepsTheBackgroundItDrew)
{
    GameWithoutFrame game(Game());
    Editor editor(game.Path());
    editor.Get<QTabWidget>("pcMain").setCurrentIndex(1);
    editor.Choose("cbMapList", "0100.d2m.zip");
    editor.Press(Qt::Key_F5);
    ASSERT_TRUE(editor.messages.empty());
    const QImage outlined = editor.Get<QWidget>("imgOverview").grab().toImage();

    editor.Choose("cbChara", 2);
    editor.Choose("cbImage", 5);
    editor.Press(Qt::Key_F5);
    ASSERT_EQ(editor.messages.size(), 1u);
    EXPECT_EQ(editor.Text("edMapCommand"), "bg,100,4800,1920");
    EXPECT_EQ(editor.Text("edCharaCommand"), "");
    EXPECT_EQ(editor.Window().Scene().ShownBackground(), "bg,100,4800,1920");
    EXPECT_EQ(editor.Window().Scene().ShownDialogue(), "");
    EXPECT_TRUE(editor.Get<QWidget>("imgOverview").grab().toImage() == outlined);

    testing::TempFolder out("pellomir-editor");
    editor.Window().SavePictureAs(out.Path() + "scene.png");
    const QImage saved(QString::fromStdString(out.Path() + "scene.png"));
    EXPECT_EQ(saved.text("Background"), "bg,100,4800,1920");
    EXPECT_FALSE(saved.textKeys().contains("Dialogue"));
}

// A script scene is checked and loaded before anything changes, then set as one step, then drawn;
// a drawing that fails after the scene was set says so, and the step stands.
TEST_F(EditorTest, AScriptSceneThatCannotBeDrawnIsSetAndSaysTheDrawingFailed)
{
    GameWithoutFrame game(Game());
    Editor editor(game.Path());
    EditorScene& scene = editor.Window().Scene();
    const int stepsBefore = scene.UndoStack().count();

    // A line that cannot be used changes nothing.
    EXPECT_THROW(scene.ApplyScriptScene("bg,100,1,2", "2,999,A,B"), Error);
    EXPECT_EQ(scene.MapIndex(), -1);
    EXPECT_EQ(scene.UndoStack().count(), stepsBefore);

    try {
        scene.ApplyScriptScene("bg,100,1,2", "2,0,A,B");
        ADD_FAILURE() << "the drawing should fail";
    } catch (const RedrawFailure& failure) {
        EXPECT_EQ(std::string(failure.what()).rfind("the scene is set, but drawing it failed: ", 0), 0u) << failure.what();
    }
    EXPECT_EQ(editor.List("cbMapList").currentText(), "0100.d2m.zip");
    EXPECT_EQ(editor.Get<QLineEdit>("edCharaName").text(), "A");
    EXPECT_EQ(editor.Text("edMapCommand"), "bg,100,1,2");
    EXPECT_EQ(scene.UndoStack().count(), stepsBefore + 1);
    EXPECT_EQ(scene.UndoStack().text(scene.UndoStack().index() - 1), "Script line");
}

// Screen readers meet the editor as a frame named by its title, as they meet any main window.
TEST_F(EditorTest, TheWindowIsAnnouncedAsAFrame)
{
    Editor editor(Game());
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&editor.Window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Pellomir");
    // Its controls are still found through it.
    EXPECT_GT(window->childCount(), 0);
}

TEST(ErrorMessageTest, TheBoxIsTitledPellomirAndShowsTheMessageAsPlainText)
{
    testing::EnsureGuiApplication();
    const QString message = QStringLiteral("'<b>1' is not a valid integer value.");
    QMessageBox* shown = nullptr;
    QString title, text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!shown) return;
        title = shown->windowTitle();
        text = shown->text();
        format = shown->textFormat();
        icon = shown->icon();
        shown->button(QMessageBox::Ok)->click();
    });
    ShowErrorBox(nullptr, message);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(title, "Pellomir");
    EXPECT_EQ(text, message);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(ErrorMessageTest, AFullStopFollowsALastByteThatSortsAfterThePoint)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Out of memory", "Out of memory."},
        {"未対応のファイルです", "未対応のファイルです."},
        {"(Type=9 Pos=0000000E)", "(Type=9 Pos=0000000E)"},
        {"ends with a point.", "ends with a point."},
        {"index (2", "index (2."},
        {"trailing blank ", "trailing blank "},
        {"", ""},
    };
    for (const auto& [message, shown] : cases) EXPECT_EQ(WithFullStop(message), shown) << message;
}

}  // namespace
}  // namespace pellomir
