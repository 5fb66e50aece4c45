// The script window over a fake editor: which scene a selected line sets, what writing back does to
// the file's bytes, and that nothing a writer typed is lost to a close or a change on disk.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QListView>
#include <QStatusBar>
#include <QTest>
#include <QUndoStack>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

#include "GuiApplication.h"
#include "TempFolder.h"
#include "Unprivileged.h"
#include "app/editor/script/ScriptWindow.h"

namespace pellomir {
namespace {

using testing::TempFolder;

struct FakeEditor : ScriptTarget {
    std::vector<std::pair<std::string, std::string>> applied;
    std::string background = "bg,200,10,20";
    std::string dialogue = "2,5,Guard,\"Hi there\"";
    // What the controls hold and F5 would make of them, when it differs from the commands shown.
    std::optional<std::string> typedDialogue;
    std::string composeFailure;
    int composed = 0;
    void ApplyScriptScene(const std::string& bg, const std::string& dlg) override
    {
        if (bg.find("999") != std::string::npos) throw std::runtime_error("map 999 is not listed");
        applied.emplace_back(bg, dlg);
    }
    void ComposeCommands() override
    {
        ++composed;
        if (!composeFailure.empty()) throw std::runtime_error(composeFailure);
        if (typedDialogue) dialogue = *typedDialogue;
    }
    std::string CurrentBackgroundCommand() const override { return background; }
    std::string CurrentDialogueCommand() const override { return dialogue; }
};

struct FakeQuestions : ScriptQuestions {
    std::vector<std::string>* asked;
    Answer unsaved = Answer::Cancel;
    Answer disk = Answer::KeepMine;
    Answer overwrite = Answer::Cancel;
    Answer readOnly = Answer::Cancel;
    Answer saveAs = Answer::Cancel;
    QString saveAsName;
    // Runs while a question is open, as an event that arrives in its box's event loop would.
    std::function<void()> whileAsking;
    std::vector<QString>* errors;
    FakeQuestions(std::vector<std::string>* a, std::vector<QString>* e) : asked(a), errors(e) {}
    Answer Asked(const char* what, Answer answer)
    {
        asked->push_back(what);
        if (whileAsking) std::exchange(whileAsking, nullptr)();
        return answer;
    }
    Answer UnsavedChanges(QWidget*, const QString&) override { return Asked("unsaved", unsaved); }
    Answer ChangedOnDisk(QWidget*, const QString&) override { return Asked("disk", disk); }
    Answer SaveOverChange(QWidget*, const QString&) override { return Asked("overwrite", overwrite); }
    Answer ReplaceReadOnly(QWidget*, const QString&) override { return Asked("read-only", readOnly); }
    Answer OfferSaveAs(QWidget*, const QString& message) override
    {
        errors->push_back(message);
        return Asked("save as?", saveAs);
    }
    QString FileToOpen(QWidget*, const QString&) override { return {}; }
    QString FileToSaveAs(QWidget*, const QString&) override
    {
        Asked("save as", Answer::Cancel);
        return saveAsName;
    }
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

// A name that is no valid UTF-8 is followed as any other: a change made in place is seen.
TEST_F(ScriptWindowTest, AChangeOnDiskIsSeenWhateverTheFilesName)
{
    path_ = folder_.Path() + "\x91\xe4\x96\x7b script\xff.txt";  // Shift-JIS bytes, as an old archive leaves them
    ScriptWindow& window = Open("bg,1,2,3\n");
    window.show();
    {
        std::ofstream inPlace(path_, std::ios::binary | std::ios::app);
        inPlace << "2,5,A,B\n";
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.Document().LineCount() == 2; }, 5000));
    EXPECT_TRUE(asked_.empty());
}

// Only a regular file is read as a script, at once whatever the path names: a FIFO no writer
// will open, a device without end. The window and the jump's check say so and read nothing.
TEST_F(ScriptWindowTest, WhatIsNoRegularFileIsRefusedAtOnce)
{
    ScriptWindow& window = Open("bg,1,2,3\n");
    const std::string fifo = folder_.Path() + "fifo.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        std::string opened, checked;
        try {
            window.OpenScript(path, 1);
        } catch (const std::exception& error) {
            opened = error.what();
        }
        try {
            CheckScriptLine(path, 1);
        } catch (const std::exception& error) {
            checked = error.what();
        }
        EXPECT_EQ(opened, path + " is not a regular file");
        EXPECT_EQ(checked, path + " is not a regular file");
    }
    EXPECT_EQ(window.Document().LineCount(), 1u);
}

