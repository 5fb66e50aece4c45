// The portrait browser driven through its widgets on the offscreen platform, beside the editor
// window it works for: choosing by click, keys and typed numbers, one undo step each, following
// the scene, the NPC entry's filter, pictures made lazily within a bounded memory, accessibility,
// the open image list's portrait tip and where the window first opens.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QUndoStack>
#include <QWheelEvent>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's count of the bytes allocated and not freed (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "DtxBytes.h"
#include "SampleGameSuite.h"
#include "TempFolder.h"
#include "app/cli/RenderCommand.h"
#include "app/editor/base/EditorScene.h"
#include "app/editor/form/ImageListPortraitTip.h"
#include "app/editor/portraits/PortraitPictures.h"
#include "app/editor/base/PortraitThumbnails.h"
#include "app/editor/portraits/PortraitWindow.h"
#include "app/editor/script/ScriptWorkbench.h"
#include "app/editor/UMain.h"
#include "app/editor/base/WindowPlacement.h"
#include "formats/Dtx.h"
#include "scenario/Characters.h"
#include "scenario/NpcDefs.h"
#include "scenario/Scenario.h"

namespace pellomir {
namespace {

constexpr int kDovik = 2;
constexpr int kNpc = 8;

// The bytes the program's heap holds now; under AddressSanitizer without what it keeps freed
// in quarantine.
size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Until `done` holds, letting the event loop run (the pictures are made while it is idle).
bool WaitFor(const std::function<bool()>& done, int milliseconds = 60000)
{
    return QTest::qWaitFor(done, milliseconds);
}

// The editor window over the sample game, with the messages it would show collected, and its
// portrait browser as the Portraits… button opens it.
class Editor {
public:
    explicit Editor(const std::string& game)
        : scenario_(game, BuiltinNpcDefs()),
          window_(scenario_, [game] { return game; },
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
    std::string Text(const char* name) { return Get<QLineEdit>(name).text().toStdString(); }
    void Choose(const char* list, int index) { Get<QComboBox>(list).setCurrentIndex(index); }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window_.windowHandle(), key, modifiers);
    }

    // The browser's window, once opened.
    PortraitWindow* Browser() const
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* browser = qobject_cast<PortraitWindow*>(top)) return browser;
        return nullptr;
    }
    PortraitWindow& OpenBrowser()
    {
        QTest::mouseClick(&Get<QPushButton>("btnCharaPortraits"), Qt::LeftButton);
        PortraitWindow* browser = Browser();
        EXPECT_NE(browser, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(browser));
        return *browser;
    }

    TfrmEditor& Window() { return window_; }
    EditorScene& Scene() { return window_.Scene(); }
    Scenario& Data() { return scenario_; }

    std::vector<std::string> messages;

private:
    Scenario scenario_;
    TfrmEditor window_;
};

// The grid's cell of the image list's `row`, while no filter narrows the grid.
QModelIndex Cell(PortraitWindow& browser, int row)
{
    return browser.Grid().model()->index(row, 0);
}

// The image list rows the grid has selected, by their texts.
QStringList SelectedTexts(PortraitWindow& browser)
{
    QStringList texts;
    for (const QModelIndex& cell : browser.Grid().selectionModel()->selectedIndexes())
        texts << cell.data(Qt::DisplayRole).toString();
    return texts;
}

void Click(PortraitWindow& browser, const QModelIndex& cell)
{
    QListView& grid = browser.Grid();
    grid.scrollTo(cell);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
}

