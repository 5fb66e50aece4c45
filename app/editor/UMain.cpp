#include "app/editor/UMain.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWindow>

#include <algorithm>
#include <limits>

#include "app/editor/form/DropDownList.h"
#include "app/editor/base/EditorScene.h"
#include "app/editor/preview/GameFolderNote.h"
#include "app/editor/preview/MapOverview.h"
#include "app/editor/preview/OverviewPanel.h"
#include "app/editor/form/ImageListPortraitTip.h"
#include "app/editor/form/PasteAction.h"
#include "app/editor/script/ScriptWorkbench.h"
#include "app/editor/base/WindowPlacement.h"
#include "app/editor/preview/PictureActions.h"
#include "app/editor/portraits/PortraitBrowser.h"
#include "app/editor/portraits/PortraitWindow.h"
#include "app/editor/preview/PreviewMenu.h"
#include "app/editor/preview/PreviewView.h"
#include "app/editor/form/TextCheckPanel.h"
#include "app/editor/form/UndoActions.h"
#include "app/editor/form/ViewBarKeys.h"
#include "app/editor/preview/ViewNavigation.h"
#include "app/editor/form/WindowFaces.h"
#include "app/editor/form/WindowStyle.h"
#include "ui_UMain.h"

namespace pellomir {

namespace {

// Said over the black preview before the first redraw, once there is something to draw.
constexpr const char* kPreviewHint = "F5 or 更新(F5) draws the chosen scene here";

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

void SetTextIfChanged(QLineEdit& edit, const std::string& text)
{
    const QString value = QString::fromStdString(text);
    // Rewriting the same text would drop a selection the user is about to copy.
    if (edit.text() != value) edit.setText(value);
}

// What a paste or a drop left in a one-line box: only the first line of the inserted text stays,
// so a name never carries a line break into the dialogue command's line, which a line break would
// split in two. The inserted text ends where the cursor is.
void KeepFirstInsertedLine(QLineEdit& box)
{
    const QString text = box.text();
    qsizetype lineBreak = 0;
    while (lineBreak < text.size() && text[lineBreak] != u'\r' && text[lineBreak] != u'\n') ++lineBreak;
    if (lineBreak == text.size()) return;
    const qsizetype end = std::max<qsizetype>(box.cursorPosition(), lineBreak + 1);
    box.setText(text.left(lineBreak) + text.mid(end));
    box.setCursorPosition(static_cast<int>(lineBreak));
}

// The wait cursor while a handler loads archives; the window does not respond meanwhile.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The editor window as screen readers meet it: a frame, as every application's main window is,
// so they announce it by its title when it becomes active (a plain widget would be a filler).
QAccessibleInterface* EditorWindowAccessible(const QString& className, QObject* object)
{
    if (className != QLatin1String(TfrmEditor::staticMetaObject.className())) return nullptr;
    auto* window = qobject_cast<QWidget*>(object);
    return window && window->isWindow() ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

}  // namespace

// The raw text keeps what the user typed (no-break spaces included); blocks are separated by
// the paragraph separator, and a line separator (Shift+Enter) breaks a line as well.
std::string TfrmEditor::MemoText(const QPlainTextEdit& memo)
{
    QString text = memo.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return Utf8(text);
}

TfrmEditor::TfrmEditor(Scenario& scenario, const GamePathSearch& findGamePath, MessageSink showError,
                       QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TfrmEditor>()), scenario_(scenario),
      guard_([this, sink = std::move(showError)](const QString& message) {
          if (sink)
              sink(message);
          else
              ShowErrorBox(this, message);
      })
{
    static const bool accessibleFrame = (QAccessible::installFactory(&EditorWindowAccessible), true);
    (void)accessibleFrame;
    // The style and the face first, so that the controls are made in them rather than twice.
    UseWindowStyle();
    setFont(WindowFace());
    ui_->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(817, 646);
    move(193, 111);

    ui_->txtCharaText->setFont(MemoFace());
    NarrowToFit(findChildren<QLabel*>());

    // Enter clicks the button that has the focus, so a person who reached it with Tab need not
    // reach for the mouse or the space bar (Qt does so only in dialogs unless told).
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(true);
    for (QComboBox* list : {ui_->cbChara, ui_->cbImage, ui_->cbMapList}) {
        ChooseOnSelection(*list);
        ShowItemsWhole(*list);
    }
    connect(ui_->edCharaName, &QLineEdit::textEdited, this, [this] { KeepFirstInsertedLine(*ui_->edCharaName); });
    // No length limit: Qt's default of 32767 characters would cut a long name, and a long
    // dialogue command with what Copy puts on the clipboard.
    for (QLineEdit* box : {ui_->edCharaName, ui_->edCharaCommand, ui_->edMapCommand})
        box->setMaxLength(std::numeric_limits<int>::max());
    for (QLineEdit* box : {ui_->edCharaCommand, ui_->edMapCommand}) {
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        box->setPalette(palette);
    }
    // A list that gets its first item selects it; none of the lists starts with a choice.
    ui_->cbChara->setCurrentIndex(-1);
    ui_->pcMain->setCurrentWidget(ui_->tsChara);
    // The page shown first, first control: where a person starts.
    ui_->cbChara->setFocus();

    guard_([&] { FormCreate(findGamePath); });
    FollowScene();

    connect(ui_->btnCharaRedraw, &QPushButton::clicked, this, [this] { guard_([this] { RedrawOnClick(); }); });
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { guard_([this] { RedrawOnClick(); }); });
    connect(ui_->btnCharaCopy, &QPushButton::clicked, this, [this] { guard_([this] { btnCharaCopyClick(); }); });
    connect(ui_->cbImage, &QComboBox::currentIndexChanged, this, [this] { guard_([this] { cbImageChange(); }); });
    connect(ui_->cbMapList, &QComboBox::currentIndexChanged, this, [this] { guard_([this] { cbMapListChange(); }); });
    connect(ui_->cbChara, &QComboBox::currentIndexChanged, this, [this] { guard_([this] { cbCharaChange(); }); });
    for (QScrollBar* bar : {ui_->sbHor, ui_->sbVer})
        connect(bar, &QScrollBar::valueChanged, this, [this] { guard_([this] { ScrollChange(); }); });
    // The name and the text have no handler of their own: the scene takes them as they change,
    // as they stand then (a first line kept of a pasted name changes the box inside the signal).
    connect(ui_->edCharaName, &QLineEdit::textChanged, this,
            [this] { guard_([this] { scene_->SetName(Utf8(ui_->edCharaName->text())); }); });
    connect(ui_->txtCharaText, &QPlainTextEdit::textChanged, this,
            [this] { guard_([this] { scene_->SetText(MemoText(*ui_->txtCharaText)); }); });

