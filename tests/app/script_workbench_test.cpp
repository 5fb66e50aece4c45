// The script window and the portraits as features of the editor window, on the sample game: a
// line of the sample script becomes the editor's scene, an edit in the editor goes back into that
// line only, and the image list's items get their pictures.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "SampleGameSuite.h"
#include "app/editor/base/EditorScene.h"
#include "app/editor/script/ScriptWorkbench.h"
#include "app/editor/UMain.h"
#include "app/scene/ScriptCheck.h"
#include "app/scene/ScriptJump.h"
#include "scenario/NpcDefs.h"
#include "scenario/Scenario.h"

namespace pellomir {
namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ScriptWorkbenchTest : public testing::SampleGameSuite {
protected:
    void SetUp() override
    {
        scenario_ = std::make_unique<Scenario>(Game(), BuiltinNpcDefs());
        window_ = std::make_unique<TfrmEditor>(
            *scenario_, [] { return Game(); }, [this](const QString& message) { messages_.push_back(message.toStdString()); });
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override
    {
        window_.reset();
        scenario_.reset();
    }
    template <typename T>
    T& Get(const char* name)
    {
        T* widget = window_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }

    std::unique_ptr<Scenario> scenario_;
    std::unique_ptr<TfrmEditor> window_;
    std::vector<std::string> messages_;
};

TEST_F(ScriptWorkbenchTest, AScriptLineBecomesTheSceneAndAnEditGoesBackIntoThatLineOnly)
{
    // A copy of the sample script (Shift-JIS, CR LF), so the suite's stays as written.
    const std::string script = (std::filesystem::temp_directory_path() / "pellomir_workbench_script.txt").string();
    std::filesystem::copy_file(Game() + "script.txt", script, std::filesystem::copy_options::overwrite_existing);
    std::ofstream(script, std::ios::binary | std::ios::app) << "bg 100,1,2\r\n";
    const std::string original = ReadAll(script);

    ScriptWorkbench& workbench = window_->Workbench();
    workbench.ShowScriptLine(script, 12);
    ASSERT_NE(workbench.Window(), nullptr);
    ScriptWindow& lines = *workbench.Window();
    EditorScene& scene = window_->Scene();
    EXPECT_EQ(scene.BackgroundCommand(), "bg,100,4300,1700");
    EXPECT_EQ(scene.DialogueCommand().substr(0, 4), "2,3,");
    EXPECT_EQ(Get<QLineEdit>("edMapCommand").text().toStdString(), "bg,100,4300,1700");
    EXPECT_EQ(lines.SelectedLine(), 12);
    // The checker's findings are on their lines: the sample's lines have none, the look-alike one a
    // warning.
    QAbstractItemModel& rows = *lines.findChild<QListView*>()->model();
    const int last = rows.rowCount() - 1;
    EXPECT_TRUE(rows.index(last, 0).data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("warning: ")))
        << rows.index(last, 0).data(Qt::ToolTipRole).toString().toStdString();
    for (int row = 0; row < last; ++row)
        EXPECT_TRUE(rows.index(row, 0).data(Qt::DecorationRole).isNull()) << row;
    // A row with a finding's icon is as high as the others.
    QListView& view = *lines.findChild<QListView*>();
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.decorationSize = view.iconSize();
    option.features = QStyleOptionViewItem::HasDisplay;
    const int plainHeight = view.itemDelegate()->sizeHint(option, rows.index(0, 0)).height();
    option.features |= QStyleOptionViewItem::HasDecoration;
    EXPECT_EQ(view.itemDelegate()->sizeHint(option, rows.index(last, 0)).height(), plainHeight);

    // Stepping down the list follows the script; a line with no background above it has no map.
    const int undoSteps = scene.UndoStack().count();
    QListView& list = *lines.findChild<QListView*>();
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(lines.SelectedLine(), 13);
    EXPECT_EQ(scene.DialogueCommand().substr(0, 4), "9,4,");
    EXPECT_EQ(scene.UndoStack().count(), undoSteps + 1);  // one line, one step
    workbench.ShowScriptLine(script, 8);
    EXPECT_EQ(scene.BackgroundCommand(), "bg,100,4800,1920");
    workbench.ShowScriptLine(script, 1);
    EXPECT_EQ(scene.MapIndex(), -1);

    // The name changed in the editor, then Replace line and Save: that line only differs.
    workbench.ShowScriptLine(script, 12);
    scene.SetName("Smith");
    scene.Redraw();
    lines.ReplaceLineAction()->trigger();
    ASSERT_TRUE(lines.Save());
    const std::string saved = ReadAll(script);
    const auto lineOf = [](const std::string& text, int number) {
        size_t start = 0;
        for (int i = 1; i < number; ++i) start = text.find('\n', start) + 1;
        return text.substr(start, text.find('\n', start) - start + 1);
    };
    EXPECT_EQ(lineOf(saved, 12).substr(0, 10), "2,3,Smith,");
    EXPECT_EQ(lineOf(saved, 12).back(), '\n');
    EXPECT_EQ(saved.substr(0, saved.find(lineOf(saved, 12))), original.substr(0, original.find(lineOf(original, 12))));
    EXPECT_EQ(saved.substr(saved.find(lineOf(saved, 13))), original.substr(original.find(lineOf(original, 13))));

    // A dialogue too long for the window, inserted after line 12: the lines below move down a
    // number, only the new line is checked, and it finds what a check of the whole script finds.
    std::string longText;
    for (int i = 0; i < 8; ++i) longText += "Line " + std::to_string(i + 1) + " of a speech that goes on.\r\n";
    scene.SetText(longText);
    scene.Redraw();
    const QString line13 = rows.index(12, 0).data().toString();
    lines.InsertAfterAction()->trigger();
    EXPECT_EQ(lines.SelectedLine(), 13);
    EXPECT_TRUE(rows.index(12, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("warning: ")));
    EXPECT_EQ(rows.index(13, 0).data().toString(), QStringLiteral("14") + line13.mid(line13.indexOf(QLatin1Char(':'))));
    const auto findingsShown = [&] {
        std::vector<std::string> shown;
        for (int row = 0; row < rows.rowCount(); ++row)
            shown.push_back(rows.index(row, 0).data(Qt::ToolTipRole).toString().toStdString());
        return shown;
    };
    const auto wholeCheck = [&] {
        std::vector<std::string> found(lines.Document().LineCount());
        const auto findings = ScriptWorkbench::CheckerFor(*scenario_, std::make_shared<SceneMaps>(Game(), kScriptKeptMaps))(lines.Document(), 0, found.size());
        for (const ScriptLineFinding& finding : findings)
            found.at(static_cast<size_t>(finding.line - 1)) += (finding.error ? "error: " : "warning: ") + finding.message;
        return found;
    };
    const std::vector<std::string> afterInsert = findingsShown();
    const std::vector<std::string> whole = wholeCheck();
    for (size_t row = 0; row < whole.size(); ++row)
        EXPECT_NE(afterInsert[row].find(whole[row]), std::string::npos) << row << ": " << whole[row];
    lines.UndoStack().undo();
    EXPECT_EQ(rows.index(12, 0).data().toString(), line13);
    EXPECT_EQ(lines.Document().Bytes(), saved);
    EXPECT_TRUE(messages_.empty());
    lines.UndoStack().clear();  // nothing to ask at close
    lines.close();
    std::filesystem::remove(script);
}

TEST_F(ScriptWorkbenchTest, AJumpBringsBothWindowsBackFromTheTaskBar)
{
    const std::string script = (std::filesystem::temp_directory_path() / "pellomir_workbench_jump.txt").string();
    std::filesystem::copy_file(Game() + "script.txt", script, std::filesystem::copy_options::overwrite_existing);
    ScriptWorkbench& workbench = window_->Workbench();
    workbench.ShowScriptLine(script, 2);
    ScriptWindow& lines = *workbench.Window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lines));
    window_->showMaximized();
    window_->showMinimized();
    lines.showMinimized();
    ASSERT_TRUE(window_->isMinimized() && lines.isMinimized());

    EXPECT_EQ(workbench.JumpToScriptLine(script, 12).outcome, ScriptJumpOutcome::Done);
    EXPECT_FALSE(window_->isMinimized());
    EXPECT_TRUE(window_->isMaximized());  // back as it was
    EXPECT_FALSE(lines.isMinimized());
    EXPECT_TRUE(lines.isVisible());
    EXPECT_EQ(lines.SelectedLine(), 12);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &lines; }, 5000));
    const ScriptJumpAnswer pastTheEnd = workbench.JumpToScriptLine(script, 100000);
    EXPECT_EQ(pastTheEnd.outcome, ScriptJumpOutcome::Failed);
    EXPECT_EQ(pastTheEnd.message.substr(0, 11), "line 100000");
    lines.close();
    std::filesystem::remove(script);
}