// The preview of `dialogue` (over no map) as `pellomir render` draws it.
std::vector<char> Rendered(const std::string& game, const std::string& dialogue)
{
    testing::TempFolder out("pellomir-portraits");
    RenderRequest request;
    request.gameDir = game;
    request.dialogue = dialogue;
    request.out = out.Path() + "scene.rgb565";
    std::ostringstream printed;
    RunRender(request, printed);
    std::ifstream file(request.out, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

bool Shows(Editor& editor, const std::vector<char>& pixels)
{
    const Surface16& surface = editor.Window().PreviewSurface();
    return pixels.size() == surface.Pixels().size() * 2 && std::memcmp(pixels.data(), surface.Data(), pixels.size()) == 0;
}

class PortraitBrowserTest : public testing::SampleGameSuite {
protected:
    static void SetUpTestSuite()
    {
        SampleGameSuite::SetUpTestSuite();
        // The browser remembers its place and height; the tests leave the writer's alone, and each
        // test program keeps its own, so tests run side by side do not read each other's height.
        QStandardPaths::setTestModeEnabled(true);
        static const testing::TempFolder settings("portrait_browser_settings");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.Path()));
    }
    void SetUp() override { QSettings().remove(QStringLiteral("PortraitBrowser")); }
};

TEST_F(PortraitBrowserTest, TheButtonSitsOnTheCharacterPageWithoutCoveringAnotherControl)
{
    Editor editor(Game());
    auto& button = editor.Get<QPushButton>("btnCharaPortraits");
    EXPECT_EQ(button.text(), "Portraits…");
    QWidget& page = editor.Get<QWidget>("tsChara");
    EXPECT_EQ(button.parentWidget(), &page);
    EXPECT_TRUE(page.rect().contains(button.geometry()));
    for (QWidget* other : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other == &button) continue;
        EXPECT_FALSE(other->geometry().intersects(button.geometry())) << other->objectName().toStdString();
    }
    EXPECT_LE(button.fontMetrics().horizontalAdvance(button.text()), button.width());
    EXPECT_EQ(editor.Browser(), nullptr);

    // The button and Ctrl+Shift+P open the one browser.
    PortraitWindow& browser = editor.OpenBrowser();
    EXPECT_TRUE(browser.isVisible());
    browser.close();
    EXPECT_FALSE(browser.isVisible());
    editor.Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor.Window()));
    editor.Press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.Browser(), &browser);
    EXPECT_TRUE(browser.isVisible());
    EXPECT_EQ(browser.Grid().accessibleName(), "Portraits");
    EXPECT_TRUE(editor.messages.empty());
}

TEST_F(PortraitBrowserTest, CtrlShiftPOpensTheBrowserFromTheScriptWindow)
{
    testing::TempFolder folder("pellomir-portraits");
    const std::string script = folder.Path() + "script.txt";
    std::ofstream(script, std::ios::binary) << "2,1,Dovik,Hello\r\n";
    Editor editor(Game());
    editor.Window().Workbench().ShowScriptLine(script, 1);
    QWidget* scriptWindow = editor.Window().Workbench().Window();
    ASSERT_NE(scriptWindow, nullptr);
    scriptWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scriptWindow));
    QTest::keyClick(scriptWindow->windowHandle(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    PortraitWindow* browser = editor.Browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->isVisible());
    // It shows the scene the script line set: Dovik's portraits, Image01 selected.
    EXPECT_EQ(browser->Grid().model()->rowCount(), editor.List("cbImage").count());
    EXPECT_EQ(SelectedTexts(*browser), QStringList{"Image01"});
    EXPECT_TRUE(editor.messages.empty());
}

