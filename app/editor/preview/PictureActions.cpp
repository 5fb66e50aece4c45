/*
 * Makes the preview's two picture actions and runs each trigger inside the SlotGuard. Copy wraps
 * the scene's 16-bit surface in a QImage and puts a 32-bit copy on the clipboard; SaveAs asks for
 * a path and passes it to Save, which writes the surface with the shown background and dialogue.
 */
#include "app/editor/preview/PictureActions.h"

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>

#include "app/editor/base/EditorScene.h"
#include "app/editor/base/ErrorBox.h"
#include "app/editor/preview/PreviewView.h"
#include "app/scene/PreviewPicture.h"
#include "platform/Surface16.h"

namespace pellomir {

PictureActions::PictureActions(EditorScene& scene, PreviewView& preview, const SlotGuard& guard)
    : scene_(scene), window_(*preview.window())
{
    // Parented to the preview, which deletes the actions with itself.
    copy_ = new QAction(QStringLiteral("Copy picture"), &preview);
    connect(copy_, &QAction::triggered, this, [this, &guard] { guard([this] { Copy(); }); });
    save_ = new QAction(QStringLiteral("Save picture…"), &preview);
    connect(save_, &QAction::triggered, this, [this, &guard] { guard([this] { SaveAs(); }); });
}

void PictureActions::Copy()
{
    const Surface16& surface = scene_.Surface();
    // This QImage points at the surface's pixels without copying them; convertToFormat makes the
    // copy the clipboard keeps, so the picture stays whole after the surface is drawn on again.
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
    // A cancelled dialog, or one that returns no file, saves nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    Save(scene_, dialog.selectedFiles().first().toStdString());
}

}  // namespace pellomir
