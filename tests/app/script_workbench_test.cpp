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
#include <QPixmap>
#include <QStyleOptionViewItem>
#include <QStatusBar>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "SampleGameSuite.h"
#include "app/editor/EditorScene.h"
#include "app/editor/ImageListThumbnails.h"
#include "app/editor/ScriptWorkbench.h"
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

    EXPECT_EQ(workbench.JumpToScriptLine(script, 12), "");
    EXPECT_FALSE(window_->isMinimized());
    EXPECT_TRUE(window_->isMaximized());  // back as it was
    EXPECT_FALSE(lines.isMinimized());
    EXPECT_TRUE(lines.isVisible());
    EXPECT_EQ(lines.SelectedLine(), 12);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &lines; }, 5000));
    EXPECT_EQ(workbench.JumpToScriptLine(script, 100000).substr(0, 11), "line 100000");
    lines.close();
    std::filesystem::remove(script);
}

TEST_F(ScriptWorkbenchTest, TheImageListsItemsGetTheirPortraitsWithoutChangingTheList)
{
    QComboBox& images = Get<QComboBox>("cbImage");
    QComboBox& characters = Get<QComboBox>("cbChara");
    characters.setCurrentIndex(characters.count() - 1);  // the NPC entry
    ASSERT_GT(images.count(), 10);
    const QString firstText = images.itemText(0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !images.itemData(images.count() - 1, ImageListThumbnails::ThumbnailRole).isNull(); }, 20000));
    EXPECT_FALSE(images.itemData(0, ImageListThumbnails::ThumbnailRole).value<QPixmap>().isNull());
    EXPECT_EQ(images.itemText(0), firstText);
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