// A copy of the sample script (Shift-JIS, CR LF), so the suite's stays as written.
std::string ScriptCopy(const std::string& game, const char* name)
{
    const std::string script = (std::filesystem::temp_directory_path() / name).string();
    std::filesystem::copy_file(game + "script.txt", script,
                               std::filesystem::copy_options::overwrite_existing);
    return script;
}

TEST_F(ScriptWorkbenchTest, WhatTheWriterTypedGoesIntoTheScriptWithoutF5AndFromTheEditorsKeys)
{
    const std::string script = ScriptCopy(Game(), "pellomir_workbench_typed.txt");
    ScriptWorkbench& workbench = window_->Workbench();
    workbench.ShowScriptLine(script, 12);
    ScriptWindow& lines = *workbench.Window();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));

    // A new text typed in the editor, no F5, then Ctrl+R there: the line holds the text on screen,
    // and the editor shows the command it wrote.
    auto& text = Get<QPlainTextEdit>("txtCharaText");
    text.setFocus();
    text.selectAll();
    QTest::keyClicks(&text, "Fresh");
    QTest::keyClick(&text, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(lines.Document().LineText(11).substr(0, 4), "2,3,");
    EXPECT_TRUE(lines.Document().LineText(11).ends_with(",Fresh")) << lines.Document().LineText(11);
    EXPECT_EQ(Get<QLineEdit>("edCharaCommand").text().toStdString(), lines.Document().LineText(11));
    EXPECT_TRUE(lines.HasUnsavedChanges());
    EXPECT_EQ(text.toPlainText(), QStringLiteral("Fresh"));  // the key typed nothing

    // Ctrl+I and Ctrl+Shift+I from the editor insert its commands below the line.
    QTest::keyClick(&text, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(&text, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(lines.Document().LineText(12), lines.Document().LineText(11));
    EXPECT_EQ(lines.Document().LineText(13), "bg,100,4300,1700");
    EXPECT_EQ(lines.SelectedLine(), 14);
    EXPECT_EQ(text.toPlainText(), QStringLiteral("Fresh"));

    // Ctrl+S from the editor saves.
    QTest::keyClick(&text, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(lines.HasUnsavedChanges());
    EXPECT_EQ(ReadAll(script), lines.Document().Bytes());

    // Replacing the background line with the same command changes no byte: no '*' in the title.
    QTest::keyClick(&text, Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(lines.HasUnsavedChanges());
    EXPECT_FALSE(lines.isWindowModified());
    EXPECT_TRUE(messages_.empty());

    // With the script window closed, the keys are the editor's own again: nothing is written.
    ASSERT_TRUE(lines.close());
    EXPECT_TRUE(window_->isVisible());  // the editor stays
    const std::string saved = ReadAll(script);
    text.setFocus();
    QTest::keyClick(&text, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(lines.Document().Bytes(), saved);
    std::filesystem::remove(script);
}

TEST_F(ScriptWorkbenchTest, ALineWithoutDialogueLeavesNoHalfOfAnotherLinesScene)
{
    const std::string script = ScriptCopy(Game(), "pellomir_workbench_stale.txt");
    ScriptWorkbench& workbench = window_->Workbench();
    EditorScene& scene = window_->Scene();
    // The writer's own scene first: opening the script changes nothing of it until a line is
    // chosen, also when its window takes the focus.
    scene.ChooseMap(0);
    scene.ChooseCharacter(2);
    scene.ChooseImage(1);
    scene.SetName("Mine");
    scene.Redraw();
    const std::string background = scene.BackgroundCommand();
    const std::string dialogue = scene.DialogueCommand();
    workbench.ShowScriptLine(script, 0);
    ScriptWindow& lines = *workbench.Window();
    lines.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&lines));
    lines.findChild<QListView*>()->setFocus();
    QTest::qWait(20);
    EXPECT_EQ(lines.SelectedLine(), 0);
    EXPECT_EQ(scene.BackgroundCommand(), background);
    EXPECT_EQ(scene.DialogueCommand(), dialogue);
    EXPECT_EQ(scene.Name(), "Mine");

    // A dialogue line, then lines without dialogue (another game command, a heading, a
    // background): the map of the background above, and no part of the dialogue left behind.
    for (const int line : {18, 5, 15}) {
        workbench.ShowScriptLine(script, 12);
        ASSERT_EQ(Get<QComboBox>("cbChara").currentIndex(), 2);
        workbench.ShowScriptLine(script, line);
        EXPECT_EQ(scene.CharaIndex(), -1) << line;
        EXPECT_EQ(scene.ImageIndex(), -1) << line;
        EXPECT_EQ(Get<QComboBox>("cbChara").currentIndex(), -1) << line;
        EXPECT_EQ(Get<QComboBox>("cbImage").count(), 0) << line;
        EXPECT_EQ(Get<QLineEdit>("edCharaName").text(), "") << line;
        EXPECT_EQ(Get<QPlainTextEdit>("txtCharaText").toPlainText(), "") << line;
        EXPECT_EQ(Get<QLineEdit>("edCharaCommand").text(), "") << line;
        EXPECT_EQ(scene.ShownDialogue(), "") << line;
        EXPECT_EQ(Get<QLineEdit>("edMapCommand").text().toStdString(), line == 5 ? "" : "bg,100,6000,1500") << line;
    }
    // Undo brings the line before back whole.
    scene.Undo();
    EXPECT_EQ(Get<QComboBox>("cbChara").currentIndex(), 2);
    EXPECT_EQ(Get<QLineEdit>("edCharaCommand").text().toStdString().substr(0, 4), "2,3,");
    EXPECT_TRUE(messages_.empty());
    lines.close();
    std::filesystem::remove(script);
}

TEST_F(ScriptWorkbenchTest, APreviewNotYetDrawnSaysThatF5DrawsIt)
{
    // Black until the first redraw: once a map is chosen, the preview says what draws it.
    auto& preview = Get<QWidget>("imgMain");
    const auto hasWords = [&] {
        const QImage shown = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (qGray(shown.pixel(x, y)) > 128) return true;
        return false;
    };
    EXPECT_FALSE(hasWords());
    Get<QComboBox>("cbMapList").setCurrentIndex(0);
    EXPECT_TRUE(hasWords());
    EXPECT_EQ(window_->Scene().ShownBackground(), "");
    QTest::keyClick(window_->windowHandle(), Qt::Key_F5);
    EXPECT_EQ(window_->Scene().ShownBackground(), window_->Scene().BackgroundCommand());
    EXPECT_TRUE(messages_.empty());
}

// Answers the next message box with `button` once it is open.
void AnswerNextBox(QMessageBox::StandardButton button, int* answered)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button, answered] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->button(button)) return;
        ++*answered;
        poll->deleteLater();
        box->button(button)->click();
    });
    poll->start(20);
}

