#include "app/editor/UMain.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWindow>

#include <algorithm>
#include <limits>

#include "app/editor/DropDownList.h"
#include "app/editor/MapOverview.h"
#include "app/scene/Preview.h"
#include "app/editor/PreviewView.h"
#include "app/editor/WindowFaces.h"
#include "app/editor/WindowStyle.h"
#include "formats/D2m.h"
#include "formats/D2mOverview.h"
#include "formats/Dtx.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/Int32.h"
#include "scenario/Characters.h"
#include "scenario/MapList.h"
#include "scenario/Scenario.h"
#include "ui_UMain.h"

namespace pellomir {

namespace {

// The scroll bar's own message when a range would end below its start.
constexpr const char* kScrollBarRange = "スクロールバー プロパティが範囲を越えました";

// Map pixels per cell: a cell is 96 wide and 48 high.
constexpr int64_t kCellPixelsX = 96;
constexpr int64_t kCellPixelsY = 48;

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
// as in the window's own system's one-line boxes, so a name never carries a line break into
// the dialogue command's line. The inserted text ends where the cursor is.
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

const TDtxImage* ImageOfItem(const QComboBox& list, int index)
{
    return reinterpret_cast<const TDtxImage*>(list.itemData(index).value<quintptr>());
}

// The wait cursor while a handler loads archives; the window does not respond meanwhile.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

// The memo's text with its lines separated by CR LF, as the dialogue command reads it.
// The raw text keeps what the user typed (no-break spaces included); blocks are separated by
// the paragraph separator, and a line separator (Shift+Enter) breaks a line as well.
std::string TfrmEditor::MemoText(const QPlainTextEdit& memo)
{
    QString text = memo.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return Utf8(text);
}

TfrmEditor::ViewPoint TfrmEditor::ViewRange(const TD2m& map)
{
    return {Wrap32(int64_t{map.Width} * kCellPixelsX), Wrap32(int64_t{map.Height} * kCellPixelsY)};
}

TfrmEditor::TfrmEditor(Scenario& scenario, const GamePathSearch& findGamePath, MessageSink showError,
                       QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TfrmEditor>()), scenario_(scenario),
      showError_(std::move(showError)), surface_(kPreviewWidth, kPreviewHeight)
{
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

    // Enter clicks the button that has the focus, as on the window's own system (Qt does so
    // only in dialogs unless told).
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(true);
    for (QComboBox* list : {ui_->cbChara, ui_->cbImage, ui_->cbMapList}) ChooseOnSelection(*list);
    // The view bars take the focus, by Tab or a click, as scroll bar controls do on the window's
    // own system (Qt's bars never take it); eventFilter moves them with the keys.
    for (QScrollBar* bar : {ui_->sbVer, ui_->sbHor}) bar->setFocusPolicy(Qt::StrongFocus);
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

    Guarded([&] { FormCreate(findGamePath); });

    connect(ui_->btnCharaRedraw, &QPushButton::clicked, this, [this] { Guarded([this] { RedrawOnClick(); }); });
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { Guarded([this] { RedrawOnClick(); }); });
    connect(ui_->btnCharaCopy, &QPushButton::clicked, this, [this] { Guarded([this] { btnCharaCopyClick(); }); });
    connect(ui_->cbImage, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { cbImageChange(); }); });
    connect(ui_->cbMapList, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { cbMapListChange(); }); });
    connect(ui_->cbChara, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { cbCharaChange(); }); });
    AttachScrollChange();

    ConnectAdditions();

    // Keyboard preview: the window sees every key before the focused control does.
    qApp->installEventFilter(this);
}

TfrmEditor::~TfrmEditor()
{
    FormDestroy();
}

void TfrmEditor::ShowError(const std::exception& error)
{
    const QString message = QString::fromStdString(WithFullStop(MessageOf(error)));
    if (showError_)
        showError_(message);
    else
        ShowErrorBox(this, message);
}

