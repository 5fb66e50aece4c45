#include "app/editor/script/ScriptWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>

#include "app/editor/base/ErrorBox.h"
#include "app/scene/ErrorMessage.h"
#include "platform/DocumentFile.h"
#include "platform/Error.h"
#include "platform/FileWatch.h"
#include "platform/Format.h"
#include "platform/Path.h"

namespace pellomir {

namespace messages {
inline constexpr const char* LinePastEnd = "line %lld is past the end of %s (%zu lines)";
inline constexpr const char* NotASceneLine = "Line %lld is neither a background nor a dialogue line";
inline constexpr const char* NoCommandYet = "The editor has no %s command yet: draw the scene first (F5)";
inline constexpr const char* LineFailed = "Line %lld: %s";
inline constexpr const char* ComposeFailed = "Nothing written: composing the editor's commands failed: %s";
inline constexpr const char* SameCommand = "Line %lld already holds the editor's %s command";
inline constexpr const char* JumpWaitsForAnswer =
    "the script window waits for an answer to its question; it shows the line once that is answered";
inline constexpr const char* KeptJumpFailed = "%s, asked for from a text editor, is not shown: %s";
inline constexpr const char* JumpAsksFirst =
    "%s has changes that are not saved: the script window asks about them before it opens %s";
}  // namespace messages

namespace {

std::string_view LeadingBlanks(std::string_view text)
{
    size_t n = 0;
    while (n < text.size() && (text[n] == ' ' || text[n] == '\t')) ++n;
    return text.substr(0, n);
}

std::string WithoutBlanks(std::string text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

QString FileName(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).fileName();
}

// The questions as message boxes and a file dialog.
class BoxQuestions : public ScriptQuestions {
public:
    Answer UnsavedChanges(QWidget* parent, const QString& file) override
    {
        const auto button = QMessageBox::warning(
            parent, QStringLiteral("Pellomir"), QStringLiteral("%1 has changes that are not saved. Save them?").arg(file),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        if (button == QMessageBox::Save) return Answer::Save;
        if (button == QMessageBox::Discard) return Answer::Discard;
        return Answer::Cancel;
    }
    Answer ChangedOnDisk(QWidget* parent, const QString& file) override
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Pellomir"),
                        QStringLiteral("%1 changed on disk, and this window has changes that are not saved.").arg(file),
                        QMessageBox::NoButton, parent);
        QPushButton* disk = box.addButton(QStringLiteral("Load the file from disk"), QMessageBox::DestructiveRole);
        QPushButton* mine = box.addButton(QStringLiteral("Keep my changes"), QMessageBox::RejectRole);
        box.setDefaultButton(mine);
        box.exec();
        return box.clickedButton() == disk ? Answer::TakeDisk : Answer::KeepMine;
    }
    Answer SaveOverChange(QWidget* parent, const QString& file) override
    {
        const auto button = QMessageBox::warning(
            parent, QStringLiteral("Pellomir"),
            QStringLiteral("%1 changed on disk since it was read. Save over the changes made there?").arg(file),
            QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel);
        return button == QMessageBox::Save ? Answer::Overwrite : Answer::Cancel;
    }
    Answer ReplaceReadOnly(QWidget* parent, const QString& file) override
    {
        const auto button = QMessageBox::warning(
            parent, QStringLiteral("Pellomir"), QStringLiteral("%1 is read-only. Replace it all the same?").arg(file),
            QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel);
        return button == QMessageBox::Save ? Answer::Overwrite : Answer::Cancel;
    }
    Answer OfferSaveAs(QWidget* parent, const QString& message) override
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Pellomir"),
                        message + QStringLiteral("\n\nSave the script under another name?"), QMessageBox::Cancel,
                        parent);
        QPushButton* saveAs = box.addButton(QStringLiteral("Save As…"), QMessageBox::AcceptRole);
        box.setDefaultButton(saveAs);
        box.exec();
        return box.clickedButton() == saveAs ? Answer::SaveAs : Answer::Cancel;
    }
    QString FileToOpen(QWidget* parent, const QString& folder) override
    {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Open script"), folder,
                                            QStringLiteral("Scripts (*.txt);;All files (*)"));
    }
    QString FileToSaveAs(QWidget* parent, const QString& path) override
    {
        // The dialog asks before it names a file that exists.
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Save script as"), path,
                                            QStringLiteral("Scripts (*.txt);;All files (*)"));
    }
    void ShowError(QWidget* parent, const QString& message) override { ShowErrorBox(parent, message); }
};