TEST_F(PortraitBrowserTest, ChoosingACellChoosesTheImageAndDrawsItAsOneUndoStep)
{
    Editor editor(Game());
    editor.Choose("cbChara", kDovik);
    PortraitWindow& browser = editor.OpenBrowser();
    QListView& grid = browser.Grid();
    ASSERT_EQ(grid.model()->rowCount(), editor.List("cbImage").count());
    ASSERT_GE(grid.model()->rowCount(), 8);
    EXPECT_TRUE(SelectedTexts(browser).isEmpty());
    QUndoStack& steps = editor.Scene().UndoStack();

    Click(browser, Cell(browser, 0));
    EXPECT_EQ(editor.List("cbImage").currentText(), "Image00");
    EXPECT_EQ(editor.Text("edCharaCommand"), "2,0,,");
    const int afterClick = steps.index();
    grid.setFocus();
    for (int i = 0; i < 3; ++i) QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_EQ(editor.List("cbImage").currentText(), "Image03");
    EXPECT_EQ(editor.Text("edCharaCommand"), "2,3,,");
    EXPECT_TRUE(Shows(editor, Rendered(Game(), "2,3,,")));
    EXPECT_EQ(steps.index(), afterClick + 3);

    // Ctrl+Z in the browser is the scene's undo: the previous portrait, drawn, and the grid's
    // selection follows; Ctrl+Shift+Z redoes.
    browser.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&browser));
    QTest::keyClick(browser.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.List("cbImage").currentText(), "Image02");
    EXPECT_TRUE(Shows(editor, Rendered(Game(), "2,2,,")));
    EXPECT_EQ(SelectedTexts(browser), QStringList{"Image02"});
    QTest::keyClick(browser.windowHandle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.List("cbImage").currentText(), "Image03");
    EXPECT_EQ(SelectedTexts(browser), QStringList{"Image03"});

    // The other keys and typed numbers; digits typed quickly make one number.
    const int last = grid.model()->rowCount() - 1;
    const struct {
        const char* keys;
        std::function<void()> press;
        int image;
    } moves[] = {
        {"End", [&] { QTest::keyClick(&grid, Qt::Key_End); }, last},
        {"Home", [&] { QTest::keyClick(&grid, Qt::Key_Home); }, 0},
        {"5", [&] { QTest::keyClicks(&grid, "5"); }, 5},
        {"0 6", [&] { QTest::keyClicks(&grid, "06"); }, 6},
        {"Left", [&] { QTest::keyClick(&grid, Qt::Key_Left); }, 5},
    };
    for (const auto& move : moves) {
        QTest::qWait(QApplication::keyboardInputInterval() + 50);  // a number typed before is done
        move.press();
        EXPECT_EQ(editor.Scene().ImageIndex(), move.image) << move.keys;
        EXPECT_EQ(editor.Text("edCharaCommand"), "2," + std::to_string(move.image) + ",,") << move.keys;
    }
    EXPECT_TRUE(editor.messages.empty());
}

TEST_F(PortraitBrowserTest, EnterAndADoubleClickBringTheEditorToTheFront)
{
    Editor editor(Game());
    editor.Choose("cbChara", kDovik);
    PortraitWindow& browser = editor.OpenBrowser();
    const struct {
        const char* how;
        std::function<void()> confirm;
    } ways[] = {
        {"Enter", [&] { QTest::keyClick(&browser.Grid(), Qt::Key_Return); }},
        {"double-click",
         [&] {
             // A double-click as a window system delivers it: a click, then the second press.
             QListView& grid = browser.Grid();
             grid.scrollTo(Cell(browser, 4));  // a small screen leaves the browser small
             const QPoint at = grid.visualRect(Cell(browser, 4)).center();
             QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
             QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
         }},
    };
    for (const auto& way : ways) {
        browser.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&browser)) << way.how;
        browser.Grid().setFocus();
        way.confirm();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&editor.Window())) << way.how;
    }
    EXPECT_EQ(editor.Scene().ImageIndex(), 4);
}