TEST_F(ScriptWorkbenchTest, ClosingTheEditorEndsTheProgramAfterAskingAboutUnsavedEdits)
{
    const std::string script = ScriptCopy(Game(), "pellomir_workbench_close.txt");
    ScriptWorkbench& workbench = window_->Workbench();
    workbench.ShowScriptLine(script, 12);
    ScriptWindow& lines = *workbench.Window();
    window_->Scene().SetName("Smith");
    lines.ReplaceLineAction()->trigger();
    ASSERT_TRUE(lines.HasUnsavedChanges());
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    auto& portraits = Get<QPushButton>("btnCharaPortraits");
    portraits.click();
    QWidget* browser = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits("pellomir::PortraitWindow")) browser = top;
    ASSERT_NE(browser, nullptr);

    // Closing the script window or the browser alone keeps the editor.
    browser->close();
    EXPECT_TRUE(window_->isVisible());
    portraits.click();
    ASSERT_TRUE(browser->isVisible());

    // Cancel at the question keeps everything open, the edits too.
    int answered = 0;
    AnswerNextBox(QMessageBox::Cancel, &answered);
    EXPECT_FALSE(window_->close());
    EXPECT_EQ(answered, 1);
    EXPECT_TRUE(window_->isVisible() && lines.isVisible() && browser->isVisible());
    EXPECT_TRUE(lines.HasUnsavedChanges());

    // Discard: every window closes, and the program's event loop ends.
    AnswerNextBox(QMessageBox::Discard, &answered);
    QTimer::singleShot(0, window_.get(), [this] { window_->close(); });
    QTimer watchdog;  // the loop would go on
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(3); });
    watchdog.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    watchdog.stop();
    EXPECT_EQ(answered, 2);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_FALSE(lines.isVisible());
    EXPECT_FALSE(browser->isVisible());
    EXPECT_EQ(ReadAll(script), ReadAll(Game() + "script.txt"));
    std::filesystem::remove(script);
}