TEST_F(ScriptWindowTest, OpeningTheScriptShownAgainKeepsItsEditsAndMovesToTheLine)
{
    ScriptWindow& window = Open("bg,1,2,3\n2,5,A,B\n2,5,C,D\n");
    window.show();
    Select(2);
    window.ReplaceLineAction()->trigger();
    const std::string edited = window.Document().Bytes();

    // A jump from a text editor, then Ctrl+O of the same file: the edit and its undo step stay.
    EXPECT_EQ(window.JumpTo(path_, 3).outcome, ScriptJumpOutcome::Done);
    EXPECT_EQ(window.SelectedLine(), 3);
    EXPECT_TRUE(window.OpenScript(path_, 1));
    EXPECT_EQ(window.SelectedLine(), 1);
    EXPECT_EQ(window.Document().Bytes(), edited);
    EXPECT_TRUE(window.HasUnsavedChanges());
    EXPECT_EQ(window.UndoStack().count(), 1);
    EXPECT_TRUE(asked_.empty());
    EXPECT_THROW(window.JumpTo(path_, 4), std::exception);  // past the end of what is shown
    ASSERT_TRUE(window.Save());
    EXPECT_EQ(ReadAll(path_), edited);

    // Changed on disk as well: asked once, as for any change on disk, and keeping the edits
    // keeps them.
    window.ReplaceLineAction()->trigger();
    window.UndoStack().undo();
    window.UndoStack().redo();
    const std::string mine = window.Document().Bytes();
    QTest::qWait(50);
    WriteAll(path_, "on disk\nline 2\nline 3\n");
    EXPECT_TRUE(window.OpenScript(path_, 2));
    EXPECT_EQ(asked_, std::vector<std::string>{"disk"});
    EXPECT_EQ(window.Document().Bytes(), mine);
    EXPECT_EQ(window.SelectedLine(), 2);
    // Taking the disk's instead follows it, on the line asked for.
    WriteAll(path_, "on disk again\nline 2\nline 3\n");
    questions_->disk = ScriptQuestions::Answer::TakeDisk;
    EXPECT_TRUE(window.OpenScript(path_, 3));
    EXPECT_EQ(window.Document().Bytes(), "on disk again\nline 2\nline 3\n");
    EXPECT_EQ(window.SelectedLine(), 3);
    EXPECT_FALSE(window.HasUnsavedChanges());
}