// Rows sized as rows of text alone; a finding's icon, made small enough, fits inside.
class LineRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem text = option;
        initStyleOption(&text, index);
        constexpr int kIconMargins = 4;  // the style's two pixels on either side of an icon
        const int iconWidth =
            text.features & QStyleOptionViewItem::HasDecoration ? text.decorationSize.width() + kIconMargins : 0;
        text.features &= ~QStyleOptionViewItem::HasDecoration;
        text.icon = QIcon();
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &text, QSize(), option.widget);
        size.rwidth() += iconWidth;
        return size;
    }
};

// The whole file, or the reason it cannot be read: never part of it as if it were all.
QByteArray ReadWholeFile(const std::string& path)
{
    return QByteArray::fromStdString(ReadDocumentFile(path));
}

ScriptDocument DocumentOf(const QByteArray& bytes)
{
    return ScriptDocument(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace

void CheckScriptLine(const std::string& path, int64_t line)
{
    const ScriptDocument document = DocumentOf(ReadWholeFile(path));
    if (line > static_cast<int64_t>(document.LineCount()))
        throw Error(Format(messages::LinePastEnd, static_cast<long long>(line), path.c_str(), document.LineCount()));
}

// One change to the script's lines: the edit that makes it, or after it is made the edit that
// undoes it, and the line to show after each.
class ScriptWindow::EditCommand : public QUndoCommand {
public:
    EditCommand(ScriptWindow& window, const QString& text, ScriptDocument::Edit edit, int64_t lineBefore,
                int64_t lineAfter)
        : QUndoCommand(text), window_(window), edit_(std::move(edit)), lineBefore_(lineBefore), lineAfter_(lineAfter)
    {
    }
    void undo() override { edit_ = window_.ApplyEdit(std::move(edit_), lineBefore_); }
    void redo() override { edit_ = window_.ApplyEdit(std::move(edit_), lineAfter_); }

private:
    ScriptWindow& window_;
    ScriptDocument::Edit edit_;
    int64_t lineBefore_;
    int64_t lineAfter_;
};

ScriptWindow::ScriptWindow(ScriptTarget& target, ScriptLinesCheck checker, std::unique_ptr<ScriptQuestions> questions,
                           QWidget* parent)
    : QMainWindow(parent),
      target_(target),
      checker_(std::move(checker)),
      questions_(questions ? std::move(questions) : std::make_unique<BoxQuestions>())
{
    setObjectName(QStringLiteral("ScriptWindow"));
    undo_ = new QUndoStack(this);
    model_ = new ScriptLinesModel(this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("lstScriptLines"));
    list_->setAccessibleName(QStringLiteral("Script lines"));
    list_->setModel(model_);
    // Every row as high as a line of text: a long script lays out at once, and a row whose finding
    // shows an icon is no taller than the others (all rows take the size of the row measured first).
    list_->setUniformItemSizes(true);
    list_->setItemDelegate(new LineRowDelegate(list_));
    const int iconSide = std::max(8, list_->fontMetrics().height() - 4);
    list_->setIconSize(QSize(iconSide, iconSide));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setCentralWidget(list_);
    // A line is chosen when it becomes selected (a click, the arrow keys, a jump). The list's own
    // current row, which it sets on the first row when it takes the focus with none, is no choice:
    // opening a script changes nothing in the editor until a line is chosen.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (!applying_ && !selected.isEmpty()) Guarded([&] { ApplySelectedLine(); });
            });
    connect(undo_, &QUndoStack::cleanChanged, this, [this] { UpdateTitle(); });

    // Watched by the path's bytes: a name that is no valid UTF-8 is followed too.
    watch_ = std::make_unique<FileWatch>();
    if (watch_->Descriptor() >= 0) {
        watchNotifier_ = new QSocketNotifier(watch_->Descriptor(), QSocketNotifier::Read, this);
        connect(watchNotifier_, &QSocketNotifier::activated, this, [this] {
            if (watch_->TakeEvents()) Guarded([&] { FileChangedOnDisk(); });
        });
    }

    BuildMenus();
    statusBar();
    resize(560, 640);
    placeRemembered_ = restoreGeometry(QSettings().value(QStringLiteral("ScriptWindow/geometry")).toByteArray());
    UpdateTitle();
}

