#include "app/editor/PictureActions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>

#include "app/editor/EditorScene.h"
#include "app/editor/ErrorBox.h"
#include "app/editor/PreviewView.h"
#include "app/scene/PreviewPicture.h"
#include "platform/Surface16.h"

namespace pellomir {

PictureActions::PictureActions(EditorScene& scene, PreviewView& preview, const SlotGuard& guard)
    : scene_(scene), preview_(preview), window_(*preview.window())
{
    auto* copy = new QAction(QStringLiteral("Copy picture"), &preview);
    connect(copy, &QAction::triggered, this, [this, &guard] { guard([this] { Copy(); }); });
    auto* save = new QAction(QStringLiteral("Save picture…"), &preview);
    connect(save, &QAction::triggered, this, [this, &guard] { guard([this] { SaveAs(); }); });
    preview.addAction(copy);
    preview.addAction(save);
    preview.setContextMenuPolicy(Qt::ActionsContextMenu);
    // A menu asked for from the keyboard that no control took reaches the window; a drop-down
    // list takes the request without a menu of its own.
    window_.installEventFilter(this);
    for (QComboBox* list : window_.findChildren<QComboBox*>()) list->installEventFilter(this);
}

bool PictureActions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        ShowMenuFromKeyboard();
        return true;
    }
    // Shift+F10 that no control took asks the focused control for its menu, as the Menu key
    // does (the window system turns only that key into a menu request); one without a menu of
    // its own leaves the request to the window, above.
    if (event->type() == QEvent::KeyPress && watched == &window_) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (key.key() == Qt::Key_F10 && (key.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus || focus->window() != &window_) focus = &window_;
            const QPoint at = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QContextMenuEvent request(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at), key.modifiers());
            QApplication::sendEvent(focus, &request);
            return true;
        }
    }
    return false;
}

// At the preview's top left, where the person sees the picture it acts on.
void PictureActions::ShowMenuFromKeyboard()
{
    QMenu menu(&preview_);
    menu.addActions(preview_.actions());
    menu.exec(preview_.mapToGlobal(QPoint(preview_.width() / 8, preview_.height() / 8)));
}

void PictureActions::Copy()
{
    const Surface16& surface = scene_.Surface();
    const QImage picture(reinterpret_cast<const uchar*>(surface.Data()), surface.Width(), surface.Height(),
                         static_cast<qsizetype>(surface.BytesPerLine()), QImage::Format_RGB16);
    QGuiApplication::clipboard()->setImage(picture.convertToFormat(QImage::Format_RGB32));
}

void PictureActions::Save(const EditorScene& scene, const std::string& path)
{
    SavePreviewPicture(scene.Surface(), path, scene.ShownBackground(), scene.ShownDialogue());
}

void PictureActions::SaveAs()
{
    QFileDialog dialog(&window_, QStringLiteral("Save picture"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("PNG pictures (*.png)"));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.selectFile(QStringLiteral("scene.png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    Save(scene_, dialog.selectedFiles().first().toStdString());
}

}  // namespace pellomir