TEST_F(ScriptWindowTest, AJumpIsAnsweredAtOnceAndNeverOpensASecondQuestion)
{
    ScriptWindow& window = Open("bg,1,2,3\n2,5,A,B\n2,5,C,D\n");
    window.show();
    Select(2);
    window.ReplaceLineAction()->trigger();
    const std::string mine = window.Document().Bytes();

    // Kept over a change on disk (the question answered with Escape), then a jump: answered at once,
    // no question, the edits kept.
    WriteAll(path_, "elsewhere 1\nelsewhere 2\nelsewhere 3\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked_.empty(); }, 5000));
    ASSERT_EQ(asked_, std::vector<std::string>{"disk"});
    EXPECT_EQ(window.JumpTo(path_, 3).outcome, ScriptJumpOutcome::Done);
    EXPECT_EQ(window.SelectedLine(), 3);
    QTest::qWait(100);
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_EQ(window.Document().Bytes(), mine);

    // Changed on disk again: the jump still answers at once, and the question comes after it.
    asked_.clear();
    ScriptJumpAnswer jumpAnswer;
    questions_->whileAsking = [&] {
        // A second jump while that question is open: not asked again, kept, said why, taken up
        // after.
        jumpAnswer = window.JumpTo(path_, 1);
    };
    WriteAll(path_, "elsewhere again\nx\ny\n");
    EXPECT_EQ(window.JumpTo(path_, 2).outcome, ScriptJumpOutcome::Done);
    EXPECT_EQ(window.SelectedLine(), 2);
    EXPECT_TRUE(asked_.empty());  // not while the caller waits
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked_.empty(); }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(asked_, std::vector<std::string>{"disk"});
    EXPECT_EQ(jumpAnswer.outcome, ScriptJumpOutcome::Kept);
    EXPECT_EQ(jumpAnswer.message,
              "the script window waits for an answer to its question; it shows the line once that is answered");
    EXPECT_EQ(window.Document().Bytes(), mine);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.SelectedLine() == 1; }, 5000));
    EXPECT_EQ(asked_.size(), 1u);

    // Another file while this one has unsaved edits: the caller hears that the window asks first,
    // and the file opens on its line once the person said Discard.
    asked_.clear();
    const std::string other = folder_.Path() + "other.txt";
    WriteAll(other, "a\nb\nc\nd\n");
    questions_->unsaved = ScriptQuestions::Answer::Discard;
    const ScriptJumpAnswer asksFirst = window.JumpTo(other, 4);
    EXPECT_EQ(asksFirst.outcome, ScriptJumpOutcome::Kept);
    EXPECT_EQ(asksFirst.message,
              "script.txt has changes that are not saved: the script window asks about them before it opens other.txt");
    EXPECT_EQ(window.ScriptPath(), path_);
    EXPECT_EQ(window.JumpTo(other, 4).outcome, ScriptJumpOutcome::Kept);  // a second jump: still one question
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.ScriptPath() == other; }, 5000));
    EXPECT_EQ(asked_, std::vector<std::string>{"unsaved"});
    EXPECT_EQ(window.SelectedLine(), 4);
}

TEST_F(ScriptWindowTest, ReplaceAndInsertWriteWhatTheControlsHoldNow)
{
    ScriptWindow& window = Open("bg,1,2,3\n2,5,A,B\n");
    Select(2);
    // Typed in the editor, not drawn: the command shown is still the line's own.
    editor_.dialogue = "2,5,A,B";
    editor_.typedDialogue = "2,5,A,Typed";
    window.ReplaceLineAction()->trigger();
    EXPECT_EQ(editor_.composed, 1);
    EXPECT_EQ(window.Document().LineText(1), "2,5,A,Typed");
    editor_.typedDialogue = "2,5,A,Next";
    window.InsertAfterAction()->trigger();
    EXPECT_EQ(editor_.composed, 2);
    EXPECT_EQ(window.Document().Bytes(), "bg,1,2,3\n2,5,A,Typed\n2,5,A,Next\n");

    // A Replace that changes no byte is no change: nothing to save, nothing to undo.
    ASSERT_TRUE(window.Save());
    Select(3);
    window.ReplaceLineAction()->trigger();
    EXPECT_FALSE(window.HasUnsavedChanges());
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_EQ(window.UndoStack().count(), 2);
    EXPECT_EQ(window.statusBar()->currentMessage(), "Line 3 already holds the editor's dialogue command");

    // Composing fails: nothing is written, and the status line says why.
    editor_.composeFailure = "0012.dtx.zip is damaged";
    editor_.typedDialogue = "2,5,A,Lost";
    for (QAction* action : {window.ReplaceLineAction(), window.InsertAfterAction(), window.InsertBackgroundAfterAction()}) {
        action->trigger();
        EXPECT_EQ(window.Document().Bytes(), "bg,1,2,3\n2,5,A,Typed\n2,5,A,Next\n") << action->text().toStdString();
        EXPECT_EQ(window.statusBar()->currentMessage(),
                  "Nothing written: composing the editor's commands failed: 0012.dtx.zip is damaged");
    }
    EXPECT_FALSE(window.HasUnsavedChanges());
    EXPECT_TRUE(errors_.empty());
}

