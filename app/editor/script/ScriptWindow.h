// The script window beside the editor window: a writer's script line by line with the checker's
// findings, where selecting a line sets the editor's scene as the script has it there, and the
// editor's commands are written back into the script.
//
//   selected line -> background: the last background line at or above it (none: no map)
//                    dialogue:   the line itself when it is a dialogue line (else none)
//
// The window owns its document and its own undo stack; it changes the editor's scene only through
// the ScriptTarget it is given, which checks a line whole before it changes anything. Saving keeps
// every byte of the lines not changed and keeps what the file is (WriteDocumentFile); a change on
// disk is followed, and never silently overwritten; unsaved edits survive a jump and an open of
// the same file, and go only when the person says Discard.
//
// One question at a time: while one is open (a message box or a file dialog, with its own event
// loop), a change on disk and a jump wait, and are taken up once it is answered.
#pragma once

#include <QByteArray>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/script/ScriptLinesModel.h"
#include "app/scene/ScriptDocument.h"
#include "app/scene/ScriptJump.h"

class QAction;
class QSocketNotifier;
class QListView;
class QUndoStack;

namespace pellomir {

class FileWatch;

// What the script window needs of the editor.
class ScriptTarget {
public:
    virtual ~ScriptTarget() = default;
    // Sets the scene to a background command and a dialogue command (either may be empty: no map,
    // no dialogue) as one step, and redraws. Raises, changing nothing, when either cannot be used;
    // raises RedrawFailure ("the scene is set, but drawing it failed: …") when the scene was set
    // and only the drawing failed.
    virtual void ApplyScriptScene(const std::string& background, const std::string& dialogue) = 0;
    // Composes both commands from what the editor's controls hold now and redraws, as F5 does:
    // what is written back is what the writer sees. Raises what failed.
    virtual void ComposeCommands() = 0;
    // The commands the editor shows now.
    virtual std::string CurrentBackgroundCommand() const = 0;
    virtual std::string CurrentDialogueCommand() const = 0;
};

// The checker as the window calls it: the findings on `count` lines from `first` (0-based) of a
// script, as a check of the whole script finds them.
using ScriptLinesCheck =
    std::function<std::vector<ScriptLineFinding>(const ScriptDocument& document, size_t first, size_t count)>;

// How the window asks the person (tests answer for them).
class ScriptQuestions {
public:
    enum class Answer { Save, Discard, Cancel, KeepMine, TakeDisk, Overwrite, SaveAs };
    virtual ~ScriptQuestions() = default;
    // Unsaved changes at close or before another file is opened: Save, Discard or Cancel.
    virtual Answer UnsavedChanges(QWidget* parent, const QString& file) = 0;
    // The file changed on disk while this window has changes: KeepMine or TakeDisk.
    virtual Answer ChangedOnDisk(QWidget* parent, const QString& file) = 0;
    // Saving over a file that changed on disk since it was read: Overwrite or Cancel.
    virtual Answer SaveOverChange(QWidget* parent, const QString& file) = 0;
    // Saving over a file its user may not write (read-only): Overwrite or Cancel.
    virtual Answer ReplaceReadOnly(QWidget* parent, const QString& file) = 0;
    // A save the folder refused, `message` saying why: SaveAs or Cancel.
    virtual Answer OfferSaveAs(QWidget* parent, const QString& message) = 0;
    // The file to open, or empty.
    virtual QString FileToOpen(QWidget* parent, const QString& folder) = 0;
    // The name to save under, starting from `path`, or empty.
    virtual QString FileToSaveAs(QWidget* parent, const QString& path) = 0;
    virtual void ShowError(QWidget* parent, const QString& message) = 0;
};

// Whether `line` of the script at `path` can be shown (0: no line asked for): raises the reader's
// message or "line N is past the end of FILE (M lines)". For `pellomir --script`, before a window.
void CheckScriptLine(const std::string& path, int64_t line);

class ScriptWindow : public QMainWindow {
    Q_OBJECT
public:
    // `questions` may be null: message boxes and a file dialog ask.
    ScriptWindow(ScriptTarget& target, ScriptLinesCheck checker, std::unique_ptr<ScriptQuestions> questions = {},
                 QWidget* parent = nullptr);
    ~ScriptWindow() override;