TEST_F(PortraitBrowserTest, TheGridFollowsTheScene)
{
    Editor editor(Game());
    editor.Choose("cbChara", kDovik);
    editor.Choose("cbImage", 1);
    editor.Press(Qt::Key_F5);
    PortraitWindow& browser = editor.OpenBrowser();
    EXPECT_EQ(SelectedTexts(browser), QStringList{"Image01"});
    EXPECT_EQ(browser.windowTitle(), "Portraits: 2.Dovik — Pellomir");
    const int steps = editor.Scene().UndoStack().index();

    // A choice in the image list moves the selection and, as the list's choice does, draws
    // nothing until the next redraw.
    const std::vector<char> before = Rendered(Game(), "2,1,,");
    editor.Choose("cbImage", 6);
    EXPECT_EQ(SelectedTexts(browser), QStringList{"Image06"});
    EXPECT_TRUE(Shows(editor, before));
    EXPECT_EQ(editor.Scene().UndoStack().index(), steps + 1);
    // A click on that cell draws it.
    Click(browser, Cell(browser, 6));
    EXPECT_TRUE(Shows(editor, Rendered(Game(), "2,6,,")));

    // A pasted line of another character refills the grid and selects its image.
    QGuiApplication::clipboard()->setText("9,3,Hapsa,Hi");
    editor.Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor.Window()));
    editor.Press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(browser.Grid().model()->rowCount(), editor.List("cbImage").count());
    EXPECT_EQ(SelectedTexts(browser), QStringList{"Image03"});
    EXPECT_EQ(browser.windowTitle(), "Portraits: 9.Hapsa — Pellomir");

    // A new character chosen: its items, nothing selected, and no choice made by the refill.
    editor.Choose("cbChara", 0);
    ASSERT_EQ(browser.Grid().model()->rowCount(), editor.List("cbImage").count());
    for (int i = 0; i < editor.List("cbImage").count(); ++i)
        EXPECT_EQ(browser.Grid().model()->index(i, 0).data().toString(), editor.List("cbImage").itemText(i));
    EXPECT_TRUE(SelectedTexts(browser).isEmpty());
    EXPECT_EQ(editor.Scene().ImageIndex(), -1);
    EXPECT_FALSE(browser.FilterBox().isVisible());
    EXPECT_TRUE(editor.messages.empty());
}

TEST_F(PortraitBrowserTest, TheNpcFilterNarrowsByIdOrNameAndAChoiceWritesTheId)
{
    Editor editor(Game());
    editor.Choose("cbChara", kNpc);
    PortraitWindow& browser = editor.OpenBrowser();
    QLineEdit& filter = browser.FilterBox();
    ASSERT_TRUE(filter.isVisible());
    QAbstractItemModel& shown = *browser.Grid().model();
    ASSERT_EQ(shown.rowCount(), editor.Data().NpcDefs().Count());

    // Part of a name as typed, its full-width digits in ASCII ones: every cell shown holds it, in
    // either form, and every cell that holds it is shown.
    const std::string item = editor.Data().NpcItem(3).text;  // "id.Name"
    const QString name = QString::fromStdString(item.substr(item.find('.') + 1));
    const QString part = name.right(2).normalized(QString::NormalizationForm_KC);
    const auto holds = [&](const QString& text) {
        return text.normalized(QString::NormalizationForm_KC).contains(part, Qt::CaseInsensitive);
    };
    const int steps = editor.Scene().UndoStack().index();
    filter.setFocus();
    for (QChar c : part) filter.insert(QString(c));
    ASSERT_GT(shown.rowCount(), 0);
    int holding = 0;
    for (int i = 0; i < editor.List("cbImage").count(); ++i) holding += holds(editor.List("cbImage").itemText(i));
    EXPECT_EQ(shown.rowCount(), holding);
    EXPECT_LT(shown.rowCount(), editor.List("cbImage").count());
    for (int i = 0; i < shown.rowCount(); ++i) EXPECT_TRUE(holds(shown.index(i, 0).data().toString())) << i;
    EXPECT_EQ(editor.Scene().UndoStack().index(), steps);  // narrowing chooses nothing

    // Down leaves the box for the first cell shown, which is chosen: the command holds its id.
    QTest::keyClick(&filter, Qt::Key_Down);
    const QString chosen = shown.index(0, 0).data().toString();
    const std::string id = chosen.left(chosen.indexOf(u'.')).toStdString();
    EXPECT_EQ(editor.Text("edCharaCommand"), "16," + std::to_string(std::stoi(id)) + ",,");
    EXPECT_EQ(editor.List("cbImage").currentText(), chosen);
    EXPECT_TRUE(browser.Grid().hasFocus());

    // A filter that hides the chosen cell leaves the choice as it is.
    filter.setText("no such name");
    EXPECT_EQ(shown.rowCount(), 0);
    EXPECT_EQ(editor.List("cbImage").currentText(), chosen);
    filter.clear();
    EXPECT_EQ(shown.rowCount(), editor.Data().NpcDefs().Count());
    EXPECT_EQ(SelectedTexts(browser), QStringList{chosen});

    // A number typed over the grid goes to the cell of that id; Page Down and Up move by a page.
    const std::string id20 = editor.Data().NpcDefs().Names(20);
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClicks(&browser.Grid(), QString::fromStdString(id20));
    EXPECT_EQ(editor.Scene().ImageIndex(), 20);
    QTest::keyClick(&browser.Grid(), Qt::Key_PageDown);
    EXPECT_GT(editor.Scene().ImageIndex(), 20);
    QTest::keyClick(&browser.Grid(), Qt::Key_PageUp);
    EXPECT_EQ(editor.Scene().ImageIndex(), 20);
    // Letters typed over the grid go to the filter box.
    QTest::keyClicks(&browser.Grid(), "q");
    EXPECT_EQ(filter.text(), "q");
    EXPECT_TRUE(filter.hasFocus());
    EXPECT_TRUE(editor.messages.empty());
}