TEST_F(ScriptWindowTest, OpeningAScriptChoosesNoLineUntilThePersonDoes)
{
    ScriptWindow& window = Open("; a heading\nbg,1,2,3\n2,5,A,B\n");
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The list takes the focus with no line chosen: the editor's scene stays as the writer had it.
    List().setFocus();
    QTest::qWait(20);
    EXPECT_TRUE(editor_.applied.empty());
    EXPECT_EQ(window.SelectedLine(), 0);
    // Nothing chosen, nothing replaced.
    window.ReplaceLineAction()->trigger();
    EXPECT_FALSE(window.HasUnsavedChanges());
    // A click chooses, the first line too.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, List().visualRect(List().model()->index(0, 0)).center());
    EXPECT_EQ(window.SelectedLine(), 1);
    ASSERT_EQ(editor_.applied.size(), 1u);
    QTest::keyClick(&List(), Qt::Key_Down);
    EXPECT_EQ(window.SelectedLine(), 2);
    EXPECT_EQ(editor_.applied.size(), 2u);
}

TEST_F(ScriptWindowTest, AJumpIsRefusedAtOnceOrKeptButNeverComesBackAsABox)
{
    ScriptWindow& window = Open("bg,1,2,3\n2,5,A,B\n2,5,C,D\n");
    window.show();
    Select(1);
    window.ReplaceLineAction()->trigger();
    const std::string other = folder_.Path() + "other.txt";
    WriteAll(other, "a\nb\n");

    // While a question is open: requests of a wrong form are refused with their reason, sound
    // ones are kept, the latest only.
    std::vector<std::string> refused;
    std::vector<ScriptJumpAnswer> kept;
    questions_->unsaved = ScriptQuestions::Answer::Cancel;
    questions_->whileAsking = [&] {
        for (const auto& [path, line] : {std::pair<std::string, int64_t>{folder_.Path() + "nonexist.txt", 1},
                                         {folder_.Path() + "script.txt:abc", 0},
                                         {path_, 4}}) {
            try {
                window.JumpTo(path, line);
                refused.push_back("kept");
            } catch (const std::exception& error) {
                refused.push_back(error.what());
            }
        }
        kept.push_back(window.JumpTo(path_, 2));
        kept.push_back(window.JumpTo(path_, 3));
    };
    window.Reload();  // asks about the unsaved edit
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_NE(refused[0].find("nonexist.txt"), std::string::npos) << refused[0];
    EXPECT_NE(refused[1].find("script.txt:abc"), std::string::npos) << refused[1];
    EXPECT_EQ(refused[2], "line 4 is past the end of " + path_ + " (3 lines)");
    ASSERT_EQ(kept.size(), 2u);
    for (const ScriptJumpAnswer& answer : kept) {
        EXPECT_EQ(answer.outcome, ScriptJumpOutcome::Kept);
        EXPECT_EQ(answer.message,
                  "the script window waits for an answer to its question; it shows the line once that is answered");
    }
    // Once answered, the latest kept request is shown, and the refused ones never come back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.SelectedLine() == 3; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(window.SelectedLine(), 3);
    EXPECT_EQ(asked_, std::vector<std::string>{"unsaved"});
    EXPECT_TRUE(errors_.empty());

    // A kept request that fails once it is carried out is said in the status line, not in a box.
    asked_.clear();
    questions_->whileAsking = [&] {
        kept.push_back(window.JumpTo(other, 2));
        std::filesystem::remove(other);
    };
    window.Reload();
    EXPECT_EQ(kept.back().outcome, ScriptJumpOutcome::Kept);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.statusBar()->currentMessage().startsWith(QStringLiteral("Line 2 of other.txt")); }, 5000))
        << window.statusBar()->currentMessage().toStdString();
    EXPECT_EQ(window.ScriptPath(), path_);
    EXPECT_TRUE(window.HasUnsavedChanges());
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(asked_, std::vector<std::string>{"unsaved"});
}