ScriptWindow::~ScriptWindow()
{
    // The children outlive this part of the object; none may call back into it meanwhile.
    undo_->disconnect(this);
    if (watchNotifier_) watchNotifier_->disconnect(this);
    list_->selectionModel()->disconnect(this);
}

void ScriptWindow::BuildMenus()
{
    const auto add = [this](QMenu* menu, const QString& text, const QList<QKeySequence>& keys, auto slot) {
        auto* action = new QAction(text, this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, slot] { Guarded([&] { (this->*slot)(); }); });
        menu->addAction(action);
        addAction(action);
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    open_ = add(file, QStringLiteral("Open…"), {QKeySequence::Open}, &ScriptWindow::AskToOpen);
    save_ = add(file, QStringLiteral("Save"), {QKeySequence::Save}, &ScriptWindow::Save);
    saveAs_ = add(file, QStringLiteral("Save As…"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
                  &ScriptWindow::SaveAs);
    reload_ = add(file, QStringLiteral("Reload"), {}, &ScriptWindow::Reload);
    file->addSeparator();
    add(file, QStringLiteral("Close"), {QKeySequence::Close}, &ScriptWindow::close);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    QAction* undo = undo_->createUndoAction(this, QStringLiteral("Undo"));
    undo->setShortcuts({QKeySequence::Undo});
    QAction* redo = undo_->createRedoAction(this, QStringLiteral("Redo"));
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addAction(undo);
    edit->addAction(redo);
    addAction(undo);
    addAction(redo);
    edit->addSeparator();
    replaceLine_ = add(edit, QStringLiteral("Replace line"), {QKeySequence(Qt::CTRL | Qt::Key_R)},
                       &ScriptWindow::ReplaceSelectedLine);
    insertAfter_ = new QAction(QStringLiteral("Insert after"), this);
    insertAfter_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(insertAfter_, &QAction::triggered, this, [this] { Guarded([&] { InsertAfterSelectedLine(false); }); });
    edit->addAction(insertAfter_);
    addAction(insertAfter_);
    insertBackgroundAfter_ = new QAction(QStringLiteral("Insert background after"), this);
    insertBackgroundAfter_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    connect(insertBackgroundAfter_, &QAction::triggered, this, [this] { Guarded([&] { InsertAfterSelectedLine(true); }); });
    edit->addAction(insertBackgroundAfter_);
    addAction(insertBackgroundAfter_);

    // The three writing-back actions as buttons too, named as their actions are.
    QToolBar* bar = addToolBar(QStringLiteral("Script"));
    bar->setObjectName(QStringLiteral("tbScript"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QAction* action : {replaceLine_, insertAfter_, save_}) {
        bar->addAction(action);
        if (QWidget* button = bar->widgetForAction(action)) button->setAccessibleName(action->text());
    }
}

template <typename Action>
void ScriptWindow::Guarded(Action action)
{
    try {
        action();
    } catch (const std::exception& error) {
        const QString message = QString::fromStdString(WithFullStop(MessageOf(error)));
        Ask([&] { questions_->ShowError(this, message); });
    } catch (...) {
        Ask([&] { questions_->ShowError(this, QStringLiteral("Unknown error.")); });
    }
}

template <typename Question>
auto ScriptWindow::Ask(Question question)
{
    // A question's box runs an event loop of its own, where a change on disk or a jump may arrive:
    // they wait until it is answered, so no second question opens over it and nothing changes
    // under it.
    ++asking_;
    struct Done {
        ScriptWindow& window;
        ~Done()
        {
            if (--window.asking_ == 0 && (window.diskCheckDue_ || window.waitingJump_) && !window.takeUpPosted_) {
                window.takeUpPosted_ = true;
                QTimer::singleShot(0, &window, [w = &window] { w->TakeUpWhatWaited(); });
            }
        }
    } done{*this};
    return question();
}

void ScriptWindow::TakeUpWhatWaited()
{
    takeUpPosted_ = false;
    if (asking_) return;  // taken up when that question is answered
    if (diskCheckDue_) {
        diskCheckDue_ = false;
        Guarded([&] { FileChangedOnDisk(); });
    }
    if (asking_ || !waitingJump_) return;
    const Jump jump = *waitingJump_;
    waitingJump_.reset();
    // Its caller has gone long since, and the writer is busy here: what fails now is said in the
    // status line, never in a box.
    try {
        OpenScript(jump.path, jump.line);
    } catch (const std::exception& error) {
        const std::string file = FileName(jump.path).toStdString();
        const std::string asked = jump.line > 0 ? Format("Line %lld of %s", static_cast<long long>(jump.line), file.c_str())
                                                : file;
        ShowStatus(QString::fromStdString(
            Format(messages::KeptJumpFailed, asked.c_str(), WithFullStop(MessageOf(error)).c_str())));
    }
}

bool ScriptWindow::HasUnsavedChanges() const
{
    return !undo_->isClean();
}

int64_t ScriptWindow::SelectedLine() const
{
    const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? 0 : selected.first().row() + 1;
}

bool ScriptWindow::MaybeKeepChanges()
{
    if (!HasUnsavedChanges()) return true;
    switch (Ask([&] { return questions_->UnsavedChanges(this, FileName(path_)); })) {
    case ScriptQuestions::Answer::Save: return Save();
    case ScriptQuestions::Answer::Discard: return true;
    default: return false;
    }
}

bool ScriptWindow::OpenScript(const std::string& path, int64_t line)
{
    return OpenRead(path, ReadWholeFile(path), line);
}

bool ScriptWindow::OpenRead(const std::string& path, const QByteArray& bytes, int64_t line)
{
    // Checked before anything shown changes.
    ScriptDocument document = DocumentOf(bytes);
    const auto checkLine = [&](const ScriptDocument& shown) {
        if (line > static_cast<int64_t>(shown.LineCount()))
            throw Error(Format(messages::LinePastEnd, static_cast<long long>(line), path.c_str(), shown.LineCount()));
    };
    if (path != path_) {
        checkLine(document);
        if (!MaybeKeepChanges()) return false;
        TakeDocument(path, bytes, std::move(document), 0);
    } else if (bytes != readBytes_ && bytes != setAside_) {
        // The script shown changed on disk: followed when nothing here is unsaved, else asked
        // about as any change on disk is.
        bool take = !HasUnsavedChanges();
        if (!take) {
            take = Ask([&] { return questions_->ChangedOnDisk(this, FileName(path_)); })
                   == ScriptQuestions::Answer::TakeDisk;
            if (!take) setAside_ = bytes;
        }
        if (take) {
            checkLine(document);
            TakeDocument(path, bytes, std::move(document), SelectedLine());
        }
    }
    // The same file otherwise: its unsaved edits and their undo steps stay; only the line moves.
    checkLine(document_);
    if (line > 0) GoToLine(line);
    UpdateTitle();
    return true;
}

ScriptJumpAnswer ScriptWindow::JumpTo(const std::string& path, int64_t line)
{
    // The request's form first, whatever the window is doing: one that cannot be shown (no such
    // file, a line past the end of what would be shown) is refused now and never kept.
    const QByteArray bytes = ReadWholeFile(path);
    const bool keepsEdits = path == path_ && HasUnsavedChanges();
    const size_t lines = keepsEdits ? document_.LineCount() : DocumentOf(bytes).LineCount();
    if (line > static_cast<int64_t>(lines))
        throw Error(Format(messages::LinePastEnd, static_cast<long long>(line), path.c_str(), lines));

    if (asking_) {
        KeepJump(path, line);
        return {ScriptJumpOutcome::Kept, messages::JumpWaitsForAnswer};
    }
    if (keepsEdits && bytes != readBytes_ && bytes != setAside_) {
        // The edits stay and the line is shown in them now; the change on disk is asked about
        // once the caller has its answer.
        if (line > 0) GoToLine(line);
        diskCheckDue_ = true;
        PostTakeUp();
        return {ScriptJumpOutcome::Done, {}};
    }
    if (path != path_ && HasUnsavedChanges()) {
        KeepJump(path, line);
        return {ScriptJumpOutcome::Kept, Format(messages::JumpAsksFirst, FileName(path_).toStdString().c_str(),
                                                FileName(path).toStdString().c_str())};
    }
    // Nothing to ask about: the same file unchanged on disk (or changed as was asked about
    // already), or nothing unsaved here.
    OpenRead(path, bytes, line);
    return {ScriptJumpOutcome::Done, {}};
}

void ScriptWindow::KeepJump(const std::string& path, int64_t line)
{
    // Only the latest: the writer has moved on from the lines asked for before it.
    waitingJump_ = Jump{path, line};
    if (!asking_) PostTakeUp();
}

void ScriptWindow::PostTakeUp()
{
    if (takeUpPosted_) return;
    takeUpPosted_ = true;
    QTimer::singleShot(0, this, [this] { TakeUpWhatWaited(); });
}

void ScriptWindow::GoToLine(int64_t line)
{
    if (line < 1 || line > static_cast<int64_t>(document_.LineCount()))
        throw Error(Format(messages::LinePastEnd, static_cast<long long>(line), path_.c_str(), document_.LineCount()));
    const QModelIndex index = model_->index(static_cast<int>(line - 1));
    if (list_->selectionModel()->isSelected(index)) {
        ApplySelectedLine();
    } else {
        list_->setCurrentIndex(index);  // applies through the selection's signal
    }
    list_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void ScriptWindow::AskToOpen()
{
    const QString folder = path_.empty() ? QString() : QFileInfo(QString::fromStdString(path_)).absolutePath();
    const QString chosen = Ask([&] { return questions_->FileToOpen(this, folder); });
    if (!chosen.isEmpty()) OpenScript(chosen.toStdString(), 0);
}

void ScriptWindow::Reload()
{
    if (path_.empty()) return;
    if (HasUnsavedChanges()) {
        const auto answer = Ask([&] { return questions_->UnsavedChanges(this, FileName(path_)); });
        if (answer == ScriptQuestions::Answer::Cancel) return;
        if (answer == ScriptQuestions::Answer::Save && !Save()) return;
    }
    LoadFile(path_, SelectedLine());
}

void ScriptWindow::LoadFile(const std::string& path, int64_t keepLine)
{
    const QByteArray bytes = ReadWholeFile(path);
    TakeDocument(path, bytes, DocumentOf(bytes), keepLine);
}

void ScriptWindow::TakeDocument(const std::string& path, const QByteArray& bytes, ScriptDocument document,
                                int64_t keepLine)
{
    path_ = path;
    readBytes_ = bytes;
    setAside_.clear();
    document_ = std::move(document);
    undo_->clear();
    ShowDocument(keepLine);
    WatchFile();
    UpdateTitle();
}

std::vector<ScriptLineFinding> ScriptWindow::Check(size_t first, size_t count) const
{
    return checker_ ? checker_(document_, first, count) : std::vector<ScriptLineFinding>{};
}

void ScriptWindow::ShowDocument(int64_t selectLine)
{
    // Keeping the line selected is no new choice: the scene stays as it is.
    applying_ = true;
    model_->Reset(document_, Check(0, document_.LineCount()));
    const int64_t count = static_cast<int64_t>(document_.LineCount());
    if (selectLine > count) selectLine = count;
    if (selectLine >= 1) list_->setCurrentIndex(model_->index(static_cast<int>(selectLine - 1)));
    applying_ = false;
    ShowStatus(selectLine >= 1 ? model_->FindingsOf(static_cast<int>(selectLine - 1)) : QString());
}

ScriptDocument::Edit ScriptWindow::ApplyEdit(ScriptDocument::Edit edit, int64_t selectLine)
{
    const ScriptEncoding encoding = document_.Encoding();
    const size_t first = edit.first, removed = edit.removed, inserted = edit.inserted.size();
    ScriptDocument::Edit undo = document_.Apply(std::move(edit));
    if (document_.Encoding() != encoding) {
        // Every line reads otherwise now.
        ShowDocument(selectLine);
        return undo;
    }
    // Only the changed lines are read and checked again.
    applying_ = true;
    model_->ReplaceRows(document_, first, removed, inserted, Check(first, inserted));
    if (selectLine >= 1 && selectLine <= static_cast<int64_t>(document_.LineCount()))
        list_->setCurrentIndex(model_->index(static_cast<int>(selectLine - 1)));
    applying_ = false;
    ShowStatus(selectLine >= 1 ? model_->FindingsOf(static_cast<int>(selectLine - 1)) : QString());
    return undo;
}

void ScriptWindow::ApplySelectedLine()
{
    const int row = static_cast<int>(SelectedLine()) - 1;
    if (row < 0) return;
    std::string background;
    for (int i = row; i >= 0; --i)
        if (model_->KindOf(i) == ScriptLineKind::Background) {
            background = WithoutBlanks(document_.LineText(static_cast<size_t>(i)));
            break;
        }
    const std::string dialogue = model_->KindOf(row) == ScriptLineKind::Dialogue
                                     ? WithoutBlanks(document_.LineText(static_cast<size_t>(row)))
                                     : std::string();
    try {
        target_.ApplyScriptScene(background, dialogue);
    } catch (const std::exception& error) {
        // A line that cannot be applied says why where the person looks (and changed nothing); a
        // scene that was set but could not be drawn says so in the same place.
        ShowStatus(QString::fromStdString(Format(messages::LineFailed, static_cast<long long>(row + 1),
                                                 MessageOf(error).c_str())));
        return;
    }
    ShowStatus(model_->FindingsOf(row));
}

bool ScriptWindow::ComposeCommands()
{
    // The commands as the controls make them now, not as the last F5 left them: a text typed
    // since goes into the script as the writer sees it. When that fails, nothing is written and
    // the status line says why.
    try {
        target_.ComposeCommands();
    } catch (const std::exception& error) {
        ShowStatus(QString::fromStdString(Format(messages::ComposeFailed, MessageOf(error).c_str())));
        return false;
    }
    return true;
}

void ScriptWindow::ReplaceSelectedLine()
{
    const int row = static_cast<int>(SelectedLine()) - 1;
    if (row < 0) return;
    const ScriptLineKind kind = model_->KindOf(row);
    if (kind == ScriptLineKind::Other) {
        ShowStatus(QString::fromStdString(Format(messages::NotASceneLine, static_cast<long long>(row + 1))));
        return;
    }
    if (!ComposeCommands()) return;
    const bool background = kind == ScriptLineKind::Background;
    const std::string command = background ? target_.CurrentBackgroundCommand() : target_.CurrentDialogueCommand();
    if (command.empty()) {
        ShowStatus(QString::fromStdString(Format(messages::NoCommandYet, background ? "background" : "dialogue")));
        return;
    }
    // The line keeps its indentation; the rest is the editor's command.
    ScriptDocument::Edit edit = document_.ReplacementOf(
        static_cast<size_t>(row), std::string(LeadingBlanks(document_.LineText(static_cast<size_t>(row)))) + command);
    // The same bytes again are no change: nothing to save, nothing to undo.
    if (edit.removed == 1 && edit.inserted.size() == 1 && edit.encoding == document_.Encoding()
        && edit.inserted[0].bytes == document_.LineBytes(static_cast<size_t>(row))) {
        ShowStatus(QString::fromStdString(Format(messages::SameCommand, static_cast<long long>(row + 1),
                                                 background ? "background" : "dialogue")));
        return;
    }
    undo_->push(new EditCommand(*this, QStringLiteral("Replace line %1").arg(row + 1), std::move(edit), row + 1, row + 1));
}

void ScriptWindow::InsertAfterSelectedLine(bool background)
{
    if (path_.empty()) return;
    const int row = static_cast<int>(SelectedLine()) - 1;
    if (!ComposeCommands()) return;
    const std::string command = background ? target_.CurrentBackgroundCommand() : target_.CurrentDialogueCommand();
    if (command.empty()) {
        ShowStatus(QString::fromStdString(Format(messages::NoCommandYet, background ? "background" : "dialogue")));
        return;
    }
    const size_t count = document_.LineCount();
    const size_t at = row < 0 ? (count ? count - 1 : 0) : static_cast<size_t>(row);
    ScriptDocument::Edit edit = document_.InsertionAfter(at, command);
    const int64_t inserted = count == 0 ? 1 : static_cast<int64_t>(at) + 2;
    undo_->push(new EditCommand(*this, QStringLiteral("Insert after line %1").arg(at + 1), std::move(edit), row + 1,
                                inserted));
}

bool ScriptWindow::DiskChangedSinceRead() const
{
    try {
        return ReadWholeFile(path_) != readBytes_;
    } catch (const Error&) {
        return false;  // gone from disk: nothing there to overwrite
    }
}

bool ScriptWindow::Save()
{
    if (path_.empty()) return false;
    if (DiskChangedSinceRead()
        && Ask([&] { return questions_->SaveOverChange(this, FileName(path_)); }) != ScriptQuestions::Answer::Overwrite)
        return false;
    return SaveTo(path_);
}

bool ScriptWindow::SaveAs()
{
    if (path_.empty()) return false;
    const QString chosen = Ask([&] { return questions_->FileToSaveAs(this, QString::fromStdString(path_)); });
    return !chosen.isEmpty() && SaveTo(chosen.toStdString());
}

bool ScriptWindow::SaveTo(const std::string& path)
{
    const std::string bytes = document_.Bytes();
    try {
        const bool saved = WriteDocumentFile(path, bytes, [&](const std::string& file) {
            return Ask([&] { return questions_->ReplaceReadOnly(this, FileName(file)); })
                   == ScriptQuestions::Answer::Overwrite;
        });
        if (!saved) return false;
    } catch (const FolderRefusesNewFile& error) {
        // The edits can still go somewhere else.
        const QString message = QString::fromStdString(WithFullStop(MessageOf(error)));
        if (Ask([&] { return questions_->OfferSaveAs(this, message); }) == ScriptQuestions::Answer::SaveAs)
            return SaveAs();
        return false;
    } catch (const std::exception& error) {
        const QString message = QString::fromStdString(WithFullStop(MessageOf(error)));
        Ask([&] { questions_->ShowError(this, message); });
        return false;
    }
    if (path != path_) {
        // Saved under another name: the window shows that file from now on.
        watch_->Clear();
        path_ = path;
    }
    readBytes_ = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    setAside_.clear();
    undo_->setClean();
    WatchFile();
    UpdateTitle();
    ShowStatus(QStringLiteral("Saved %1").arg(FileName(path_)));
    return true;
}

void ScriptWindow::WatchFile()
{
    // The folder too: an editor that saves by renaming a new file over the old one ends the file's
    // watch. For a link, the folder of the file it points at is where that happens.
    const auto folderOf = [](const std::string& file) {
        const std::string folder = ExtractFilePath(file);
        return folder.empty() ? std::string(".") : folder;
    };
    std::vector<std::string> folders = {folderOf(path_)};
    try {
        folders.push_back(folderOf(DocumentFileTarget(path_)));
    } catch (const Error&) {
        // a loop of links: the file's own folder only
    }
    watch_->Watch({path_}, folders);
}

void ScriptWindow::FileChangedOnDisk()
{
    if (path_.empty()) return;
    if (asking_) {
        diskCheckDue_ = true;  // looked at once the open question is answered
        return;
    }
    WatchFile();
    QByteArray bytes;
    try {
        bytes = ReadWholeFile(path_);
    } catch (const Error&) {
        return;  // gone, or half-way through being replaced: the next change tells
    }
    if (bytes == readBytes_ || bytes == setAside_) return;
    if (HasUnsavedChanges()) {
        const auto answer = Ask([&] { return questions_->ChangedOnDisk(this, FileName(path_)); });
        if (answer != ScriptQuestions::Answer::TakeDisk) {
            // Not asked again for the same bytes; saving over them still asks.
            setAside_ = bytes;
            return;
        }
    }
    LoadFile(path_, SelectedLine());
}

void ScriptWindow::UpdateTitle()
{
    setWindowTitle(path_.empty() ? QStringLiteral("Script — Pellomir")
                                 : FileName(path_) + QStringLiteral("[*] — Pellomir"));
    setWindowModified(HasUnsavedChanges());
}

void ScriptWindow::ShowStatus(const QString& message)
{
    statusBar()->showMessage(message);
}

void ScriptWindow::DiscardChanges()
{
    // What the file holds now: a change on disk that the edits kept at bay is what is left once
    // they are thrown away, never the bytes read before it. A file gone from disk leaves the
    // bytes last read or saved.
    QByteArray bytes;
    try {
        bytes = ReadWholeFile(path_);
    } catch (const Error&) {
        bytes = readBytes_;
    }
    TakeDocument(path_, bytes, DocumentOf(bytes), SelectedLine());
}

void ScriptWindow::closeEvent(QCloseEvent* event)
{
    if (HasUnsavedChanges()) {
        const auto answer = Ask([&] { return questions_->UnsavedChanges(this, FileName(path_)); });
        const bool closes = answer == ScriptQuestions::Answer::Discard
                            || (answer == ScriptQuestions::Answer::Save && Save());
        if (!closes) {
            event->ignore();
            return;
        }
        if (HasUnsavedChanges()) DiscardChanges();
    }
    QSettings().setValue(QStringLiteral("ScriptWindow/geometry"), saveGeometry());
    event->accept();
}

}  // namespace pellomir