    MakeFeatures();

    // Keyboard preview: the window sees every key before the focused control does.
    qApp->installEventFilter(this);
}

TfrmEditor::~TfrmEditor()
{
    qApp->removeEventFilter(this);
    // The controls go first, while the scene and the features they signal are still there.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    FormDestroy();
}

void TfrmEditor::MakeFeatures()
{
    EditorScene& scene = *scene_;
    features_.push_back(std::make_unique<ViewBarKeys>(*ui_->sbHor, *ui_->sbVer, *ui_->pcMain));
    features_.push_back(std::make_unique<ViewNavigation>(scene, *ui_->imgMain, *ui_->imgOverview, guard_));
    features_.push_back(std::make_unique<OverviewPanel>(scene, *ui_->imgOverview));
    features_.push_back(std::make_unique<TextCheckPanel>(scene, *ui_->lblTextCheck));
    features_.push_back(
        std::make_unique<PasteAction>(scene, *this, std::vector<QPushButton*>{ui_->btnCharaPaste, ui_->btnMapPaste}, guard_));
    auto pictures = std::make_unique<PictureActions>(scene, *ui_->imgMain, guard_);
    auto undo = std::make_unique<UndoActions>(scene, *this, guard_);
    // The preview's menu, top to bottom.
    features_.push_back(std::make_unique<PreviewMenu>(
        *ui_->imgMain, std::vector<QAction*>{pictures->CopyAction(), pictures->SaveAction(), nullptr,
                                             undo->UndoAction(), undo->RedoAction()}));
    features_.push_back(std::move(pictures));
    features_.push_back(std::move(undo));
    auto workbench = std::make_unique<ScriptWorkbench>(
        scene, *this, std::vector<QPushButton*>{ui_->btnCharaScript, ui_->btnMapScript}, guard_,
        ScriptWorkbench::CheckerFor(scenario_, scene.Maps()));
    workbench_ = workbench.get();
    features_.push_back(std::move(workbench));
    features_.push_back(std::make_unique<ImageListPortraitTip>(scene, *ui_->cbImage));
    features_.push_back(std::make_unique<GameFolderNote>(scene, scenario_, *ui_->imgMain));
    auto portraits =
        std::make_unique<PortraitBrowser>(scene, *this, std::vector<QPushButton*>{ui_->btnCharaPortraits}, guard_);
    portraits_ = portraits.get();
    features_.push_back(std::move(portraits));
}

void TfrmEditor::closeEvent(QCloseEvent* event)
{
    // The script window asks about its unsaved edits as its own close does; a hidden one has none
    // (it asked when it was closed), and closes without a word.
    if (ScriptWindow* script = workbench_->Window(); script && !script->close()) {
        event->ignore();
        return;
    }
    if (QWidget* browser = portraits_->Window()) browser->close();
    QWidget::closeEvent(event);
}

void TfrmEditor::SavePictureAs(const std::string& path) const
{
    PictureActions::Save(*scene_, path);
}

const std::string& TfrmEditor::EditorGamePath() const
{
    return scene_->GamePath();
}

const Surface16& TfrmEditor::PreviewSurface() const
{
    return scene_->Surface();
}

int32_t TfrmEditor::ViewX() const
{
    return scene_->ViewX();
}

int32_t TfrmEditor::ViewY() const
{
    return scene_->ViewY();
}

void TfrmEditor::FormCreate(const GamePathSearch& findGamePath)
{
    // The application's name is its title. Not the display name: on X11 Qt adds that to the title
    // of every other window, and the game file question asked again below keeps its own title.
    QCoreApplication::setApplicationName(QStringLiteral("Pellomir"));
    setWindowTitle(QStringLiteral("Pellomir"));
    // The window's own search for the game folder. The scene holds the folder and its map list;
    // a search that fails leaves it without a folder, and its message is raised once the window
    // has its scene.
    std::string gamePath;
    std::exception_ptr searchFailure;
    try {
        if (findGamePath) gamePath = findGamePath();
    } catch (...) {
        searchFailure = std::current_exception();
    }
    // The scene with the empty map FMap and the preview surface, black until the first redraw;
    // the control paints black without a surface, which spares converting an empty one for the
    // window's first paint.
    scene_ = std::make_unique<EditorScene>(scenario_, gamePath);
    // All items in one go: one by one, each would tell the list's model and view of itself, which
    // a game of a thousand maps feels at start-up.
    QStringList maps;
    maps.reserve(static_cast<qsizetype>(scene_->MapFiles().size()));
    for (const std::string& name : scene_->MapFiles()) maps << QString::fromStdString(name);
    ui_->cbMapList->addItems(maps);
    ui_->cbMapList->setCurrentIndex(-1);
    if (searchFailure) std::rethrow_exception(searchFailure);
}

void TfrmEditor::FormDestroy()
{
    features_.clear();
    scene_.reset();
}

void TfrmEditor::FollowScene()
{
    EditorScene* scene = scene_.get();
    connect(scene, &EditorScene::MapChanged, this, &TfrmEditor::ShowMapChoice);
    connect(scene, &EditorScene::ViewChanged, this, &TfrmEditor::ShowView);
    connect(scene, &EditorScene::CharacterChanged, this, &TfrmEditor::ShowCharacter);
    connect(scene, &EditorScene::ImageChanged, this, &TfrmEditor::ShowImage);
    connect(scene, &EditorScene::NameChanged, this, &TfrmEditor::ShowName);
    connect(scene, &EditorScene::TextChanged, this, &TfrmEditor::ShowText);
    connect(scene, &EditorScene::CommandsChanged, this, &TfrmEditor::ShowCommands);
    connect(scene, &EditorScene::Redrawn, this, [this] { ui_->imgMain->SetSurface(&scene_->Surface()); });
    // Until the first redraw the preview is black: once something is chosen to draw, it says
    // what draws it, so a newcomer who picked a map does not take the black for the map.
    for (const auto changed : {&EditorScene::MapChanged, &EditorScene::CharacterChanged, &EditorScene::ImageChanged})
        connect(scene, changed, this, &TfrmEditor::ShowPreviewHint);
}

void TfrmEditor::ShowPreviewHint()
{
    const bool chosen = scene_->MapIndex() >= 0 || scene_->ImageIndex() >= 0;
    ui_->imgMain->SetEmptyText(chosen ? QString::fromUtf8(kPreviewHint) : QString());
}

void TfrmEditor::ShowMapChoice()
{
    const QSignalBlocker quiet(ui_->cbMapList);
    ui_->cbMapList->setCurrentIndex(scene_->MapIndex());
}

void TfrmEditor::ShowView()
{
    const auto show = [](QScrollBar& bar, int32_t range, int32_t position) {
        const QSignalBlocker quiet(&bar);
        bar.setMinimum(0);
        bar.setMaximum(range);
        // A view outside the range (the range a map's header gave was refused) leaves the bar
        // where it stood.
        if (position >= 0 && position <= range) bar.setValue(position);
    };
    show(*ui_->sbHor, scene_->ViewRangeX(), scene_->ViewX());
    show(*ui_->sbVer, scene_->ViewRangeY(), scene_->ViewY());
}

void TfrmEditor::ShowCharacter()
{
    {
        const QSignalBlocker quiet(ui_->cbChara);
        ui_->cbChara->setCurrentIndex(scene_->CharaIndex());
    }
    QComboBox& images = *ui_->cbImage;
    const QSignalBlocker quiet(&images);
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(scene_->Images().size()));
    for (const ImageItem& item : scene_->Images()) texts << QString::fromStdString(item.text);
    images.clear();
    images.addItems(texts);
    images.setCurrentIndex(scene_->ImageIndex());
}