TEST_F(ScriptWindowTest, DiscardAfterAChangeOnDiskWasKeptAtBayShowsTheDisksFile)
{
    ScriptWindow& window = Open("bg,1,2,3\n2,5,A,B\n");
    window.show();
    Select(2);
    window.ReplaceLineAction()->trigger();
    // Another program changes the file; the writer keeps the edits, then declines to save over it.
    WriteAll(path_, "bg,1,2,3\n2,5,A,On disk\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked_.empty(); }, 5000));
    questions_->overwrite = ScriptQuestions::Answer::Cancel;
    EXPECT_FALSE(window.Save());
    // Discard at close: what is left is the file as it is on disk now.
    questions_->unsaved = ScriptQuestions::Answer::Discard;
    ASSERT_TRUE(window.close());
    EXPECT_EQ(window.Document().Bytes(), "bg,1,2,3\n2,5,A,On disk\n");
    EXPECT_EQ(window.Document().LineText(1), "2,5,A,On disk");
    EXPECT_TRUE(window.OpenScript(path_, 2));
    EXPECT_EQ(window.Document().Bytes(), "bg,1,2,3\n2,5,A,On disk\n");
    EXPECT_FALSE(window.HasUnsavedChanges());
    EXPECT_EQ(asked_, (std::vector<std::string>{"disk", "overwrite", "unsaved"}));
}

TEST_F(ScriptWindowTest, DiscardOnCloseThrowsTheEditsAway)
{
    ScriptWindow& window = Open("bg,1,2,3\n2,5,A,B\n");
    window.show();
    Select(2);
    window.ReplaceLineAction()->trigger();
    questions_->unsaved = ScriptQuestions::Answer::Discard;
    ASSERT_TRUE(window.close());
    EXPECT_FALSE(window.HasUnsavedChanges());
    EXPECT_EQ(window.Document().Bytes(), "bg,1,2,3\n2,5,A,B\n");
    EXPECT_EQ(window.UndoStack().count(), 0);
    // Opened again after a change on disk: the disk's bytes, nothing asked.
    WriteAll(path_, "bg,1,2,3\n2,5,A,Z\n");
    EXPECT_TRUE(window.OpenScript(path_, 2));
    EXPECT_EQ(window.Document().Bytes(), "bg,1,2,3\n2,5,A,Z\n");
    EXPECT_EQ(asked_, std::vector<std::string>{"unsaved"});
    window.SaveAction()->trigger();
    EXPECT_EQ(ReadAll(path_), "bg,1,2,3\n2,5,A,Z\n");
}

TEST_F(ScriptWindowTest, SaveAsAndASaveThroughALink)
{
    namespace fs = std::filesystem;
    const std::string repo = folder_.Path() + "repo/";
    fs::create_directories(repo);
    WriteAll(repo + "script.txt", "bg,1,2,3\n2,5,A,B\n");
    fs::create_symlink("repo/script.txt", path_);
    Open(ReadAll(path_));
    ScriptWindow& window = *window_;
    Select(2);
    window.ReplaceLineAction()->trigger();
    ASSERT_TRUE(window.Save());
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(ReadAll(repo + "script.txt"), "bg,1,2,3\n2,5,Guard,\"Hi there\"\n");

    // Save As… (Ctrl+Shift+S) writes the chosen file, which the window shows from then on.
    EXPECT_EQ(window.SaveAsAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    window.InsertAfterAction()->trigger();
    const std::string copy = folder_.Path() + "copy.txt";
    questions_->saveAsName = QString::fromStdString(copy);
    window.SaveAsAction()->trigger();
    EXPECT_EQ(ReadAll(copy), "bg,1,2,3\n2,5,Guard,\"Hi there\"\n2,5,Guard,\"Hi there\"\n");
    EXPECT_EQ(ReadAll(repo + "script.txt"), "bg,1,2,3\n2,5,Guard,\"Hi there\"\n");
    EXPECT_EQ(window.ScriptPath(), copy);
    EXPECT_FALSE(window.HasUnsavedChanges());
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("copy.txt")));
    EXPECT_TRUE(errors_.empty());
}