// Picture heights: integer factors repeat pixels, other factors smooth; the longer side fits.
TEST(ScaledPortraitTest, WholeFactorsRepeatPixelsAndOthersSmooth)
{
    QImage checker(2, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const struct {
        int height;
        QSize size;
        bool repeated;
    } cases[] = {
        {8, {4, 8}, true}, {12, {6, 12}, true}, {4, {2, 4}, true}, {6, {3, 6}, false}, {10, {5, 10}, false},
    };
    for (const auto& c : cases) {
        const QImage scaled = ScaledPortrait(checker, c.height);
        ASSERT_EQ(scaled.size(), c.size) << c.height;
        EXPECT_EQ(scaled.format(), QImage::Format_RGB16);
        const QImage repeated = checker.scaled(c.size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                    .convertToFormat(QImage::Format_RGB16);
        EXPECT_EQ(scaled == repeated, c.repeated) << c.height;
    }
    // A wide picture fits the height across.
    EXPECT_EQ(ScaledPortrait(QImage(40, 10, QImage::Format_RGB32), 20).size(), QSize(20, 5));
    EXPECT_TRUE(ScaledPortrait(QImage(), 20).isNull());
}

TEST_F(PortraitBrowserTest, PicturesComeInViewFirstAndStayWithinTheirBudget)
{
    Scenario scenario(Game(), BuiltinNpcDefs());
    const TDtx& dtx = scenario.GetDtx(ArchiveFileName(CharacterAt(0).archiveNumber));
    ASSERT_GE(dtx.ImageCount(), 8);
    std::vector<const TDtxImage*> images;
    for (int i = 0; i < 8; ++i) images.push_back(&dtx.Images(i));
    // And an image that covers nothing: known to have no picture once its turn came.
    testing::DtxBytes bytes;
    bytes.U8({0x05, 0x01}).I32(1).Header(0, 10, 0, 0).I32(0);
    const auto empty = testing::LoadDtx(bytes.bytes);

    PortraitPictures pictures(60);
    const int64_t one = ScaledPortrait(PortraitPicture(*images[0]), 60).sizeInBytes();
    pictures.SetBudget(3 * one);
    QSignalSpy made(&pictures, &PortraitPictures::Made);
    const std::vector<const TDtxImage*> inView{images[4], images[5], &empty->Images(0)};
    pictures.Want(inView, {images[3], images[6], images[2], images[7]});
    EXPECT_EQ(made.count(), 0);  // nothing before the window is idle
    ASSERT_TRUE(WaitFor([&] { return !pictures.Making(); }));
    ASSERT_EQ(made.count(), 3);  // the two in view, then one more that fits the budget
    EXPECT_EQ(made[0][0].value<const TDtxImage*>(), images[4]);
    EXPECT_EQ(made[1][0].value<const TDtxImage*>(), images[5]);
    EXPECT_EQ(made[2][0].value<const TDtxImage*>(), images[3]);
    EXPECT_EQ(pictures.Find(images[4]).height(), 60);
    EXPECT_TRUE(pictures.Known(&empty->Images(0)));
    EXPECT_TRUE(pictures.Find(&empty->Images(0)).isNull());
    EXPECT_FALSE(pictures.Known(images[6]));
    EXPECT_LE(pictures.Bytes(), 3 * one);

    // Scrolled on: the cells now in view take the room of those used longest ago.
    pictures.Find(images[4]);
    pictures.Want({images[6], images[7]}, {});
    ASSERT_TRUE(WaitFor([&] { return !pictures.Making(); }));
    EXPECT_TRUE(pictures.Known(images[6]));
    EXPECT_TRUE(pictures.Known(images[7]));
    EXPECT_TRUE(pictures.Known(images[4]));  // used last of the others
    EXPECT_FALSE(pictures.Known(images[5]));
    EXPECT_LE(pictures.Bytes(), 3 * one);

    // Cells in view are shown even past the budget.
    pictures.Want({images[0], images[1], images[2], images[3]}, {});
    ASSERT_TRUE(WaitFor([&] { return !pictures.Making(); }));
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(pictures.Find(images[static_cast<size_t>(i)]).isNull()) << i;

    // Another height drops them all.
    pictures.SetHeight(120);
    EXPECT_EQ(pictures.Bytes(), 0);
    EXPECT_FALSE(pictures.Known(images[0]));
}

TEST_F(PortraitBrowserTest, TheWindowOpensWithEmptyCellsThatFillInViewFirst)
{
    Editor editor(Game());
    editor.Choose("cbChara", kNpc);
    PortraitWindow& browser = editor.OpenBrowser();
    QListView& grid = browser.Grid();
    EXPECT_EQ(browser.PictureHeight(), PortraitWindow::kDefaultHeight);
    EXPECT_EQ(browser.Pictures().Bytes(), 0);
    grid.viewport()->grab();  // painted at once, without pictures
    ASSERT_TRUE(WaitFor([&] { return !browser.MakingPictures(); }));

    const auto inView = [&] {
        std::vector<int> rows;
        for (int i = 0; i < grid.model()->rowCount(); ++i)
            if (grid.visualRect(grid.model()->index(i, 0)).intersects(grid.viewport()->rect())) rows.push_back(i);
        return rows;
    };
    const std::vector<int> first = inView();
    ASSERT_FALSE(first.empty());
    for (int row : first) {
        const QImage picture = grid.model()->index(row, 0).data(Qt::DecorationRole).value<QImage>();
        EXPECT_EQ(picture.height(), PortraitWindow::kDefaultHeight) << row;
    }

    // Ctrl+wheel over the grid: a step of height per notch, within 48 to 240; the pictures are
    // made anew at the new height.
    const auto wheel = [&](int delta) {
        const QPoint at = grid.viewport()->rect().center();
        QWheelEvent event(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid.viewport(), &event);
    };
    wheel(120);
    EXPECT_EQ(browser.PictureHeight(), PortraitWindow::kDefaultHeight + PortraitWindow::kHeightStep);
    wheel(-360);
    EXPECT_EQ(browser.PictureHeight(), PortraitWindow::kDefaultHeight - 2 * PortraitWindow::kHeightStep);
    for (int i = 0; i < 20; ++i) wheel(-120);
    EXPECT_EQ(browser.PictureHeight(), PortraitWindow::kLeastHeight);
    for (int i = 0; i < 20; ++i) wheel(120);
    EXPECT_EQ(browser.PictureHeight(), PortraitWindow::kMostHeight);
    EXPECT_EQ(browser.findChild<QSlider*>("sldPortraitSize")->value(), PortraitWindow::kMostHeight);
    ASSERT_TRUE(WaitFor([&] { return !browser.MakingPictures(); }));
    const int row = inView().front();
    EXPECT_EQ(grid.model()->index(row, 0).data(Qt::DecorationRole).value<QImage>().height(),
              PortraitWindow::kMostHeight);

    // The height is remembered for the next window.
    EXPECT_EQ(QSettings().value("PortraitBrowser/height").toInt(), PortraitWindow::kMostHeight);
    EXPECT_TRUE(editor.messages.empty());
}

TEST_F(PortraitBrowserTest, ScrollingTheNpcEntryTenTimesAtTheLargestHeightKeepsMemoryBounded)
{
    Editor editor(Game());
    editor.Choose("cbChara", kNpc);
    ASSERT_GE(editor.List("cbImage").count(), 150);
    const size_t before = HeapInUse();
    PortraitWindow& browser = editor.OpenBrowser();
    browser.SetPictureHeight(PortraitWindow::kMostHeight);
    QScrollBar& bar = *browser.Grid().verticalScrollBar();
    const auto settle = [&] { return WaitFor([&] { return !browser.MakingPictures(); }); };
    for (int pass = 0; pass < 10; ++pass) {
        for (int value = 0;; value += bar.pageStep()) {
            bar.setValue(std::min(value, bar.maximum()));
            ASSERT_TRUE(settle()) << pass;
            browser.Grid().viewport()->repaint();
            if (value >= bar.maximum()) break;
        }
        bar.setValue(0);
        ASSERT_TRUE(settle());
    }
    EXPECT_LE(browser.Pictures().Bytes(), PortraitPictures::kDefaultBudget);
    const double grown = (static_cast<double>(HeapInUse()) - static_cast<double>(before)) / (1024.0 * 1024.0);
    EXPECT_LT(grown, 48.0) << "MiB";
    std::printf("the NPC entry at %d px, scrolled ten times: %.1f MiB more heap, %.1f MiB of pictures\n",
                PortraitWindow::kMostHeight, grown, static_cast<double>(browser.Pictures().Bytes()) / (1024.0 * 1024.0));
}

TEST_F(PortraitBrowserTest, AssistiveTechnologyReadsTheGridAndItsChosenCell)
{
    Editor editor(Game());
    editor.Choose("cbChara", kDovik);
    editor.Choose("cbImage", 2);
    PortraitWindow& browser = editor.OpenBrowser();
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(&browser.Grid());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->text(QAccessible::Name), "Portraits");
    EXPECT_EQ(grid->role(), QAccessible::List);
    ASSERT_EQ(grid->childCount(), editor.List("cbImage").count());
    for (int i = 0; i < grid->childCount(); ++i) {
        QAccessibleInterface* cell = grid->child(i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(QAccessible::Name), editor.List("cbImage").itemText(i));
        EXPECT_EQ(cell->state().selected, i == 2) << i;
    }
}

// The filter box shows 12 full-width characters whole, even in the narrowest browser; typing
// there never resizes the window; every cell's caption is whole in its tooltip.
TEST_F(PortraitBrowserTest, TheFilterBoxHoldsTwelveFullWidthCharactersAndTypingNeverResizes)
{
    Editor editor(Game());
    editor.Choose("cbChara", kNpc);
    PortraitWindow& browser = editor.OpenBrowser();
    QLineEdit& filter = browser.FilterBox();
    ASSERT_TRUE(filter.isVisible());
    // The narrowest the window can be fits the room left of the editor on a 1366-pixel screen
    // (185 pixels, the frame's 2 included).
    browser.resize(browser.minimumSize().expandedTo(QSize(1, 200)));
    QTest::qWait(50);
    EXPECT_LE(browser.width(), 183);
    const QSize before = browser.size();
    filter.setFocus();
    filter.clear();
    const int start = filter.inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
    // Typed a key at a time, as an input method hands over what it composed.
    const auto type = [&](const QString& text) {
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Press, &filter, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, &filter, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    };
    const QString twelve(12, QChar(0xFF10));  // full-width digit zero
    type(twelve);
    QTest::qWait(50);
    // Not scrolled: the first character is where the empty box's cursor was.
    filter.setCursorPosition(static_cast<int>(twelve.size()));
    EXPECT_EQ(filter.inputMethodQuery(Qt::ImCursorRectangle).toRect().left() - filter.fontMetrics().horizontalAdvance(twelve), start)
        << "the box scrolled: " << filter.width() << " pixels wide";
    type(QStringLiteral("ｍｕｃｈ　ｌｏｎｇｅｒ　ｔｈａｎ　ｔｈｅ　ｂｏｘ"));
    QTest::qWait(50);
    EXPECT_EQ(browser.size(), before);
    filter.clear();
    QTest::qWait(50);
    EXPECT_EQ(browser.size(), before);

    QAbstractItemModel& cells = *browser.Grid().model();
    for (int row = 0; row < cells.rowCount(); ++row)
        ASSERT_EQ(cells.index(row, 0).data(Qt::ToolTipRole), cells.index(row, 0).data(Qt::DisplayRole)) << row;
}

TEST_F(PortraitBrowserTest, TheOpenImageListShowsThePortraitUnderThePointerAtItsOwnSize)
{
    Editor editor(Game());
    editor.Choose("cbChara", kDovik);
    QComboBox& images = editor.List("cbImage");
    images.showPopup();
    QAbstractItemView& list = *images.view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.window()));
    const auto hover = [&](int row) {
        const QPoint at = list.visualRect(list.model()->index(row, 0)).center();
        QHelpEvent event(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &event);
    };
    const auto tip = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "lblPortraitTip" && top->isVisible()) return qobject_cast<QLabel*>(top);
        return static_cast<QLabel*>(nullptr);
    };
    hover(3);
    ASSERT_NE(tip(), nullptr);
    const QImage own = PortraitPicture(*editor.Scene().Images()[3].image);
    EXPECT_EQ(tip()->pixmap().size(), own.size());
    EXPECT_EQ(tip()->pixmap().toImage().convertToFormat(QImage::Format_RGB32), own);
    EXPECT_FALSE(tip()->geometry().intersects(QRect(list.mapToGlobal(QPoint()), list.size())));
    // The list's rows stay 12 pixels high.
    EXPECT_EQ(list.visualRect(list.model()->index(3, 0)).height(), 12);
    images.hidePopup();
    EXPECT_EQ(tip(), nullptr);
}