void TfrmEditor::ShowImage()
{
    const QSignalBlocker quiet(ui_->cbImage);
    ui_->cbImage->setCurrentIndex(scene_->ImageIndex());
}

void TfrmEditor::ShowName()
{
    if (Utf8(ui_->edCharaName->text()) == scene_->Name()) return;
    const QSignalBlocker quiet(ui_->edCharaName);
    ui_->edCharaName->setText(QString::fromStdString(scene_->Name()));
}

void TfrmEditor::ShowText()
{
    if (MemoText(*ui_->txtCharaText) == scene_->Text()) return;
    QString text = QString::fromStdString(scene_->Text());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QSignalBlocker quiet(ui_->txtCharaText);
    ui_->txtCharaText->setPlainText(text);
}

void TfrmEditor::ShowCommands()
{
    SetTextIfChanged(*ui_->edMapCommand, scene_->BackgroundCommand());
    SetTextIfChanged(*ui_->edCharaCommand, scene_->DialogueCommand());
}

void TfrmEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (placed_) return;
    placed_ = true;
    KeepInsideScreen();
}

void TfrmEditor::KeepInsideScreen()
{
    // As little as it takes, the title bar included; on a screen smaller than the window, its top
    // left stays in sight.
    KeepFrameOnScreen(*this);
}