void TfrmEditor::FormCreate(const GamePathSearch& findGamePath)
{
    // The application's name is its title. Not the display name: on X11 Qt adds that to the title
    // of every other window, and the game file question asked again below keeps its own title.
    QCoreApplication::setApplicationName(QStringLiteral("Pellomir"));
    setWindowTitle(QStringLiteral("Pellomir"));
    FMap = std::make_unique<TD2m>();
    // Black until the first redraw; the control paints black without a surface, which spares
    // converting an empty one for the window's first paint.
    surface_.Fill(0x0000);

    EditorGamePath_ = findGamePath ? findGamePath() : std::string();
    for (const std::string& name : ListMapFiles(EditorGamePath_))
        ui_->cbMapList->addItem(QString::fromStdString(name), QByteArray::fromStdString(name));
    ui_->cbMapList->setCurrentIndex(-1);
}

void TfrmEditor::FormDestroy()
{
    FMap.reset();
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
            Guarded([&] { FormKeyDown(key->key(), key->modifiers()); });
        if ((watched == ui_->sbHor || watched == ui_->sbVer) && MoveBarByKey(*static_cast<QScrollBar*>(watched), key->key()))
            return true;
    }
    // The key goes on to the focused control.
    return QWidget::eventFilter(watched, event);
}

// A focused view bar moves as a scroll bar control does on the window's own system: Left and Up
// by the arrow step back, Right and Down forward, Page Up and Page Down by the page step, Home
// and End to its ends. (Qt turns a horizontal bar's arrow keys round.)
bool TfrmEditor::MoveBarByKey(QScrollBar& bar, int key)
{
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up: action = QAbstractSlider::SliderSingleStepSub; break;
    case Qt::Key_Right:
    case Qt::Key_Down: action = QAbstractSlider::SliderSingleStepAdd; break;
    case Qt::Key_PageUp: action = QAbstractSlider::SliderPageStepSub; break;
    case Qt::Key_PageDown: action = QAbstractSlider::SliderPageStepAdd; break;
    case Qt::Key_Home: action = QAbstractSlider::SliderToMinimum; break;
    case Qt::Key_End: action = QAbstractSlider::SliderToMaximum; break;
    default: return false;
    }
    bar.triggerAction(action);
    return true;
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
    // A new image takes effect at the next redraw.
}

void TfrmEditor::AttachScrollChange()
{
    const auto handler = [this] { Guarded([this] { ScrollChange(); }); };
    horScrollChange_ = connect(ui_->sbHor, &QScrollBar::valueChanged, this, handler);
    verScrollChange_ = connect(ui_->sbVer, &QScrollBar::valueChanged, this, handler);
}

void TfrmEditor::DetachScrollChange()
{
    disconnect(horScrollChange_);
    disconnect(verScrollChange_);
}

void TfrmEditor::SetScrollRange(QScrollBar& bar, int32_t maximum, int32_t position)
{
    bar.setMinimum(0);
    // Qt would quietly lower the minimum instead of refusing the range.
    if (maximum < bar.minimum()) throw Error(kScrollBarRange);
    bar.setMaximum(maximum);
    bar.setValue(position);
}

void TfrmEditor::SelectMapItemQuietly(int index)
{
    if (ui_->cbMapList->currentIndex() == index) return;
    const QSignalBlocker quiet(ui_->cbMapList);
    ui_->cbMapList->setCurrentIndex(index);
}

std::unique_ptr<TD2m> TfrmEditor::OpenMapItem(int index)
{
    auto map = std::make_unique<TD2m>();
    map->Open(MapFilePath(EditorGamePath_, ui_->cbMapList->itemData(index).toByteArray().toStdString()));
    return map;
}

void TfrmEditor::cbMapListChange()
{
    const int index = ui_->cbMapList->currentIndex();
    if (index < 0) return;
    std::unique_ptr<TD2m> map;
    try {
        map = OpenMapItem(index);
    } catch (...) {
        // The list shows the map that is loaded, so the next background command names the map
        // on the preview; the view stays as it was.
        SelectMapItemQuietly(loadedMapIndex_);
        throw;
    }
    ShowLoadedMap(index, std::move(map));
}