TEST(WindowPlacementTest, TheFirstPlaceCoversTheLeastOfTheWindowsKeptInSight)
{
    // The editor's frame where it opens (a title bar of 24 pixels) and the script window's on
    // its left where the screen has no room on the right.
    const QRect editor(193, 111, 819, 671);
    const QSize wanted(576, 544), least(256, 224);
    const struct {
        const char* screen;
        QRect available;
        std::vector<QRect> windows;
        QRect expected;
    } cases[] = {
        // 260 pixels of room right of the editor, 234 below it: below, as wide as the editor.
        {"1280x1024", {0, 0, 1280, 1024}, {editor}, {193, 790, 819, 234}},
        // The editor moved inside the screen: room on its right alone, as tall as the editor.
        {"1366x768", {0, 0, 1366, 768}, {QRect(193, 97, 819, 671)}, {1020, 97, 346, 671}},
        {"1366x768 under a panel", {0, 27, 1366, 741}, {QRect(193, 97, 819, 671)}, {1020, 97, 346, 671}},
        {"1920x1080", {0, 0, 1920, 1080}, {editor}, {1020, 111, 576, 671}},
        // The script window on the editor's left, where it goes on such a screen: still below.
        {"1280x1024 with the script window", {0, 0, 1280, 1024}, {editor, QRect(0, 111, 560, 640)},
         {193, 790, 819, 234}},
    };
    for (const auto& c : cases) {
        const QRect place = PlaceLeastCovering(wanted, least, c.available, c.windows);
        EXPECT_EQ(place, c.expected) << c.screen << ": " << place.x() << "," << place.y() << " " << place.width()
                                     << "x" << place.height();
        EXPECT_TRUE(c.available.contains(place)) << c.screen;
        for (const QRect& window : c.windows) EXPECT_FALSE(window.intersects(place)) << c.screen;
    }
    // No room beside the editor: inside the screen, over as little of it as can be (the least
    // size), at the screen's bottom right, where the editor ends above the screen's bottom.
    const QRect small(0, 0, 1024, 700);
    EXPECT_EQ(PlaceLeastCovering(wanted, least, small, {QRect(0, 0, 819, 671)}), QRect(768, 476, 256, 224));
    // Nothing to keep in sight: the middle of the screen.
    EXPECT_EQ(PlaceLeastCovering(wanted, least, small, {}), QRect(224, 78, 576, 544));
}

}  // namespace
}  // namespace pellomir
