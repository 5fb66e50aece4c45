// What the editor window adds to its described controls and handlers, none of which moves a
// described control or changes a described behaviour: the view moved with the mouse on the preview
// and on the map overview, the text check, pasting commands back, and the picture to share.
#include "app/editor/UMain.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalBlocker>

#include "app/scene/Commands.h"
#include "app/editor/MapOverview.h"
#include "app/editor/PreviewView.h"
#include "app/scene/PreviewPicture.h"
#include "app/scene/SceneInputs.h"
#include "app/scene/ScriptReader.h"
#include "app/scene/TextCheck.h"
#include "formats/D2m.h"
#include "formats/D2mOverview.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "scenario/Scenario.h"
#include "ui_UMain.h"

namespace pellomir {

void TfrmEditor::ConnectAdditions()
{
    PreviewView* preview = ui_->imgMain;
    connect(preview, &PreviewView::DragStarted, this, [this](QPoint at) { Guarded([&] { PreviewDragStart(at); }); });
    connect(preview, &PreviewView::DragMoved, this, [this](QPoint at) { Guarded([&] { PreviewDragMove(at); }); });
    connect(preview, &PreviewView::DragEnded, this, [this](QPoint at) { Guarded([&] { PreviewDragEnd(at); }); });
    connect(ui_->imgOverview, &MapOverview::PointPicked, this,
            [this](QPoint at) { Guarded([&] { OverviewPicked(at); }); });
    connect(preview, &PreviewView::WheelTurned, this,
            [this](int x, int y) { Guarded([&] { PreviewWheel(x, y); }); });
    connect(ui_->txtCharaText, &QPlainTextEdit::textChanged, this, [this] { Guarded([this] { UpdateTextCheck(); }); });
    connect(ui_->edCharaName, &QLineEdit::textChanged, this, [this] { Guarded([this] { UpdateTextCheck(); }); });
    UpdateTextCheck();

    const auto paste = [this] { Guarded([this] { PasteCommands(); }); };
    connect(ui_->btnCharaPaste, &QPushButton::clicked, this, paste);
    connect(ui_->btnMapPaste, &QPushButton::clicked, this, paste);
    auto* pasteKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+V")), this);
    connect(pasteKey, &QShortcut::activated, this, paste);

    auto* copyPicture = new QAction(QStringLiteral("Copy picture"), preview);
    connect(copyPicture, &QAction::triggered, this, [this] { Guarded([this] { CopyPicture(); }); });
    auto* savePicture = new QAction(QStringLiteral("Save picture…"), preview);
    connect(savePicture, &QAction::triggered, this, [this] { Guarded([this] { SavePicture(); }); });
    preview->addAction(copyPicture);
    preview->addAction(savePicture);
    preview->setContextMenuPolicy(Qt::ActionsContextMenu);

}

// The view point follows the pointer: the map moves with it, so the view moves the other way.
// Only a loaded map can be moved; the scroll bars clamp the view to the map as they always do.
void TfrmEditor::PreviewDragStart(QPoint at)
{
    if (loadedMapIndex_ < 0) return;
    dragging_ = true;
    dragMoved_ = false;
    dragOrigin_ = at;
    dragViewX_ = FViewX;
    dragViewY_ = FViewY;
}

void TfrmEditor::PreviewDragMove(QPoint at)
{
    if (!dragging_) return;
    dragMoved_ = dragMoved_ || at != dragOrigin_;
    if (!dragMoved_) return;
    MoveViewTo(dragViewX_ - (at.x() - dragOrigin_.x()), dragViewY_ - (at.y() - dragOrigin_.y()));
    RedrawWhileMoving();
}

void TfrmEditor::PreviewDragEnd(QPoint at)
{
    PreviewDragMove(at);
    dragging_ = false;
}

void TfrmEditor::PreviewWheel(int notchesX, int notchesY)
{
    if (loadedMapIndex_ < 0) return;
    const int step = ui_->sbHor->singleStep();
    MoveViewTo(FViewX - notchesX * step, FViewY - notchesY * step);
    RedrawWhileMoving();
}

// The view jumps to the spot picked on the overview, as far as the map's range allows.
void TfrmEditor::OverviewPicked(QPoint at)
{
    if (!overview_) return;
    const d2m::Point view = overview_->MapPoint(at.x(), at.y());
    MoveViewTo(view.x, view.y);
    RedrawWhileMoving();
}

// The rectangle of the map that the preview shows, on the overview of the same map.
void TfrmEditor::OutlineShownView()
{
    if (!overview_ || shownBackground_.empty()) {
        ui_->imgOverview->SetOutline(QRect());
        return;
    }
    const d2m::Point topLeft = overview_->OverviewPoint(FViewX - kPreviewWidth / 2, FViewY - kPreviewHeight / 2);
    const d2m::Point bottomRight =
        overview_->OverviewPoint(FViewX + kPreviewWidth / 2 - 1, FViewY + kPreviewHeight / 2 - 1);
    ui_->imgOverview->SetOutline(QRect(QPoint(topLeft.x, topLeft.y), QPoint(bottomRight.x, bottomRight.y)));
}

void TfrmEditor::MoveViewTo(int32_t x, int32_t y)
{
    // Through the bars, which clamp and copy both positions into the view.
    ui_->sbHor->setValue(x);
    ui_->sbVer->setValue(y);
}

void TfrmEditor::RedrawWhileMoving()
{
    try {
        Redraw();
    } catch (...) {
        // One message, not one per mouse move.
        dragging_ = false;
        throw;
    }
}

void TfrmEditor::UpdateTextCheck()
{
    const TextCheck check = CheckDialogueText(ui_->edCharaName->text(), QString::fromStdString(MemoText(*ui_->txtCharaText)));
    const bool warn = check.notShown > 0 || check.cutOff > 0 || !check.unshowableInName.empty()
        || !check.unshowableInText.empty();
    QLabel& label = *ui_->lblTextCheck;
    label.setText(DescribeTextCheck(check));
    label.setStyleSheet(warn ? QStringLiteral("color: #b00000;") : QString());
}

// Each line of the clipboard that is a background or a dialogue command sets the controls to it;
// the window then redraws. A line that cannot be used changes nothing and is named in one
// message after the rest were applied.
void TfrmEditor::PasteCommands()
{
    const QStringList lines =
        QGuiApplication::clipboard()->text().split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")));
    std::vector<std::string> problems;
    bool applied = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::string line = lines[i].trimmed().toStdString();
        if (line.empty()) continue;
        try {
            switch (ClassifyScriptLine(line)) {
            case ScriptLineKind::Background: PasteBackground(line); break;
            case ScriptLineKind::Dialogue: PasteDialogue(line); break;
            case ScriptLineKind::Other:
                throw Error("it is neither a background command bg,MAP,X,Y nor a dialogue command "
                            "CHARA,IMAGE,NAME,TEXT");
            }
            applied = true;
        } catch (const std::exception& error) {
            constexpr size_t kShown = 60;
            const std::string shown = line.size() > kShown ? line.substr(0, kShown) + "…" : line;
            problems.push_back(Format("Line %d, %s: ", static_cast<int>(i + 1), shown.c_str()) + MessageOf(error));
        }
    }
    if (!applied && problems.empty()) throw Error("The clipboard holds no background or dialogue command");
    if (applied) {
        try {
            Redraw();
        } catch (const std::exception& error) {
            problems.push_back(MessageOf(error));
        }
    }
    if (!problems.empty()) {
        std::string message;
        for (const std::string& problem : problems) message += (message.empty() ? "" : "\n") + problem;
        throw Error(message);
    }
}

