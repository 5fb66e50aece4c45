// The script window over a fake editor: which scene a selected line sets, what writing back does to
// the file's bytes, and that nothing a writer typed is lost to a close or a change on disk.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QListView>
#include <QStatusBar>
#include <QTest>
#include <QUndoStack>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "GuiApplication.h"
#include "TempFolder.h"
#include "app/editor/ScriptWindow.h"

namespace pellomir {
namespace {

using testing::TempFolder;

struct FakeEditor : ScriptTarget {
    std::vector<std::pair<std::string, std::string>> applied;
    std::string background = "bg,200,10,20";
    std::string dialogue = "2,5,Guard,\"Hi there\"";
    void ApplyScriptScene(const std::string& bg, const std::string& dlg) override
    {
        if (bg.find("999") != std::string::npos) throw std::runtime_error("map 999 is not listed");
        applied.emplace_back(bg, dlg);
    }
    std::string CurrentBackgroundCommand() const override { return background; }
    std::string CurrentDialogueCommand() const override { return dialogue; }
};

struct FakeQuestions : ScriptQuestions {
    std::vector<std::string>* asked;
    Answer unsaved = Answer::Cancel;
    Answer disk = Answer::KeepMine;
    Answer overwrite = Answer::Cancel;
    std::vector<QString>* errors;
    FakeQuestions(std::vector<std::string>* a, std::vector<QString>* e) : asked(a), errors(e) {}
    Answer UnsavedChanges(QWidget*, const QString&) override { asked->push_back("unsaved"); return unsaved; }
    Answer ChangedOnDisk(QWidget*, const QString&) override { asked->push_back("disk"); return disk; }
    Answer SaveOverChange(QWidget*, const QString&) override { asked->push_back("overwrite"); return overwrite; }
    QString FileToOpen(QWidget*, const QString&) override { return {}; }
    void ShowError(QWidget*, const QString& message) override { errors->push_back(message); }
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class ScriptWindowTest : public ::testing::Test {
protected:
    void SetUp() override { testing::EnsureGuiApplication(); }
    ScriptWindow& Open(const std::string& bytes)
    {
        WriteAll(path_, bytes);
        auto questions = std::make_unique<FakeQuestions>(&asked_, &errors_);
        questions_ = questions.get();
        window_ = std::make_unique<ScriptWindow>(editor_, nullptr, std::move(questions));
        window_->OpenScript(path_);
        return *window_;
    }
    QListView& List() { return *window_->findChild<QListView*>(); }
    void Select(int line) { List().setCurrentIndex(List().model()->index(line - 1, 0)); }

    TempFolder folder_{"script_window"};
    std::string path_ = folder_.Path() + "script.txt";
    FakeEditor editor_;
    std::vector<std::string> asked_;
    std::vector<QString> errors_;
    FakeQuestions* questions_ = nullptr;
    std::unique_ptr<ScriptWindow> window_;
};

TEST_F(ScriptWindowTest, ASelectedLineSetsTheSceneTheScriptHasThere)
{
    Open("1,0,Pia,Before any background\r\n"
         "  bg,100,4800,1920\r\n"
         "prose\r\n"
         "2,5,Guard,Hi\r\n"
         "bg,999,1,1\r\n"
         "3,1,X,Y\r\n");
    struct Case {
        int line;
        std::string background;
        std::string dialogue;
    };
    const Case cases[] = {
        {1, "", "1,0,Pia,Before any background"},
        {2, "bg,100,4800,1920", ""},
        {3, "bg,100,4800,1920", ""},
        {4, "bg,100,4800,1920", "2,5,Guard,Hi"},
    };
    for (const Case& c : cases) {
        editor_.applied.clear();
        window_->GoToLine(c.line);
        ASSERT_EQ(editor_.applied.size(), 1u) << c.line;
        EXPECT_EQ(editor_.applied[0].first, c.background) << c.line;
        EXPECT_EQ(editor_.applied[0].second, c.dialogue) << c.line;
    }
    // A line whose scene cannot be used says so in the status line and changes nothing.
    editor_.applied.clear();
    Select(6);
    EXPECT_TRUE(editor_.applied.empty());
    EXPECT_EQ(window_->statusBar()->currentMessage(), "Line 6: map 999 is not listed");

    // Every row is read out as its number, a colon and its text.
    EXPECT_EQ(List().accessibleName(), "Script lines");
    EXPECT_EQ(List().model()->index(1, 0).data().toString(), "2:   bg,100,4800,1920");
    EXPECT_EQ(window_->SelectedLine(), 6);
    EXPECT_THROW(window_->GoToLine(7), std::exception);
}

// Each character as a UTF-16LE code unit.
std::string Utf16Le(std::u16string_view text)
{
    std::string bytes;
    for (const char16_t unit : text) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    return bytes;
}

TEST_F(ScriptWindowTest, WritingBackChangesThatLineOnlyAndUndoes)
{
    struct Case {
        const char* name;
        std::string file;
        int line;
        std::string expected;
    };
    const Case cases[] = {
        {"Shift-JIS CR LF", "bg,100,1,2\r\n\x83\x65\x83\x58\r\n2,5,\x95\xBA,\x82\xA0\r\n", 3,
         "bg,100,1,2\r\n\x83\x65\x83\x58\r\n2,5,Guard,\"Hi there\"\r\n"},
        {"UTF-8 LF with a byte-order mark", "\xEF\xBB\xBF\t1,0,\xE5\x85\xB5,\xE3\x81\x82\nbg,1,2,3\n", 1,
         "\xEF\xBB\xBF\t2,5,Guard,\"Hi there\"\nbg,1,2,3\n"},
        {"UTF-16LE CR LF with a byte-order mark", Utf16Le(u"\uFEFF; \u5834\r\n 9,1,\u5175,\u3042\r\n"), 2,
         Utf16Le(u"\uFEFF; \u5834\r\n 2,5,Guard,\"Hi there\"\r\n")},
    };
    for (const Case& c : cases) {
        ScriptWindow& window = Open(c.file);
        Select(c.line);
        window.ReplaceLineAction()->trigger();
        EXPECT_TRUE(window.HasUnsavedChanges()) << c.name;
        EXPECT_EQ(ReadAll(path_), c.file) << c.name;  // nothing written before Save
        window.SaveAction()->trigger();
        EXPECT_EQ(ReadAll(path_), c.expected) << c.name;
        EXPECT_FALSE(window.HasUnsavedChanges()) << c.name;
        window.UndoStack().undo();
        EXPECT_EQ(window.Document().Bytes(), c.file) << c.name;
        window.UndoStack().redo();
        EXPECT_EQ(window.Document().Bytes(), c.expected) << c.name;
    }

    ScriptWindow& window = Open("bg,1,2,3\r\n2,5,A,B");
    Select(1);
    window.InsertAfterAction()->trigger();
    window.InsertBackgroundAfterAction()->trigger();
    EXPECT_EQ(window.Document().Bytes(), "bg,1,2,3\r\n2,5,Guard,\"Hi there\"\r\nbg,200,10,20\r\n2,5,A,B");
    EXPECT_EQ(window.SelectedLine(), 3);

    // A text the script's encoding cannot hold is refused, naming it, and nothing changes.
    editor_.dialogue = "2,5,A,\xF0\x9F\x98\x80";
    Select(2);
    window.ReplaceLineAction()->trigger();
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0].toStdString(), "the script is Shift-JIS, which cannot hold the character \xF0\x9F\x98\x80 (U+1F600)");
    EXPECT_EQ(window.UndoStack().count(), 2);
}

TEST_F(ScriptWindowTest, NothingTypedIsLostToACloseOrAChangeOnDisk)
{
    ScriptWindow& window = Open("bg,1,2,3\n2,5,A,B\n");
    window.show();
    Select(2);

    // Changed on disk with nothing unsaved here: followed at once, the line kept.
    WriteAll(path_, "bg,1,2,3\n2,5,A,C\nmore\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Document().LineCount() == 3; }, 5000));
    EXPECT_EQ(window.SelectedLine(), 2);
    EXPECT_TRUE(asked_.empty());

    // With changes here, the window asks, and keeping them leaves the list as it is.
    window.ReplaceLineAction()->trigger();
    WriteAll(path_, "changed elsewhere\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked_.empty(); }, 5000));
    EXPECT_EQ(asked_, std::vector<std::string>{"disk"});
    EXPECT_EQ(window.Document().LineText(1), "2,5,Guard,\"Hi there\"");

    // Saving over a change made on disk since asks first; cancelling writes nothing.
    asked_.clear();
    questions_->overwrite = ScriptQuestions::Answer::Cancel;
    EXPECT_FALSE(window.Save());
    EXPECT_EQ(asked_, std::vector<std::string>{"overwrite"});
    EXPECT_EQ(ReadAll(path_), "changed elsewhere\n");

    // Closing with unsaved changes asks; Cancel keeps the window and its changes.
    asked_.clear();
    questions_->unsaved = ScriptQuestions::Answer::Cancel;
    EXPECT_FALSE(window.close());
    EXPECT_EQ(asked_, std::vector<std::string>{"unsaved"});
    EXPECT_TRUE(window.HasUnsavedChanges());
    questions_->unsaved = ScriptQuestions::Answer::Discard;
    EXPECT_TRUE(window.close());
}

}  // namespace
}  // namespace pellomir