// At the image list's 12-pixel rows a portrait would be a sliver no face can be told by: the items
// are text alone, and the portrait under the pointer shows at its own size instead.
TEST_F(ScriptWorkbenchTest, TheImageListsItemsAreTextAtTheirFixedHeight)
{
    QComboBox& images = Get<QComboBox>("cbImage");
    QComboBox& characters = Get<QComboBox>("cbChara");
    characters.setCurrentIndex(characters.count() - 1);  // the NPC entry
    ASSERT_GT(images.count(), 10);
    QTest::qWait(200);
    for (int i = 0; i < images.count(); ++i) {
        ASSERT_TRUE(images.itemData(i, Qt::DecorationRole).isNull()) << i;
        for (int role = Qt::UserRole; role < Qt::UserRole + 16; ++role)
            ASSERT_FALSE(images.itemData(i, role).canConvert<QPixmap>()) << i << " role " << role;
    }
    EXPECT_EQ(images.view()->sizeHintForRow(0), 12);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(ScriptWorkbenchTest, AJumpWithAnUnsavedSceneShowsTheEditorsTextNotTheFiles)
{
    const std::string folder = (std::filesystem::temp_directory_path() / "pellomir_workbench_held").string();
    std::filesystem::create_directories(folder);
    const std::string script = folder + "/script.txt";
    std::filesystem::copy_file(Game() + "script.txt", script, std::filesystem::copy_options::overwrite_existing);
    ScriptWorkbench& workbench = window_->Workbench();
    const std::string socket = folder + "/pellomir-test.socket";
    ASSERT_TRUE(workbench.ListenForJumps(socket));
    const auto ask = [&](const ScriptJumpRequest& request) {
        auto answer = std::async(std::launch::async, [&] { return AskRunningWindow(socket, request, 5000); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 8000));
        return answer.get();
    };
    // Line 9 of the file is a dialogue line under bg,100,4800,1920; the editor's text has another.
    const ScriptJumpScene held{"bg,120,2200,900", "1,6,クエンナ,水の底に、光るものが見える。", false};
    const ScriptJumpAnswer answer = ask({script, 9, held});
    EXPECT_EQ(answer.outcome, ScriptJumpOutcome::Done) << answer.message;
    EXPECT_EQ(window_->Scene().BackgroundCommand(), held.background);
    EXPECT_EQ(window_->Scene().DialogueCommand(), held.dialogue);
    ScriptWindow* lines = workbench.Window();
    ASSERT_NE(lines, nullptr);
    EXPECT_NE(lines->statusBar()->currentMessage().indexOf(QStringLiteral("unsaved")), -1)
        << lines->statusBar()->currentMessage().toStdString();
    // Following the editor's cursor, even a saved line's scene comes from the editor's commands.
    const ScriptJumpScene followed{"bg,100,4800,1920", "2,3,ドヴィク,やあ", true, true};
    EXPECT_EQ(ask({script, 9, followed}).outcome, ScriptJumpOutcome::Done);
    EXPECT_EQ(window_->Scene().DialogueCommand(), followed.dialogue);
    // A scene that cannot be shown is said, and changes nothing.
    const ScriptJumpAnswer refused = ask({script, 9, ScriptJumpScene{"bg,7777,1,1", "", false}});
    EXPECT_EQ(refused.outcome, ScriptJumpOutcome::Failed);
    EXPECT_EQ(window_->Scene().DialogueCommand(), followed.dialogue);
    lines->close();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pellomir