void TfrmEditor::PasteBackground(const std::string& line)
{
    const BackgroundCommandArgs args = ParseBackgroundCommand(line);
    int index = -1;
    for (int i = 0; i < ui_->cbMapList->count() && index < 0; ++i)
        if (IsMapNumbered(ui_->cbMapList->itemData(i).toByteArray().toStdString(), args.mapNumber)) index = i;
    if (index < 0) throw Error(Format("no map numbered %d is in the map list", args.mapNumber));
    // Checked on the loaded map before anything changes.
    std::unique_ptr<TD2m> map = OpenMapItem(index);
    const ViewPoint range = ViewRange(*map);
    if (args.viewX < 0 || args.viewX > range.x || args.viewY < 0 || args.viewY > range.y)
        throw Error(Format("the view %d,%d lies outside the map, whose view runs from 0,0 to %d,%d", args.viewX,
                           args.viewY, range.x, range.y));
    ShowLoadedMap(index, std::move(map));
    MoveViewTo(args.viewX, args.viewY);
}

void TfrmEditor::PasteDialogue(const std::string& line)
{
    // Checked (and its archive loaded) before anything changes.
    const DialogueStepInput input = DialogueInputFor(ParseDialogueCommand(line), scenario_);
    {
        const QSignalBlocker quiet(ui_->cbChara);
        ui_->cbChara->setCurrentIndex(input.charaIndex);
    }
    cbCharaChange();
    if (input.imageItemIndex < 0 || input.imageItemIndex >= ui_->cbImage->count())
        throw Error(Format("the image list has no item %d", input.imageItemIndex));
    ui_->cbImage->setCurrentIndex(input.imageItemIndex);
    ui_->edCharaName->setText(QString::fromStdString(input.name));
    QString text = QString::fromStdString(input.text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ui_->txtCharaText->setPlainText(text);
}

void TfrmEditor::CopyPicture()
{
    const QImage picture(reinterpret_cast<const uchar*>(surface_.Data()), surface_.Width(), surface_.Height(),
                         static_cast<qsizetype>(surface_.BytesPerLine()), QImage::Format_RGB16);
    QGuiApplication::clipboard()->setImage(picture.convertToFormat(QImage::Format_RGB32));
}

void TfrmEditor::SavePictureAs(const std::string& path) const
{
    SavePreviewPicture(surface_, path, shownBackground_, shownDialogue_);
}

void TfrmEditor::SavePicture()
{
    QFileDialog dialog(this, QStringLiteral("Save picture"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("PNG pictures (*.png)"));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.selectFile(QStringLiteral("scene.png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    SavePictureAs(dialog.selectedFiles().first().toStdString());
}

}  // namespace pellomir