// The loaded map becomes the window's, its item the list's choice, and the view starts at its
// centre with the scroll ranges fitted to it.
void TfrmEditor::ShowLoadedMap(int index, std::unique_ptr<TD2m> map)
{
    FMap = std::move(map);
    loadedMapIndex_ = index;
    SelectMapItemQuietly(index);
    MapOverview& overview = *ui_->imgOverview;
    overview_ = std::make_unique<TD2mOverview>(DrawOverview(*FMap, overview.width(), overview.height()));
    overview.SetOverview(overview_.get());

    const ViewPoint range = ViewRange(*FMap);
    FViewX = range.x / 2;
    FViewY = range.y / 2;

    // Detached while ranges and positions are set: a clamped position would otherwise copy the
    // other bar's old position into the view before its own turn.
    DetachScrollChange();
    try {
        SetScrollRange(*ui_->sbHor, range.x, FViewX);
        SetScrollRange(*ui_->sbVer, range.y, FViewY);
    } catch (...) {
        AttachScrollChange();
        throw;
    }
    AttachScrollChange();
}

void TfrmEditor::ScrollChange()
{
    FViewX = ui_->sbHor->value();
    FViewY = ui_->sbVer->value();
}

void TfrmEditor::cbCharaChange()
{
    QComboBox& images = *ui_->cbImage;
    // Items are added without a change event; the list ends without a choice, also when a
    // step raises and the items added so far stay.
    const QSignalBlocker quiet(&images);
    struct NoChoice {
        QComboBox& list;
        ~NoChoice() { list.setCurrentIndex(-1); }
    } noChoice{images};
    images.clear();

    const int index = ui_->cbChara->currentIndex();
    if (index < 0 || static_cast<size_t>(index) >= Characters.size()) return;
    const CharacterEntry& character = CharacterAt(index);
    const BusyCursor busy;
    if (!character.IsNpc()) {
        const TDtx& dtx = scenario_.GetDtx(ArchiveFileName(character.archiveNumber));
        for (int32_t i = 0; i < dtx.ImageCount(); ++i)
            images.addItem(QString::fromStdString(Format("Image%.2d", i)),
                           QVariant::fromValue(reinterpret_cast<quintptr>(&dtx.Images(i))));
    } else {
        for (int32_t line = 0; line < scenario_.NpcDefs().Count(); ++line) {
            const NpcPickerItem item = scenario_.NpcItem(line);
            images.addItem(QString::fromStdString(item.text),
                           QVariant::fromValue(reinterpret_cast<quintptr>(item.image)));
        }
    }
}

void TfrmEditor::Redraw()
{
    PreviewCommands commands{Utf8(ui_->edMapCommand->text()), Utf8(ui_->edCharaCommand->text())};

    MapStepInput map;
    const int mapIndex = ui_->cbMapList->currentIndex();
    if (mapIndex >= 0) {
        map.map = FMap.get();
        map.mapItemText = ui_->cbMapList->itemData(mapIndex).toByteArray().toStdString();
        map.viewX = FViewX;
        map.viewY = FViewY;
    }
    DialogueStepInput dialogue;
    const int charaIndex = ui_->cbChara->currentIndex();
    const int imageIndex = ui_->cbImage->currentIndex();
    const bool hasDialogue = charaIndex >= 0 && imageIndex >= 0;
    if (hasDialogue) {
        dialogue.charaIndex = charaIndex;
        dialogue.imageItemIndex = imageIndex;
        dialogue.image = ImageOfItem(*ui_->cbImage, imageIndex);
        dialogue.name = Utf8(ui_->edCharaName->text());
        dialogue.text = MemoText(*ui_->txtCharaText);
    }

    // What was drawn and written before an exception stays and is shown.
    const auto show = [&] {
        SetTextIfChanged(*ui_->edMapCommand, commands.background);
        SetTextIfChanged(*ui_->edCharaCommand, commands.dialogue);
        ui_->imgMain->SetSurface(&surface_);
    };
    try {
        ComposePreview(surface_, mapIndex >= 0 ? &map : nullptr, hasDialogue ? &dialogue : nullptr, scenario_,
                       commands);
    } catch (...) {
        show();
        shownBackground_.clear();
        shownDialogue_.clear();
        OutlineShownView();
        throw;
    }
    show();
    shownBackground_ = mapIndex >= 0 ? commands.background : std::string();
    shownDialogue_ = hasDialogue ? commands.dialogue : std::string();
    OutlineShownView();
}

}  // namespace pellomir