// As a user bound by permissions (root is not): a read-only script asks before it is replaced, and a
// folder that takes no new file says why and offers Save As.
TEST_F(ScriptWindowTest, ASaveTheFileSystemRefusesAsksOrOffersSaveAs)
{
    const auto user = testing::FindUnprivilegedUser();
    if (!user) GTEST_SKIP() << "no unprivileged user to run the permission cases as";
    const std::string shared = folder_.Path() + "shared/";
    std::filesystem::create_directories(shared);
    const std::string script = shared + "script.txt";
    WriteAll(script, "bg,1,2,3\n2,5,A,B\n");
    const std::string elsewhere = folder_.Path() + "mine/";
    std::filesystem::create_directories(elsewhere);
    for (const std::string& path : {folder_.Path(), shared, elsewhere, script}) {
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(path.c_str(), user->uid, user->gid), 0) << path;
        }
        ASSERT_EQ(::chmod(path.c_str(), path == script ? 0444 : 0755), 0) << path;
    }
    const std::string result = testing::RunAsUser(*user, [&] {
        std::string wrong;
        auto questions = std::make_unique<FakeQuestions>(&asked_, &errors_);
        questions_ = questions.get();
        window_ = std::make_unique<ScriptWindow>(editor_, nullptr, std::move(questions));
        window_->OpenScript(script);
        Select(2);
        window_->ReplaceLineAction()->trigger();
        // Read-only: asked; Cancel writes nothing, Save replaces it.
        if (window_->Save() || ReadAll(script) != "bg,1,2,3\n2,5,A,B\n") wrong += "saved over a read-only file unasked; ";
        questions_->readOnly = ScriptQuestions::Answer::Overwrite;
        if (!window_->Save() || ReadAll(script) != "bg,1,2,3\n2,5,Guard,\"Hi there\"\n") wrong += "not replaced; ";
        // The folder refuses: said, and Save As… puts the script elsewhere.
        ::chmod(shared.c_str(), 0555);
        window_->InsertAfterAction()->trigger();
        questions_->saveAs = ScriptQuestions::Answer::SaveAs;
        questions_->saveAsName = QString::fromStdString(elsewhere + "script.txt");
        if (!window_->Save()) wrong += "Save As not taken; ";
        ::chmod(shared.c_str(), 0755);
        if (window_->ScriptPath() != elsewhere + "script.txt") wrong += "the window shows " + window_->ScriptPath() + "; ";
        std::string asked;
        for (const std::string& question : asked_) asked += question + ";";
        if (asked != "read-only;read-only;save as?;save as;") wrong += "asked " + asked + " ";
        if (errors_.size() != 1
            || errors_[0].toStdString()
                   != "cannot write " + script + ": its folder " + shared + " does not allow new files (Permission denied)")
            wrong += "said " + (errors_.empty() ? std::string("nothing") : errors_[0].toStdString());
        window_->UndoStack().clear();
        window_.reset();
        return wrong;
    });
    if (result.rfind("skip: ", 0) == 0) GTEST_SKIP() << result;
    EXPECT_EQ(result, "");
    EXPECT_EQ(ReadAll(elsewhere + "script.txt"),
              "bg,1,2,3\n2,5,Guard,\"Hi there\"\n2,5,Guard,\"Hi there\"\n");
    struct stat info {};
    ASSERT_EQ(::stat(script.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
}

}  // namespace
}  // namespace pellomir