bool TfrmEditor::IsEditorWindow(QObject* watched) const
{
    // Key presses reach a top-level window once each, before Qt hands them to its focused
    // widget and up through the parents: there, and only there, F5 is seen once per press.
    const auto* window = qobject_cast<QWindow*>(watched);
    if (!window) return false;
    if (window == windowHandle()) return true;
    // The open list of a drop-down is a window of its own inside the editor.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() != window) continue;
        for (const QWidget* w = top; w; w = w->parentWidget())
            if (w == this) return true;
    }
    return false;
}

bool TfrmEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QWidget* modal = QApplication::activeModalWidget();
        if (key->key() == Qt::Key_F5 && (!modal || modal == this) && IsEditorWindow(watched))
            guard_([&] { FormKeyDown(key->key(), key->modifiers()); });
    }
    // The key goes on to the focused control.
    return QWidget::eventFilter(watched, event);
}

void TfrmEditor::FormKeyDown(int key, Qt::KeyboardModifiers)
{
    // Any modifiers: Shift+F5 and Ctrl+F5 redraw as well.
    if (key == Qt::Key_F5) Redraw();
}

void TfrmEditor::RedrawOnClick()
{
    Redraw();
}

void TfrmEditor::btnCharaCopyClick()
{
    QGuiApplication::clipboard()->setText(ui_->edCharaCommand->text(), QClipboard::Clipboard);
}

void TfrmEditor::cbImageChange()
{
    // The scene takes the choice; the preview shows it at the next redraw.
    scene_->ChooseImage(ui_->cbImage->currentIndex());
}

void TfrmEditor::cbMapListChange()
{
    const int index = ui_->cbMapList->currentIndex();
    if (index < 0) return;
    scene_->ChooseMap(index);
}

void TfrmEditor::ScrollChange()
{
    // Both positions, whichever bar moved.
    scene_->SetView(ui_->sbHor->value(), ui_->sbVer->value(), ViewMove::Bars);
}

void TfrmEditor::cbCharaChange()
{
    const BusyCursor busy;
    scene_->ChooseCharacter(ui_->cbChara->currentIndex());
}

void TfrmEditor::Redraw()
{
    scene_->Redraw();
}

}  // namespace pellomir