    // Opens `path` and selects `line` (1-based; 0 keeps the first line). Raises the reader's
    // message or "line N is past the end of FILE (M lines)" with nothing changed. The script shown
    // keeps its unsaved edits when it is the one opened (a change on disk too is asked about);
    // another file asks first what becomes of them. False when the person cancelled.
    bool OpenScript(const std::string& path, int64_t line = 0);
    // OpenScript for a jump from a text editor, which waits for its answer: never asks while the
    // caller waits. Raises as OpenScript for a request that cannot be shown, keeping nothing.
    // Done when the line is shown; Kept, saying why, when it waits for a question (the one the
    // window asks first, once the call has returned, or the one already open): the latest kept
    // request is shown once that is answered, and if it fails then, the status line says so.
    ScriptJumpAnswer JumpTo(const std::string& path, int64_t line);
    // Selects a line of the open script and applies its scene; raises for a line past the end.
    void GoToLine(int64_t line);

    // Whether the window found a place of its own remembered from an earlier run.
    bool PlaceRemembered() const { return placeRemembered_; }
    // Whether the script has changes not yet saved.
    bool HasUnsavedChanges() const;
    const std::string& ScriptPath() const { return path_; }
    const ScriptDocument& Document() const { return document_; }
    // The selected line (1-based), 0 without one.
    int64_t SelectedLine() const;

    // The menu's actions, by what they do (Save, Replace line, ...), for the editor and tests.
    QAction* OpenAction() const { return open_; }
    QAction* SaveAction() const { return save_; }
    QAction* SaveAsAction() const { return saveAs_; }
    QAction* ReplaceLineAction() const { return replaceLine_; }
    QAction* InsertAfterAction() const { return insertAfter_; }
    QAction* InsertBackgroundAfterAction() const { return insertBackgroundAfter_; }
    QUndoStack& UndoStack() const { return *undo_; }

    // Save (Ctrl+S): false when the person cancelled or the write failed (its message shown).
    bool Save();
    // Save As… (Ctrl+Shift+S): the script under a name the person chooses, which the window shows
    // from then on.
    bool SaveAs();
    // Whether a question to the person is open.
    bool Asking() const { return asking_ > 0; }
    void Reload();
    void AskToOpen();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class EditCommand;
    void BuildMenus();
    void LoadFile(const std::string& path, int64_t keepLine);
    bool OpenRead(const std::string& path, const QByteArray& bytes, int64_t line);
    // Shows `document`, read as `bytes` from `path`, with nothing to undo and `keepLine` selected.
    void TakeDocument(const std::string& path, const QByteArray& bytes, ScriptDocument document, int64_t keepLine);
    void ShowDocument(int64_t selectLine);
    void ApplySelectedLine();
    // F5's composing before a line is written; false (said in the status line) when it failed.
    bool ComposeCommands();
    void ReplaceSelectedLine();
    void InsertAfterSelectedLine(bool background);
    ScriptDocument::Edit ApplyEdit(ScriptDocument::Edit edit, int64_t selectLine);
    std::vector<ScriptLineFinding> Check(size_t first, size_t count) const;
    void FileChangedOnDisk();
    void WatchFile();
    bool DiskChangedSinceRead() const;
    void UpdateTitle();
    bool MaybeKeepChanges();
    bool SaveTo(const std::string& path);
    // Throws the edits away: the document as the file on disk holds it now, with nothing to undo.
    void DiscardChanges();
    // Runs `question` as the one open question; what waited for it is taken up afterwards.
    template <typename Question>
    auto Ask(Question question);
    void TakeUpWhatWaited();
    void PostTakeUp();
    void KeepJump(const std::string& path, int64_t line);
    void ShowStatus(const QString& message);
    template <typename Action>
    void Guarded(Action action);

    ScriptTarget& target_;
    ScriptLinesCheck checker_;
    std::unique_ptr<ScriptQuestions> questions_;
    std::string path_;
    ScriptDocument document_;
    QByteArray readBytes_;  // the file as last read or written, to tell a change on disk
    QByteArray setAside_;   // a change on disk the person chose not to load
    ScriptLinesModel* model_ = nullptr;
    QListView* list_ = nullptr;
    QUndoStack* undo_ = nullptr;
    std::unique_ptr<FileWatch> watch_;
    QSocketNotifier* watchNotifier_ = nullptr;
    bool applying_ = false;
    bool placeRemembered_ = false;
    int asking_ = 0;
    bool diskCheckDue_ = false;  // the file changed while a question was open
    bool takeUpPosted_ = false;
    struct Jump {
        std::string path;
        int64_t line = 0;
    };
    std::optional<Jump> waitingJump_;  // the latest jump that came while a question was open
    QAction* open_ = nullptr;
    QAction* save_ = nullptr;
    QAction* saveAs_ = nullptr;
    QAction* reload_ = nullptr;
    QAction* replaceLine_ = nullptr;
    QAction* insertAfter_ = nullptr;
    QAction* insertBackgroundAfter_ = nullptr;
};

}  // namespace pellomir
